#pragma once
// A scene object: a name, a tag, a layer, an active flag, a transform and an ordered list of
// components. Objects are created by the engine (SceneObject::Create) and owned by it; everything
// else holds them through Ref<SceneObject>.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace vanta {

// The layer's bit is set in `mask` (layers outside 0..31 are in no mask).
inline bool InLayerMask(int layer, std::int32_t mask) {
    return layer >= 0 && layer < 32 && ((static_cast<std::uint32_t>(mask) >> layer) & 1u) != 0;
}

class SceneObject final : public Object {
public:
    // A new, active root object in the active scene.
    static SceneObject& Create(std::string name = "GameObject");
    // The first live object with that name, active ones only (as content expects of Find).
    static SceneObject* Find(const std::string& name);
    static SceneObject* FindWithTag(const std::string& tag);

    std::string name() const override { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(const std::string& tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void setLayer(int layer) { layer_ = layer; }
    bool InLayerMask(std::int32_t mask) const { return vanta::InLayerMask(layer_, mask); }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);

    Transform& transform() const { return *transform_; }
    int sceneHandle() const { return sceneHandle_; }

    template <typename T, typename... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& added = *component;
        Attach(std::move(component));
        return added;
    }
    // By registered type name; nullptr when the name is unknown.
    Component* AddComponent(const std::string& typeName);

    template <typename T>
    T* GetComponent() const {
        for (auto& component : components_) {
            if (component->IsAlive()) {
                if (auto* match = dynamic_cast<T*>(component.get())) return match;
            }
        }
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& component : components_) {
            if (component->IsAlive()) {
                if (auto* match = dynamic_cast<T*>(component.get())) out.push_back(match);
            }
        }
        return out;
    }
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        std::vector<Transform*> subtree;
        transform_->CollectSubtree(subtree);
        for (auto* node : subtree) {
            auto& object = node->gameObject();
            if (!includeInactive && !object.activeInHierarchy()) continue;
            if (auto* match = object.GetComponent<T>()) return match;
        }
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        std::vector<Transform*> subtree;
        transform_->CollectSubtree(subtree);
        for (auto* node : subtree) {
            auto& object = node->gameObject();
            if (!includeInactive && !object.activeInHierarchy()) continue;
            for (auto* match : object.GetComponents<T>()) out.push_back(match);
        }
        return out;
    }
    template <typename T>
    T* GetComponentInParent() const {
        for (Transform* node = transform_; node; node = node->parent()) {
            if (auto* match = node->gameObject().GetComponent<T>()) return match;
        }
        return nullptr;
    }
    Component* GetComponent(const std::string& typeName) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Only the engine creates objects; the key keeps the constructor out of other hands.
    class ConstructionKey {
        friend class Engine;
        ConstructionKey() = default;
    };
    SceneObject(ConstructionKey, std::string name, int sceneHandle);
    ~SceneObject() override;

private:
    friend class Engine;
    friend class Transform;
    friend class SceneManager;
    void Attach(std::unique_ptr<Component> component);
    void OnParentChanged(bool wasRoot);
    int rootIndex() const;
    void setRootIndex(int index);

    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    int sceneHandle_ = 0;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
};

template <typename T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}

// Engine-wide object operations, as content knows them.
void Destroy(Object* object, float delaySeconds = 0.0f);
void DestroyImmediate(Object* object);
// Moves a root object's tree to the scene that survives scene changes; a child object stays where
// it is (with a warning).
void DontDestroyOnLoad(Object* object);
// A deep copy of the object's tree with its components' settings; references inside the tree are
// remapped to the copy. The copy's root is named after the original with "(Clone)" appended.
SceneObject& Instantiate(const SceneObject& original, Transform* parent = nullptr, bool worldPositionStays = false);
// The copy placed at a world position and rotation (under `parent` when given).
SceneObject& Instantiate(const SceneObject& original, const glm::vec3& position, const glm::quat& rotation,
                         Transform* parent = nullptr);
template <typename T>
T& Instantiate(const T& component, Transform* parent = nullptr) {
    auto& copy = Instantiate(component.gameObject(), parent);
    return *copy.template GetComponent<T>();
}

}  // namespace vanta

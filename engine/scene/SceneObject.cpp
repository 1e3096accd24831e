/*
 * Builds scene objects, attaches and looks up their components, and keeps their active state and
 * scene handle in step with the hierarchy. Parent and child links live in the Transform, so
 * questions about ancestors or a subtree are answered by walking transforms. Work that reaches
 * beyond one object goes to the current Engine or its scene manager. After a Transform changes
 * parent it calls OnParentChanged, which brings the scene's root list and the handles of the moved
 * tree up to date.
 */
#include "engine/scene/SceneObject.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneManager.h"

namespace vanta {
namespace {
std::vector<std::pair<SceneObject*, bool>> ActivationSnapshot(SceneObject& object) {
    std::vector<Transform*> subtree;
    object.transform().CollectSubtree(subtree);
    std::vector<std::pair<SceneObject*, bool>> before;
    before.reserve(subtree.size());
    for (auto* node : subtree) before.emplace_back(&node->gameObject(), node->gameObject().activeInHierarchy());
    return before;
}
}  // namespace

SceneObject::SceneObject(ConstructionKey, std::string name, int sceneHandle)
    : name_(std::move(name)), sceneHandle_(sceneHandle) {
    // The transform is wired by hand instead of through Attach, so OnComponentAttached does not
    // run for it and awake_ is set here. It becomes the first entry of components_, which owns it;
    // transform_ is a plain pointer to the same object.
    auto transform = std::make_unique<Transform>();
    transform->gameObject_ = this;
    transform->awake_ = true;
    transform_ = transform.get();
    components_.push_back(std::move(transform));
}

SceneObject::~SceneObject() = default;

SceneObject& SceneObject::Create(std::string name) {
    auto& engine = Engine::Current();
    return engine.CreateObject(std::move(name), engine.scenes().GetActiveScene().handle());
}

SceneObject* SceneObject::Find(const std::string& name) {
    for (auto& object : Engine::Current().objects()) {
        // The cheap tests come first, since activeInHierarchy walks up the parents. With duplicate
        // names the earliest entry in the engine's list wins.
        if (object->IsAlive() && object->name_ == name && object->activeInHierarchy()) return object.get();
    }
    return nullptr;
}

SceneObject* SceneObject::FindWithTag(const std::string& tag) {
    for (auto& object : Engine::Current().objects()) {
        if (object->IsAlive() && object->tag_ == tag && object->activeInHierarchy()) return object.get();
    }
    return nullptr;
}

bool SceneObject::activeInHierarchy() const {
    // One inactive ancestor is enough to make the whole branch below it inactive, whatever the
    // objects' own flags say.
    for (const Transform* node = transform_; node; node = node->parent()) {
        if (!node->gameObject().activeSelf_) return false;
    }
    return IsAlive();
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active || !IsAlive()) return;
    // Taken before the flag changes, because ApplyActivation needs the old effective state of each
    // object in the subtree.
    auto before = ActivationSnapshot(*this);
    activeSelf_ = active;
    Engine::Current().ApplyActivation(before);
}

void SceneObject::Attach(std::unique_ptr<Component> component) {
    component->gameObject_ = this;
    // The reference is taken before the move empties the pointer. It stays valid when components_
    // reallocates, as the component itself does not move.
    Component& attached = *component;
    components_.push_back(std::move(component));
    Engine::Current().OnComponentAttached(attached);
}

Component* SceneObject::AddComponent(const std::string& typeName) {
    auto* info = ComponentRegistry::Instance().Find(typeName);
    if (!info || !info->add) {
        Log::Error("AddComponent: unknown component type " + typeName);
        return nullptr;
    }
    return &info->add(*this);
}

Component* SceneObject::GetComponent(const std::string& typeName) const {
    auto* info = ComponentRegistry::Instance().Find(typeName);
    if (!info) return nullptr;
    for (auto& component : components_) {
        if (!component->IsAlive()) continue;
        auto* type = ComponentRegistry::Instance().TypeOf(*component);
        // Compares registry entries, where the template version uses dynamic_cast and so also
        // accepts derived types.
        if (type == info) return component.get();
    }
    return nullptr;
}

void SceneObject::OnParentChanged(bool wasRoot) {
    auto& engine = Engine::Current();
    Transform* parent = transform_->parent();
    if (parent) {
        // Must run before the loop below overwrites sceneHandle_, which still names the scene
        // whose root list holds this object.
        if (wasRoot) engine.scenes().RemoveRoot(*this, sceneHandle_);
        int parentScene = parent->gameObject().sceneHandle_;
        std::vector<Transform*> subtree;
        transform_->CollectSubtree(subtree);
        for (auto* node : subtree) node->gameObject().sceneHandle_ = parentScene;
    } else if (!wasRoot) {
        engine.scenes().AddRoot(*this, sceneHandle_);
    }
}

int SceneObject::rootIndex() const {
    auto* record = Engine::Current().scenes().FindRecord(sceneHandle_);
    if (!record) return 0;
    // An object missing from the list yields the number of roots, not -1.
    auto it = std::find(record->roots.begin(), record->roots.end(), this);
    return static_cast<int>(it - record->roots.begin());
}

void SceneObject::setRootIndex(int index) {
    auto& scenes = Engine::Current().scenes();
    scenes.RemoveRoot(*this, sceneHandle_);
    scenes.AddRoot(*this, sceneHandle_, index);
}

void Destroy(Object* object, float delaySeconds) { Engine::Current().Destroy(object, delaySeconds); }
void DestroyImmediate(Object* object) { Engine::Current().DestroyImmediate(object); }
void DontDestroyOnLoad(Object* object) {
    if (!object || !object->IsAlive()) return;
    if (auto* sceneObject = dynamic_cast<SceneObject*>(object)) {
        Engine::Current().DontDestroyOnLoad(*sceneObject);
    } else if (auto* component = dynamic_cast<Component*>(object)) {
        Engine::Current().DontDestroyOnLoad(component->gameObject());
    }
}

}  // namespace vanta

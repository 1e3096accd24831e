#pragma once
// Idle copies of template objects, keyed by name, so content can take an instance, use it and give
// it back instead of creating and destroying objects. The pooled copies are children of the pool's
// object. A copy is idle (in its key's list, switched off, child of the pool) or in use (out of the
// list, switched on, wherever the content put it).
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneObject.h"

class PoolManager : public vanta::Behaviour {
public:
    // The pool most recently created; cleared when that pool is destroyed. Content may set it.
    static vanta::Ref<PoolManager> Instance;

    // Makes `size` more copies of the template, unless its list already holds that many.
    // New copies stay active for 0.2 seconds, then every idle copy of the key is switched off.
    void Init(const vanta::SceneObject& prefab, int size);
    // Takes the first idle copy (making five when there is none), switched on.
    vanta::Transform* Get(const vanta::SceneObject& prefab);
    void BackToPool(vanta::Transform* tran);
    void BackToPool(const std::string& name, vanta::Transform* tran);
    void ClearList(const std::string& key);

    // Host-only generic forms: the key is the component type's name.
    template <typename T>
    void Init(const T& prefab, int size) {
        InitKeyed(TypeKey<T>(), prefab.gameObject(), size);
    }
    template <typename T>
    T* Get(const T& prefab) {
        auto* tran = GetKeyed(TypeKey<T>(), prefab.gameObject());
        return tran ? tran->gameObject().template GetComponent<T>() : nullptr;
    }
    // Returns the object only when the component is itself a transform.
    template <typename T>
    void BackToPool(T* component) {
        if (auto* tran = dynamic_cast<vanta::Transform*>(component)) BackToPool(tran);
    }

    // Idle copies per key, in the order they were added.
    const std::map<std::string, std::vector<vanta::Ref<vanta::Transform>>>& pool() const { return _pool; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    template <typename T>
    static std::string TypeKey() {
        return typeid(T).name();
    }
    void InitKeyed(const std::string& key, const vanta::SceneObject& prefab, int size);
    vanta::Transform* GetKeyed(const std::string& key, const vanta::SceneObject& prefab);
    void ScheduleDeactivation(const std::string& key);
    std::vector<vanta::Ref<vanta::Transform>>& LiveList(const std::string& key);

    std::map<std::string, std::vector<vanta::Ref<vanta::Transform>>> _pool;
};

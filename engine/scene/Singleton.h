#pragma once
// The persistent-manager convention, written once:
//  - T::Instance() returns the registered instance, creating a scene object with the component
//    when there is none; T::IsInited() tells whether one exists;
//  - when a second instance wakes up, it destroys its own object;
//  - the first registers itself, names its object "[" + T::kObjectName + "]" and marks it to
//    survive scene changes.
// T derives from Singleton<T>, declares `static constexpr const char* kObjectName`, and calls
// Singleton<T>::Awake() / OnDestroy() first if it overrides them.
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"

namespace vanta {

template <typename T, typename Base = Behaviour>
class Singleton : public Base {
public:
    static T& Instance() {
        if (auto* existing = instance_.get()) return *existing;
        auto& object = SceneObject::Create(T::kObjectName);
        object.template AddComponent<T>();
        return *instance_.get();
    }
    static bool IsInited() { return instance_.get() != nullptr; }
    static T* InstanceOrNull() { return instance_.get(); }

protected:
    void Awake() override {
        if (instance_.get() && instance_.get() != this) {
            duplicate_ = true;
            vanta::Destroy(&this->gameObject());
            return;
        }
        instance_ = static_cast<T*>(this);
        this->gameObject().setName(std::string("[") + T::kObjectName + "]");
        vanta::DontDestroyOnLoad(&this->gameObject());
    }
    void OnDestroy() override {
        if (instance_.get() == this) instance_ = nullptr;
    }
    // True for a second instance that is destroying itself; its Awake work must be skipped.
    bool isDuplicate() const { return duplicate_; }

private:
    static inline Ref<T> instance_;
    bool duplicate_ = false;
};

}  // namespace vanta

#pragma once
// Components and behaviours.
//
// Lifecycle of a behaviour, in order, each call at most once where it applies:
//  - Awake: when the component first exists on an object that is active in the hierarchy, or else
//    when the object first becomes so. Called at once, inside AddComponent / SetActive.
//  - OnEnable / OnDisable: whenever the behaviour becomes awake, enabled and active in the
//    hierarchy, or stops being so (disabling, deactivating, destroying).
//  - Start: before its first FixedUpdate or Update, at the start of the first frame in which it is
//    active and enabled; a behaviour added during a frame's Update starts on the next frame.
//  - FixedUpdate (per fixed step), Update, LateUpdate (per frame): only once started, active and
//    enabled.
//  - OnApplicationPause / OnApplicationFocus / OnApplicationQuit: when the app changes state, to
//    every awake behaviour of an active object.
//  - OnDestroy: once, when the component or its object is destroyed, if it was ever awake.
// An error escaping any of these is logged as an exception; the frame goes on.
#include <string>
#include <typeindex>
#include <vector>

#include "engine/scene/Object.h"

namespace vanta {

class SceneObject;
class Transform;
class Engine;
class Routine;
class RoutineHandle;

class Component : public Object {
public:
    ~Component() override;

    SceneObject& gameObject() const { return *gameObject_; }
    Transform& transform() const;
    std::string name() const override;
    const std::string& tag() const;
    bool CompareTag(const std::string& tag) const;

    // The registered type name ("VantaEngine.Transform", "LuaFramework.LuaBehaviour", ...), or the
    // C++ type name when the type was never registered.
    std::string typeName() const;

    template <typename T>
    T* GetComponent() const;

protected:
    Component() = default;
    // Set once destruction has begun (OnDisable/OnDestroy may be running).
    bool destroyed_ = false;

private:
    friend class SceneObject;
    friend class Engine;
    SceneObject* gameObject_ = nullptr;
    bool awake_ = false;
    virtual bool IsBehaviour() const { return false; }
    virtual void InvokeAwake() {}
    virtual void InvokeOnDestroy() {}
};

class Behaviour : public Component {
public:
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    // Routines owned by this behaviour: they end when it is destroyed or its object deactivates.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& routine);
    void StopAllRoutines();

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}

private:
    friend class Engine;
    friend class SceneObject;
    bool enabled_ = true;
    bool enableNotified_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool IsBehaviour() const override { return true; }
    void InvokeAwake() override { Awake(); }
    void InvokeOnDestroy() override { OnDestroy(); }
};

}  // namespace vanta

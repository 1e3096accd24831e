/*
 * Connects components to the object that holds them and passes a behaviour's changes of state and
 * routines to the current Engine. Transform and tag queries go straight through gameObject_, which
 * starts out null, so they need an owner; name() alone copes without one. Enabling stores the flag
 * first and then lets the engine react to it, while routines go to the engine's scheduler with the
 * behaviour as owner.
 */
#include "engine/scene/Component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneObject.h"

namespace vanta {

Component::~Component() = default;

Transform& Component::transform() const { return gameObject_->transform(); }
std::string Component::name() const { return gameObject_ ? gameObject_->name() : std::string(); }
const std::string& Component::tag() const { return gameObject_->tag(); }
bool Component::CompareTag(const std::string& tag) const { return gameObject_->CompareTag(tag); }

std::string Component::typeName() const {
    if (auto* info = ComponentRegistry::Instance().TypeOf(*this)) return info->name;
    // An unregistered type is still named as written in the code, not in the compiler's mangling.
    const char* mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, so it has to be released with free, not delete.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(mangled);
}

void Behaviour::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (IsAlive() && !destroyed_) Engine::Current().RefreshEnabled(*this);
}

// Answers from enableNotified_, not enabled_: storing the flag alone does not make this true.
bool Behaviour::isActiveAndEnabled() const { return IsAlive() && enableNotified_; }

RoutineHandle Behaviour::StartRoutine(Routine routine) {
    if (!IsAlive() || destroyed_ || !gameObject().activeInHierarchy()) {
        Log::Warning("Routine couldn't be started because the object " + name() + " is inactive");
        return {};
    }
    return Engine::Current().routines().Start(std::move(routine), this);
}

void Behaviour::StopRoutine(const RoutineHandle& routine) { routine.Stop(); }

void Behaviour::StopAllRoutines() { Engine::Current().routines().StopOwnedBy(this); }

}  // namespace vanta

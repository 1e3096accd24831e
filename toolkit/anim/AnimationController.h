#pragma once
// Plays one clip of the object's player when the object is enabled, and deactivates the object
// when an event at the clip's end calls CompleteTool.
//
// OnEnable, with a player and playOnEnable: the state AnimationStateName goes to normalised time 0
// and the player's default clip plays. OnDisable, with a player: the player stops and that state
// goes back to 0.
#include <string>

#include "engine/anim/Animation.h"
#include "engine/core/Delegate.h"
#include "engine/scene/Component.h"

namespace toolkit {

class AnimationController : public vanta::Behaviour {
public:
    vanta::Ref<vanta::Animation> m_animation;
    std::string AnimationStateName;
    bool playOnEnable = true;
    bool completeDiable = true;
    vanta::Event<> onDisable;

    // Called by an animation event: deactivates the object when completeDiable, then raises onDisable.
    void CompleteTool();
    // Normalised time (0 start, 1 end) of a clip state; nothing when the state is unknown.
    void SetNormalizeTime(const std::string& stateName, float time);
    // A clip state's time in seconds; 0 when the state is unknown.
    float GetTime(const std::string& name);

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// Raises onStop when the particle system on its object has stopped (emission over, particles dead).
class ParticleAction : public vanta::Behaviour {
public:
    vanta::Event<> onStop;
    void OnParticleSystemStopped() { onStop.Raise(); }
};

// Destroys its object from an animation event.
class DestroyAnimCallback : public vanta::Behaviour {
public:
    void AnimationCallback_Destroy();
};

}  // namespace toolkit

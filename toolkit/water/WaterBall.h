#pragma once
// A ball of water thrown along a curve to a target point, splashing there.
//
// Throw(target) stops a running throw and starts a routine from the ball's current position S:
// each frame the ball moves to S + (target − S) × clamp01(_SpeedCurve(t)); while it stays at least
// 0.4 from the target, t grows by frame time × _Speed. When t reaches 1 or the ball comes within
// 0.4, the ball's particle system stops emitting and is cleared (its child systems are left to
// run out), _SplashPrefab is spawned at the target facing the flat direction (target − S with
// y = 0; straight down gives no turn), _SpillPrefab too when S − target leans more than 30° from
// world up, and the ball's object is destroyed 0.5 s later.
//
// The prefabs are objects of the scene or template (typically inactive ones) that get copied.
#include "engine/anim/AnimationCurve.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/core/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"

namespace toolkit {

class WaterBall : public vanta::Behaviour {
public:
    static constexpr float kArrivalRadius = 0.4f;
    static constexpr float kSpillAngle = 30.0f;
    static constexpr float kDestroyDelay = 0.5f;

    vanta::Ref<vanta::ParticleSystem> _WaterBallParticleSystem;
    vanta::AnimationCurve _SpeedCurve = vanta::AnimationCurve::Linear(0, 0, 1, 1);
    float _Speed = 1;
    vanta::Ref<vanta::SceneObject> _SplashPrefab;
    vanta::Ref<vanta::SceneObject> _SpillPrefab;

    void Throw(const glm::vec3& target);
    // The throw's progress t (0 before the first throw).
    float progress() const { return progress_; }

private:
    vanta::Routine Fly(glm::vec3 target);
    void Splash(const glm::vec3& start, const glm::vec3& target);

    vanta::RoutineHandle flight_;
    float progress_ = 0;
};

}  // namespace toolkit

/*
 * Runs a throw as one routine: Fly moves the ball frame by frame, calls Splash on arrival and
 * later destroys the object. Throw keeps the routine's handle so that a new target replaces the
 * running flight.
 */
#include "toolkit/water/WaterBall.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/math/VectorMath.h"
#include "engine/scene/Transform.h"

namespace toolkit {

void WaterBall::Throw(const glm::vec3& target) {
    // Without this, two routines would move the ball at once. Stopping one that has already
    // splashed also cancels its pending destruction.
    if (flight_) StopRoutine(flight_);
    flight_ = StartRoutine(Fly(target));
}

// The target is taken by value because the routine outlives the Throw call, so a reference could
// dangle after the first wait.
vanta::Routine WaterBall::Fly(glm::vec3 target) {
    const glm::vec3 start = transform().position();
    progress_ = 0;
    while (progress_ < 1.0f) {
        const float f = std::clamp(_SpeedCurve.Evaluate(progress_), 0.0f, 1.0f);
        transform().setPosition(start + (target - start) * f);
        if (glm::distance(transform().position(), target) < kArrivalRadius) break;
        // Progress grows after the move, so the first frame is evaluated at 0. With _Speed 1 and
        // frames of 0.02 s, a full flight takes about 50 frames.
        progress_ += vanta::Time::deltaTime() * _Speed;
        co_await vanta::NextFrame{};
    }
    Splash(start, target);
    co_await vanta::WaitSeconds(kDestroyDelay);
    vanta::Destroy(&gameObject());
}

void WaterBall::Splash(const glm::vec3& start, const glm::vec3& target) {
    if (auto* system = _WaterBallParticleSystem.get()) system->Stop(false, vanta::ParticleSystemStopBehavior::StopEmittingAndClear);
    // A throw from straight above has no flat direction: LookRotation gives no turn for it.
    const glm::quat facing = vanta::LookRotation(glm::vec3(target.x - start.x, 0.0f, target.z - start.z));
    if (auto* splash = _SplashPrefab.get()) {
        auto& copy = vanta::Instantiate(*splash, target, facing);
        copy.SetActive(true);
    }
    // A drop from straight above measures 0 degrees and does not spill; a level throw measures 90
    // and does.
    if (vanta::Angle(start - target, glm::vec3(0, 1, 0)) > kSpillAngle) {
        if (auto* spill = _SpillPrefab.get()) {
            auto& copy = vanta::Instantiate(*spill, target, facing);
            copy.SetActive(true);
        }
    }
}

}  // namespace toolkit

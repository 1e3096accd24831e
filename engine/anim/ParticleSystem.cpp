/*
 * Runs a particle emitter: each Update passes the frame time to Simulate, which ages, moves and
 * emits particles. Two flags carry the state: emitting_ says whether new particles are due,
 * playing_ whether the run is still under way. Stop clears just the first, and Simulate ends the
 * run once the last particle is gone, then calls OnParticleSystemStopped. Play, Stop and Clear can
 * act on the systems below as well, through SystemsBelow.
 */
#include "engine/anim/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/core/Time.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace vanta {

namespace {
constexpr glm::vec3 kGravity(0.0f, -9.81f, 0.0f);
}

// The pointers do not own the systems, so the list is for immediate use and must not be stored.
std::vector<ParticleSystem*> ParticleSystem::SystemsBelow(bool withChildren) {
    if (!withChildren) return {this};
    auto all = gameObject().GetComponentsInChildren<ParticleSystem>(true);
    // This system first, then the others in hierarchy order.
    std::erase(all, this);
    all.insert(all.begin(), this);
    return all;
}

void ParticleSystem::Play(bool withChildren) {
    for (auto* system : SystemsBelow(withChildren)) {
        if (system->playing_ && system->emitting_) continue;
        // A system stopped while particles are still alive starts a fresh emission cycle here, and
        // those particles live on.
        if (!system->emitting_) {
            system->time_ = 0;
            system->emitDebt_ = 0;
        }
        system->playing_ = true;
        system->emitting_ = true;
    }
}

// playing_ is left set even when the particles are cleared, so the stop callback comes from the
// next Simulate and not from this call.
void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    for (auto* system : SystemsBelow(withChildren)) {
        system->emitting_ = false;
        if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) system->particles_.clear();
    }
}

void ParticleSystem::Clear(bool withChildren) {
    for (auto* system : SystemsBelow(withChildren)) system->particles_.clear();
}

// Works apart from playing_, emitting_ and the emission debt; a count beyond the room under
// maxParticles is cut short.
void ParticleSystem::Emit(int count) {
    const glm::vec3 origin = transform().position();
    const glm::quat rotation = transform().rotation();
    for (int i = 0; i < count && particleCount() < maxParticles; ++i) EmitOne(origin, rotation);
}

void ParticleSystem::EmitOne(const glm::vec3& origin, const glm::quat& rotation) {
    // A direction inside the cone, uniform over its cap.
    const float cosMax = std::cos(glm::radians(std::clamp(shapeAngle, 0.0f, 180.0f)));
    // Equal steps in z cover equal areas of a sphere, so a uniform z spreads directions evenly,
    // where a uniform angle would crowd the axis. Angle 0 gives z = 1, straight along local +Z; 90
    // gives a half sphere.
    const float z = random_.Range(cosMax, 1.0f);
    const float phi = random_.Range(0.0f, glm::two_pi<float>());
    // Completes a unit vector; the max keeps rounding from putting a negative number under the
    // root.
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    const glm::vec3 direction = rotation * glm::vec3(r * std::cos(phi), r * std::sin(phi), z);
    Particle p;
    p.position = origin;
    p.velocity = direction * startSpeed;
    p.size = startSize;
    p.startLifetime = p.remainingLifetime = startLifetime;
    particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
    // The negated test catches NaN as well. The step still runs with dt 0, so a stopped, empty
    // system can finish.
    if (!(dt > 0.0f) || !std::isfinite(dt)) dt = 0.0f;
    // Ageing comes before emission, so a new particle keeps its full lifetime and stays at the
    // origin until the next step.
    for (auto& p : particles_) p.remainingLifetime -= dt;
    std::erase_if(particles_, [](const Particle& p) { return p.remainingLifetime <= 0.0f; });
    const glm::vec3 accel = kGravity * gravityModifier * dt;
    for (auto& p : particles_) {
        // Velocity changes before position, so this step's gravity already counts in the move:
        // from rest, with dt 0.1 and modifier 1, y velocity becomes -0.981 and y drops by 0.0981.
        p.velocity += accel;
        p.position += p.velocity * dt;
    }
    if (emitting_) {
        // Emission stops at the end of the duration, so a frame spanning it emits only up to it.
        float emitTime = dt;
        // With duration 1, time_ 0.75 and dt 0.5, only 0.25 is emitted for; at rate 40 that is 10
        // particles.
        if (!loop && time_ + dt >= duration) emitTime = std::max(0.0f, duration - time_);
        emitDebt_ += std::max(0.0f, emissionRate) * emitTime;
        // Particles past the cap are dropped, not owed: the debt never outgrows the room left.
        const float room = static_cast<float>(std::max(0, std::max(0, maxParticles) - particleCount()));
        const float whole = std::floor(emitDebt_);
        int due;
        // With room for 3 and a debt of 10.5, 3 are emitted and the debt drops to 0. The negation
        // brings a NaN debt here too, so it is reset and not carried on.
        if (!(whole <= room)) {
            due = static_cast<int>(room);
            emitDebt_ = 0;
        } else {
            due = static_cast<int>(whole);
            // The fraction carries over so that low rates still emit: at rate 10 and dt 0.0625 the
            // debt is 0.625, then 1.25, which emits one and keeps 0.25.
            emitDebt_ -= whole;
        }
        if (due > 0) {
            const glm::vec3 origin = transform().position();
            const glm::quat rotation = transform().rotation();
            particles_.reserve(std::min<std::size_t>(particles_.size() + static_cast<std::size_t>(due), static_cast<std::size_t>(std::max(0, maxParticles))));
            for (int i = 0; i < due && particleCount() < maxParticles; ++i) EmitOne(origin, rotation);
        }
        time_ += dt;
        if (time_ >= duration) {
            // fmod keeps the overshoot, so 2.25 with duration 1 continues at 0.25. A duration of 0
            // would make it NaN, so such a loop ends emission instead.
            if (loop && duration > 0.0f) time_ = std::fmod(time_, duration);
            else emitting_ = false;
        }
    }
    if (playing_ && !emitting_ && particles_.empty()) {
        // Cleared before the call so that the callback fires once per run and a handler may call
        // Play again. The call stays last because the handler can change this system.
        playing_ = false;
        ComponentRegistry::CallMethod(gameObject(), "OnParticleSystemStopped");
    }
}

void ParticleSystem::Start() {
    // Starts this system alone; those below follow their own playOnAwake.
    if (playOnAwake) Play(false);
}

void ParticleSystem::Update() { Simulate(Time::deltaTime()); }

}  // namespace vanta

#pragma once
// A particle system simulated headless: particles with position, velocity, size and lifetime,
// emitted from the object's position into a cone around its forward axis, moved each frame.
//
// Phases. Play starts (or resumes) emission; each Update of the component then, with the frame's
// delta time: ages the particles and drops the dead; moves the living (gravity by gravityModifier);
// emits emissionRate per second (capped at maxParticles); advances the system time, which ends
// emission after `duration` unless `loop`. Once emission has ended and the last particle is dead
// the system stops: isPlaying turns false and every behaviour of the object that declares the
// method "OnParticleSystemStopped" is called, once per stop.
//
// Children are the particle systems on objects below this one; Play, Stop and Clear take them too
// unless told not to. Stop ends emission (and with StopEmittingAndClear drops the particles at once);
// Clear drops the particles and leaves emission as it was.
#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/math/Random.h"
#include "engine/scene/Component.h"

namespace vanta {

enum class ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 };

struct Particle {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    float size = 1;
    float remainingLifetime = 0;
    float startLifetime = 0;
};

class ParticleSystem : public Behaviour {
public:
    float duration = 5;
    bool loop = true;
    bool playOnAwake = true;
    float startLifetime = 5;
    float startSpeed = 5;
    float startSize = 1;
    float emissionRate = 10;  // particles per second
    int maxParticles = 1000;
    float gravityModifier = 0;
    float shapeAngle = 25;  // degrees of the emission cone around the forward axis

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true, ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    void Clear(bool withChildren = true);
    // Emits `count` particles now (up to maxParticles), playing or not.
    void Emit(int count);
    // Advances the simulation by `dt` seconds (what Update does with the frame time).
    void Simulate(float dt);

    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return emitting_; }
    bool isStopped() const { return !playing_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    float time() const { return time_; }
    std::span<const Particle> particles() const { return particles_; }
    void SetRandomSeed(std::uint64_t seed) { random_.InitState(seed); }

protected:
    void Start() override;
    void Update() override;

private:
    std::vector<ParticleSystem*> SystemsBelow(bool withChildren);
    void EmitOne(const glm::vec3& origin, const glm::quat& rotation);

    std::vector<Particle> particles_;
    bool playing_ = false;
    bool emitting_ = false;
    float time_ = 0;
    float emitDebt_ = 0;
    Random random_;
};

}  // namespace vanta

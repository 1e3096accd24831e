/*
 * Gives the component registry the string names under which Animation and ParticleSystem settings
 * can be reached, each tied to a member pointer. Clip references pass through asset-field
 * wrappers, while plain values are bound directly.
 */
#include "engine/anim/RegisterAnim.h"

#include "engine/anim/Animation.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/scene/AssetField.h"
#include "engine/scene/ComponentRegistry.h"

namespace vanta {

void RegisterAnimComponents() {
    // Set before any registration, so a second call returns at once and no type is registered
    // twice.
    static bool done = false;
    if (done) return;
    done = true;
    ComponentRegistry::Register<Animation>("VantaEngine.Animation")
        .Property(AssetField("clip", &Animation::clip, "clip"))
        .Property(AssetListField("clips", &Animation::clips, "clip"))
        .Field("playAutomatically", &Animation::playAutomatically)
        .Field("layers", &Animation::layers)
        .Field("applyRootMotion", &Animation::applyRootMotion);
    // Only the ten public settings are listed; live particles, system time and the playing flags
    // are private run-time state and stay out of the registry.
    ComponentRegistry::Register<ParticleSystem>("VantaEngine.ParticleSystem")
        .Field("duration", &ParticleSystem::duration)
        .Field("loop", &ParticleSystem::loop)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("startSpeed", &ParticleSystem::startSpeed)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("emissionRate", &ParticleSystem::emissionRate)
        .Field("maxParticles", &ParticleSystem::maxParticles)
        .Field("gravityModifier", &ParticleSystem::gravityModifier)
        .Field("shapeAngle", &ParticleSystem::shapeAngle);
}

}  // namespace vanta

/*
 * Exposes animation playback and particle systems to Lua as two Behaviour classes. Each call from
 * a script lands in a registered lambda or member pointer that works directly on the engine
 * object, so no playback state is kept on the script side.
 */
#include "engine/anim/Animation.h"
#include "engine/anim/ParticleSystem.h"
#include "script/wrap/Wraps.h"

namespace vanta::script::wrap {

void wrap_Animation(LuaState& state) {
    ClassBuilder<Animation>(state, "VantaEngine.Animation")
        .Base<Behaviour>()
        .Method("Play", [](lua_State* L) {
            // Taking the raw Lua stack lets one script method reach both overloads: Play() and
            // Play(nil) call the one without a name, Play("run") the named one.
            Animation& self = Stack<Animation>::Get(L, 1);
            const bool played = lua_isnoneornil(L, 2) ? self.Play() : self.Play(Stack<std::string>::Get(L, 2));
            lua_pushboolean(L, played);
            return 1;
        })
        .Method("Stop", [](lua_State* L) {
            Animation& self = Stack<Animation>::Get(L, 1);
            // Chooses the overload as Play does, but hands nothing back to Lua.
            if (lua_isnoneornil(L, 2)) self.Stop();
            else self.Stop(Stack<std::string>::Get(L, 2));
            return 0;
        })
        .Method("IsPlaying", [](Animation& self, const std::string& name) { return self.IsPlaying(name); })
        .Property("isPlaying", &Animation::isPlaying)
        .Field("applyRootMotion", &Animation::applyRootMotion)
        // The last frame's root motion, to apply from OnAnimatorMove.
        .Property("deltaPosition", [](Animation& self) { return self.deltaPosition(); })
        .Property("deltaRotation", [](Animation& self) { return self.deltaRotation(); })
        .Property("layerCount", [](Animation& self) { return static_cast<int>(self.layers.size()); })
        // (layer index from 0) -> whether the layer has its inverse-kinematics pass
        .Method("GetLayerIKPass", [](Animation& self, int layer) {
            // Both bounds are tested before the cast to an unsigned index. With two layers, 0 and
            // 1 are looked up, while -1 and 2 answer false instead of raising an error.
            return layer >= 0 && layer < static_cast<int>(self.layers.size()) && self.layers[static_cast<std::size_t>(layer)].iKPass;
        });

    ClassBuilder<ParticleSystem>(state, "VantaEngine.ParticleSystem")
        .Base<Behaviour>()
        .Method("Play", [](ParticleSystem& self) { self.Play(); })
        .Method("Stop", [](ParticleSystem& self) { self.Stop(); })
        .Method("Clear", [](ParticleSystem& self) { self.Clear(); })
        .Property("isPlaying", &ParticleSystem::isPlaying)
        .Property("isEmitting", &ParticleSystem::isEmitting)
        .Property("particleCount", &ParticleSystem::particleCount);
}

}  // namespace vanta::script::wrap

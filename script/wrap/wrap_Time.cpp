/*
 * Publishes the engine clock to Lua as static properties that call Time on every read, so scripts
 * see current values and nothing is cached here. Only timeScale and fixedDeltaTime have setters;
 * the others are registered with a getter alone. The local tag struct merely gives ClassBuilder a
 * type to build on.
 */
#include "engine/core/Time.h"
#include "script/wrap/Wraps.h"

namespace vanta::script::wrap {

void wrap_Time(LuaState& state) {
    struct TimeTag {};
    ClassBuilder<TimeTag>(state, "VantaEngine.Time")
        .StaticProperty("deltaTime", [] { return Time::deltaTime(); })
        .StaticProperty("unscaledDeltaTime", [] { return Time::unscaledDeltaTime(); })
        .StaticProperty("time", [] { return Time::time(); })
        .StaticProperty("unscaledTime", [] { return Time::unscaledTime(); })
        .StaticProperty("timeScale", [] { return Time::timeScale(); }, [](float scale) { Time::setTimeScale(scale); })
        .StaticProperty("fixedDeltaTime", [] { return Time::fixedDeltaTime(); },
                        [](float seconds) { Time::setFixedDeltaTime(seconds); })
        .StaticProperty("frameCount", [] { return Time::frameCount(); })
        .StaticProperty("realtimeSinceStartup", [] { return Time::realtimeSinceStartup(); });
}

}  // namespace vanta::script::wrap

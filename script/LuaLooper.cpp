/*
 * Looks up a phase's global beat, stacks the function, the beat itself for method style and the
 * phase's times, and runs it all as one protected call.
 */
#include "script/LuaLooper.h"

#include "engine/core/Time.h"
#include "script/LuaCall.h"

namespace vanta::script {

namespace {
const char* BeatName(BeatPhase phase) {
    switch (phase) {
        case BeatPhase::Update:
            return "UpdateBeat";
        case BeatPhase::LateUpdate:
            return "LateUpdateBeat";
        case BeatPhase::FixedUpdate:
            return "FixedUpdateBeat";
    }
    // Reached only by a value outside the enum.
    return "";
}
}  // namespace

bool FireBeat(LuaState& state, BeatPhase phase) {
    if (!state.IsOpen()) return true;
    lua_State* L = state.L();
    StackGuard guard(L);
    lua_getglobal(L, BeatName(phase));
    int nargs = 0;
    if (lua_isfunction(L, -1)) {
        // called plainly
    } else if (lua_istable(L, -1) || lua_isuserdata(L, -1)) {
        // lua_getfield honours metatables, so Invoke may be inherited from the beat's class.
        lua_getfield(L, -1, "Invoke");
        if (lua_isnil(L, -1)) {
            lua_pop(L, 2);
            return true;
        }
        // The stack goes from beat, Invoke to Invoke, beat, which makes the beat the first
        // argument, as a colon call would.
        lua_insert(L, -2);  // Invoke, beat
        nargs = 1;
    } else {
        lua_pop(L, 1);
        return true;
    }
    switch (phase) {
        case BeatPhase::Update:
            lua_pushnumber(L, Time::deltaTime());
            lua_pushnumber(L, Time::unscaledDeltaTime());
            nargs += 2;
            break;
        case BeatPhase::FixedUpdate:
            lua_pushnumber(L, Time::fixedDeltaTime());
            nargs += 1;
            break;
        case BeatPhase::LateUpdate:
            break;
    }
    return detail::ProtectedCall(L, nargs, 0);
}

void LuaLooper::Update() { FireBeat(state_, BeatPhase::Update); }

void LuaLooper::LateUpdate() {
    FireBeat(state_, BeatPhase::LateUpdate);
    // Runs even when the beat failed, so dropped references do not pile up.
    state_.ReleasePending();
}

void LuaLooper::FixedUpdate() { FireBeat(state_, BeatPhase::FixedUpdate); }

}  // namespace vanta::script

#include "script/LuaWatchdog.h"

#include <chrono>

namespace vanta::script {

namespace {

using Clock = std::chrono::steady_clock;

// Hooks are process-wide in practice: one main state, calls made on the main thread.
struct Watch {
    int depth = 0;
    Clock::time_point started;
};
Watch& Current() {
    static Watch watch;
    return watch;
}

constexpr int kInstructionsPerCheck = 10000;

void OnCount(lua_State* L, lua_Debug*) {
    const Watch& watch = Current();
    const double limit = detail::watchdogLimitSeconds;
    if (limit <= 0 || watch.depth == 0) return;
    const double elapsed = std::chrono::duration<double>(Clock::now() - watch.started).count();
    if (elapsed > limit) {
        luaL_error(L, "watchdog: the script ran longer than %f s in one call and was stopped", limit);
    }
}

}  // namespace

void InstallWatchdog(LuaState& state, double limitSeconds) {
    detail::watchdogLimitSeconds = limitSeconds;
    // Compiled traces never reach the count hook: a hot endless loop would run on unseen.
    if (limitSeconds > 0) {
        luaJIT_setmode(state.L(), 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
        lua_sethook(state.L(), &OnCount, LUA_MASKCOUNT, kInstructionsPerCheck);
    } else {
        lua_sethook(state.L(), nullptr, 0, 0);
        luaJIT_setmode(state.L(), 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON);
    }
}

namespace detail {

void WatchedCall::Enter() {
    Watch& watch = Current();
    if (watch.depth == 0) watch.started = Clock::now();
    ++watch.depth;
    counted_ = true;
}

void WatchedCall::Leave() { --Current().depth; }

}  // namespace detail

}  // namespace vanta::script

#include "script/LuaWatchdog.h"

#include <chrono>

namespace vanta::script {

namespace {

using Clock = std::chrono::steady_clock;

// Hooks are process-wide in practice: one main state, calls made on the main thread.
struct Watch {
    double limitSeconds = 0;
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
    if (watch.limitSeconds <= 0 || watch.depth == 0) return;
    const double elapsed = std::chrono::duration<double>(Clock::now() - watch.started).count();
    if (elapsed > watch.limitSeconds) {
        luaL_error(L, "watchdog: the script ran longer than %f s in one call and was stopped", watch.limitSeconds);
    }
}

}  // namespace

void InstallWatchdog(LuaState& state, double limitSeconds) {
    Current().limitSeconds = limitSeconds;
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

WatchedCall::WatchedCall(lua_State*) {
    Watch& watch = Current();
    if (watch.limitSeconds <= 0) return;
    if (watch.depth == 0) watch.started = Clock::now();
    ++watch.depth;
    counted_ = true;
}

WatchedCall::~WatchedCall() {
    if (counted_) --Current().depth;
}

}  // namespace detail

}  // namespace vanta::script

#pragma once
// Stops a script that runs too long in one call from the host (`while true do end` would otherwise
// hang the app): an instruction-count hook raises a Lua error once the outermost protected call has
// run longer than the limit, so the call fails with its traceback and the frame goes on.
//
// While the watchdog is set LuaJIT's trace compiler is off (a compiled loop never sees the hook), so
// it is for development runs; a limit of 0 removes the hook and turns the compiler back on.
#include "script/LuaState.h"

namespace vanta::script {

void InstallWatchdog(LuaState& state, double limitSeconds);

namespace detail {
// The limit in force (0: none). Every protected call reads it, so it is a plain variable.
inline double watchdogLimitSeconds = 0;

// Marks the outermost protected call into a state, so the watchdog measures each call on its own.
// Without a watchdog it costs one comparison.
class WatchedCall {
public:
    explicit WatchedCall(lua_State*) {
        if (watchdogLimitSeconds > 0) Enter();
    }
    ~WatchedCall() {
        if (counted_) Leave();
    }
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;

private:
    void Enter();
    void Leave();
    bool counted_ = false;
};
}  // namespace detail

}  // namespace vanta::script

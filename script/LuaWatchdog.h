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
// Marks the outermost protected call into a state, so the watchdog measures each call on its own.
class WatchedCall {
public:
    explicit WatchedCall(lua_State* L);
    ~WatchedCall();
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;

private:
    bool counted_ = false;
};
}  // namespace detail

}  // namespace vanta::script

/*
 * Runs the messenger and globals wrappers one after the other, with a StackGuard held on the Lua
 * stack throughout.
 */
#include "shell/lua/ShellBindings.h"

#include "script/LuaState.h"
#include "shell/lua/ShellWraps.h"

namespace shell {

void RegisterShellBindings(vanta::script::LuaState& state) {
    vanta::script::StackGuard guard(state.L());
    wrap::wrap_D3GM_Messenger(state);
    wrap::wrap_ShellGlobals(state);
}

}  // namespace shell

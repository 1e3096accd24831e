#pragma once
// The shell's Lua surface: the message buses, the constants' SetConfig, GlobalManager,
// ModuleManager and DevicePerformanceUtil. The runtime cannot link against the shell, so start-up
// hands this binder to the runtime: LuaFramework::AddHostBinder(&shell::RegisterShellBindings).
namespace vanta::script {
class LuaState;
}

namespace shell {

void RegisterShellBindings(vanta::script::LuaState& state);

}  // namespace shell

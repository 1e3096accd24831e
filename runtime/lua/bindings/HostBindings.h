#pragma once
// Every host class Lua content sees is registered from RegisterHostBindings: the runtime's own
// classes directly, and the classes of libraries above the runtime (the shell's message bus and
// constants, the content updater) through binders those libraries hand in at start-up with
// AddHostBinder, since the runtime cannot link against them.
namespace vanta::script {
class LuaState;
}

namespace LuaFramework {

using HostBinder = void (*)(vanta::script::LuaState& state);

void RegisterHostBindings(vanta::script::LuaState& state);
// Adds a binder that RegisterHostBindings runs after the runtime's own; the same binder twice is
// kept once.
void AddHostBinder(HostBinder binder);

}  // namespace LuaFramework

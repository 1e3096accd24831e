#pragma once
// The toolkit's Lua surface: MeshGenerate, MeshUtil, StructCreater, OutGlowGenerator and
// MainApp.MatInsrance_Set, with VantaEngine.Mesh for the meshes they hand around. The runtime
// cannot link against the toolkit, so start-up hands this binder to it:
// LuaFramework::AddHostBinder(&RegisterToolkitBindings).
namespace vanta::script {
class LuaState;
}

void RegisterToolkitBindings(vanta::script::LuaState& state);

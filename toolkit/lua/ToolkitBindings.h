#pragma once
// The toolkit's Lua surface: D3GM_Utils.InputUtil, Drag3D (with Drag3D.DragBackEffect and
// Drag3D.TriggerType), CameraFocus, MeshGenerate, MeshUtil, StructCreater, OutGlowGenerator and
// MainApp.MatInsrance_Set, D3GM_Utils.MathUtil, D3GM_Utils.D3FoodUtilsTransformExtension,
// AnimationController, TextMeshEffect, WaterBall.Throw, with VantaEngine.Mesh for the meshes they hand around. The runtime
// cannot link against the toolkit, so start-up hands this binder in:
// LuaFramework::AddHostBinder(&toolkit::RegisterToolkitBindings).
namespace vanta::script {
class LuaState;
}

namespace toolkit {

void RegisterToolkitBindings(vanta::script::LuaState& state);

}  // namespace toolkit

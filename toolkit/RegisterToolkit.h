#pragma once
// The toolkit's components, declared to the component registry, and its Lua classes.
namespace vanta::script {
class LuaState;
}

namespace toolkit {

void RegisterToolkitComponents();
// A host binder (LuaFramework::AddHostBinder): D3GM_Utils.MathUtil,
// D3GM_Utils.D3FoodUtilsTransformExtension, AnimationController, TextMeshEffect, WaterBall.Throw.
void RegisterToolkitBindings(vanta::script::LuaState& state);

}  // namespace toolkit

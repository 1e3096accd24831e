#pragma once
namespace vanta::script {
class LuaState;
}

namespace toolkit::wrap {
// D3GM_Utils.MathUtil, D3GM_Utils.D3FoodUtilsTransformExtension, AnimationController,
// TextMeshEffect, WaterBall.Throw.
void wrap_EffectsToolkit(vanta::script::LuaState& state);
}

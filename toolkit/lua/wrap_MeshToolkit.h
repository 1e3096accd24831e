/*
 * Declares the binder that gives a Lua state the mesh classes.
 */
#pragma once
namespace vanta::script {
class LuaState;
}

namespace toolkit::wrap {
void wrap_MeshToolkit(vanta::script::LuaState& state);
}

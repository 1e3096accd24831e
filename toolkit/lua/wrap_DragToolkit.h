/*
 * Declares the binder that gives a Lua state the drag classes.
 */
#pragma once
namespace vanta::script {
class LuaState;
}

namespace toolkit::wrap {
void wrap_DragToolkit(vanta::script::LuaState& state);
}

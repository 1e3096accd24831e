#pragma once
// One registration function per shell class family, each in its wrap_ file.
namespace vanta::script {
class LuaState;
}

namespace shell::wrap {

void wrap_D3GM_Messenger(vanta::script::LuaState& state);
void wrap_ShellGlobals(vanta::script::LuaState& state);

}  // namespace shell::wrap

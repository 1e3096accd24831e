#pragma once
// One registration function per host class (or small family of classes), each in its wrap_ file.
namespace vanta::script {
class LuaState;
}

namespace LuaFramework::wrap {

void wrap_LuaManager(vanta::script::LuaState& state);
void wrap_LuaComponents(vanta::script::LuaState& state);
void wrap_Util(vanta::script::LuaState& state);
void wrap_CSV(vanta::script::LuaState& state);
void wrap_AppConst(vanta::script::LuaState& state);
void wrap_PoolManager(vanta::script::LuaState& state);
void wrap_SQLite(vanta::script::LuaState& state);
void wrap_PluginManager(vanta::script::LuaState& state);
void wrap_AssetBundleManager(vanta::script::LuaState& state);
void wrap_ResManager(vanta::script::LuaState& state);
void wrap_AudioManager(vanta::script::LuaState& state);
void wrap_Facades(vanta::script::LuaState& state);
void wrap_MoreGameButton(vanta::script::LuaState& state);

}  // namespace LuaFramework::wrap

/*
 * Builds the Lua folder paths anew on each call, so a change to the application folders shows in
 * the next result.
 */
#include "config/LuaConst.h"

#include "engine/core/Application.h"

namespace LuaFramework {

std::string LuaConst::luaDir() { return vanta::App().dataPath.string() + "/Lua"; }
std::string LuaConst::luaResDir() { return vanta::App().persistentDataPath.string() + "/" + osDir + "/Lua"; }
std::string LuaConst::zbsDir() { return luaResDir() + "/mobdebug/"; }
std::string LuaConst::toluaDir() { return vanta::App().dataPath.string() + "/Lua/binding"; }

}  // namespace LuaFramework

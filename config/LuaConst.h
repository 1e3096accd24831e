#pragma once
// Folder settings of the embedded Lua runtime, computed from the application folders.
#include <string>

namespace LuaFramework {

struct LuaConst {
    static std::string luaDir();     // the app's data path + "/Lua"
    static constexpr const char* osDir = "Android";
    static std::string luaResDir();  // writable data folder + "/" + osDir + "/Lua"
    static std::string zbsDir();     // luaResDir + "/mobdebug/"
    static std::string toluaDir();   // development-time scripts of the binding layer
    static constexpr bool openLuaSocket = false;
    static constexpr bool openLuaDebugger = false;
};

}  // namespace LuaFramework

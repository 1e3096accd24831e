/*
 * Sends a script's log calls to the engine log at three levels, turning the first argument into
 * text; further arguments are ignored.
 */
#include "engine/core/Log.h"
#include "script/wrap/Wraps.h"

namespace vanta::script::wrap {

namespace {
// Lua's own tostring, so tables with __tostring print as content expects.
std::string ToText(lua_State* L, int index) {
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, index);
    lua_call(L, 1, 1);
    // A result that is not a string becomes empty text.
    std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return text;
}

// The target is a template argument, so each instance is a plain Lua C function needing no
// upvalue.
template <void (*Write)(std::string_view)>
int LogWith(lua_State* L) {
    Write(ToText(L, 1));
    return 0;
}
}  // namespace

void wrap_Debug(LuaState& state) {
    struct DebugTag {};
    ClassBuilder<DebugTag>(state, "VantaEngine.Debug")
        .Static("Log", &LogWith<&Log::Info>)
        .Static("LogWarning", &LogWith<&Log::Warning>)
        .Static("LogError", &LogWith<&Log::Error>);
}

}  // namespace vanta::script::wrap

#include "script/LuaCall.h"

#include "engine/core/Log.h"
#include "script/LuaContext.h"
#include "script/LuaWatchdog.h"

namespace vanta::script {

namespace {

const char* const kTracebackKey = "vanta.traceback";

// Message handler: keeps the traceback of the failing stack in the registry, returns the message.
// Pure Lua API, so nothing of C++ is unwound if it fails itself.
int KeepTraceback(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1)) {
            lua_replace(L, 1);
        } else {
            lua_settop(L, 1);
            lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
            lua_replace(L, 1);
        }
    }
    lua_settop(L, 1);
    luaL_traceback(L, L, nullptr, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, kTracebackKey);
    return 1;
}

// Reads one part of a path from the value at the top, replacing it.
bool Step(lua_State* L, std::string_view part) {
    int t = lua_type(L, -1);
    if (t != LUA_TTABLE && t != LUA_TUSERDATA) return false;
    lua_pushlstring(L, part.data(), part.size());
    lua_gettable(L, -2);
    lua_remove(L, -2);
    return true;
}

}  // namespace

int PushFunction(lua_State* L, std::string_view path) {
    if (path.empty()) return 0;
    int top = lua_gettop(L);
    std::string_view methodPart;
    if (auto colon = path.rfind(':'); colon != std::string_view::npos) {
        methodPart = path.substr(colon + 1);
        path = path.substr(0, colon);
    }
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t dot = path.find('.', start);
        if (dot == std::string_view::npos) dot = path.size();
        if (!Step(L, path.substr(start, dot - start))) {
            lua_settop(L, top);
            return 0;
        }
        start = dot + 1;
    }
    if (!methodPart.empty()) {
        lua_pushvalue(L, -1);
        if (!Step(L, methodPart)) {
            lua_settop(L, top);
            return 0;
        }
        lua_insert(L, -2);  // function, self
    }
    int functionIndex = methodPart.empty() ? -1 : -2;
    bool callable = lua_isfunction(L, functionIndex);
    if (!callable && lua_getmetatable(L, functionIndex)) {
        lua_getfield(L, -1, "__call");
        callable = !lua_isnil(L, -1);
        lua_pop(L, 2);
    }
    if (!callable) {
        lua_settop(L, top);
        return 0;
    }
    return methodPart.empty() ? 1 : 2;
}

LuaRef GetFunction(LuaState& state, std::string_view path) {
    if (!state.IsOpen()) return {};
    lua_State* L = state.L();
    int pushed = PushFunction(L, path);
    if (pushed == 0) return {};
    if (pushed == 2) lua_pop(L, 1);
    return LuaRef::Pop(L);
}

namespace detail {

bool ProtectedCall(lua_State* L, int nargs, int nresults, std::string* error, std::string* traceback) {
    int base = lua_gettop(L) - nargs;  // the function's slot
    lua_pushcfunction(L, &KeepTraceback);
    lua_insert(L, base);
    int status = 0;
    {
        WatchedCall watched(L);
        status = lua_pcall(L, nargs, nresults, base);
    }
    lua_remove(L, base);
    if (status == 0) return true;
    std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)";
    lua_pop(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, kTracebackKey);
    std::string trace = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kTracebackKey);
    Log::Exception(message, trace);
    if (error) *error = std::move(message);
    if (traceback) *traceback = std::move(trace);
    return false;
}

CallResult CallPushed(lua_State* L, int nargs) {
    CallResult result;
    int base = lua_gettop(L) - nargs - 1;
    result.ok = ProtectedCall(L, nargs, LUA_MULTRET, &result.error, &result.traceback);
    if (result.ok) {
        int top = lua_gettop(L);
        result.values.reserve(static_cast<std::size_t>(top - base));
        for (int i = base + 1; i <= top; ++i) result.values.push_back(LuaValue::FromStack(L, i));
        lua_settop(L, base);
    }
    return result;
}

}  // namespace detail
}  // namespace vanta::script

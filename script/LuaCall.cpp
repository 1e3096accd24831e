#include "script/LuaCall.h"

#include <string>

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

// The message handler lives in the registry under its own address, made once per state: pushing a
// C function anew would allocate a closure on every call.
void PushKeepTraceback(lua_State* L) {
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&KeepTraceback));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_isfunction(L, -1)) return;
    lua_pop(L, 1);
    lua_pushcfunction(L, &KeepTraceback);
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&KeepTraceback));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

bool IsCallable(lua_State* L, int index) {
    if (lua_isfunction(L, index)) return true;
    if (!lua_getmetatable(L, index)) return false;
    lua_getfield(L, -1, "__call");
    bool callable = !lua_isnil(L, -1);
    lua_pop(L, 2);
    return callable;
}

bool IsIndexable(lua_State* L) {
    int t = lua_type(L, -1);
    return t == LUA_TTABLE || t == LUA_TUSERDATA;
}

// Reads one part of a path from the value at the top, replacing it.
bool Step(lua_State* L, std::string_view part) {
    if (!IsIndexable(L)) return false;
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
    if (!IsCallable(L, methodPart.empty() ? -1 : -2)) {
        lua_settop(L, top);
        return 0;
    }
    return methodPart.empty() ? 1 : 2;
}

int PushFunction(lua_State* L, std::string_view table, std::string_view function) {
    if (table.find(':') != std::string_view::npos || function.find_first_of(".:") != std::string_view::npos) {
        std::string path;
        path.reserve(table.size() + 1 + function.size());
        path.append(table).append(".").append(function);
        int pushed = PushFunction(L, path);
        if (pushed == 2) lua_pop(L, 1);
        return pushed == 0 ? 0 : 1;
    }
    // The common case walks the two parts in place: no path text is built per call.
    int top = lua_gettop(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    bool found = true;
    while (found && start <= table.size()) {
        std::size_t dot = table.find('.', start);
        if (dot == std::string_view::npos) dot = table.size();
        found = Step(L, table.substr(start, dot - start));
        start = dot + 1;
    }
    if (!found || !Step(L, function) || !IsCallable(L, -1)) {
        lua_settop(L, top);
        return 0;
    }
    return 1;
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

void PushTracebackHandler(lua_State* L) { PushKeepTraceback(L); }

bool ProtectedCallWith(lua_State* L, int handler, int nargs, int nresults, std::string* error, std::string* traceback) {
    int status = 0;
    {
        WatchedCall watched(L);
        status = lua_pcall(L, nargs, nresults, handler);
    }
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

bool ProtectedCall(lua_State* L, int nargs, int nresults, std::string* error, std::string* traceback) {
    int base = lua_gettop(L) - nargs;  // the function's slot
    PushTracebackHandler(L);
    lua_insert(L, base);
    bool ok = ProtectedCallWith(L, base, nargs, nresults, error, traceback);
    lua_remove(L, base);
    return ok;
}

bool PushMemberForCall(lua_State* L, std::string_view table, std::string_view function) {
    // Names are a few characters: plain loops beat a library search call per separator.
    bool dotted = false;
    for (char c : table) {
        if (c == ':') return PushFunction(L, table, function) == 1;
        dotted = dotted || c == '.';
    }
    for (char c : function) {
        if (c == '.' || c == ':') return PushFunction(L, table, function) == 1;
    }
    // The walked tables stay below the function: the caller's stack reset drops them, which saves a
    // stack shuffle at every step.
    std::size_t start = 0;
    bool first = true;
    while (true) {
        std::size_t end = start;
        if (dotted) {
            while (end < table.size() && table[end] != '.') ++end;
        } else {
            end = table.size();
        }
        if (!first && !IsIndexable(L)) return false;
        lua_pushlstring(L, table.data() + start, end - start);
        lua_gettable(L, first ? LUA_GLOBALSINDEX : -2);
        first = false;
        if (end >= table.size()) break;
        start = end + 1;
    }
    if (!IsIndexable(L)) return false;
    lua_pushlstring(L, function.data(), function.size());
    lua_gettable(L, -2);
    return IsCallable(L, -1);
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

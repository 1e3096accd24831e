#include "script/LuaCall.h"

#include <string>

#include "engine/core/Log.h"
#include "script/LuaContext.h"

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

// Pushes container[name] for the interned name and returns its type. A raw read first: when it
// finds something, that is what a read through the metatable gives too; only a miss takes the full
// read (an __index on the globals or on a script's table keeps working).
int ReadInterned(lua_State* L, int container, bool isTable, int nameRef) {
    const int below = container < 0 && container > LUA_REGISTRYINDEX ? container - 1 : container;
    if (isTable) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, nameRef);
        lua_rawget(L, below);
        const int type = lua_type(L, -1);
        if (type != LUA_TNIL) return type;
        lua_pop(L, 1);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, nameRef);
    lua_gettable(L, below);
    return lua_type(L, -1);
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

void MakeTracebackHandler(LuaState& state) {
    lua_State* L = state.L();
    lua_pushcfunction(L, &KeepTraceback);
    state.context().tracebackRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

void PushTracebackHandler(lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, LuaState::From(L).context().tracebackRef);
}

bool ReportFailedCall(lua_State* L, std::string* error, std::string* traceback) {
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

bool PushEventFunction(LuaState& state, std::string_view table, std::string_view function) {
    lua_State* L = state.L();
    StateContext& context = state.context();
    lua_rawgeti(L, LUA_REGISTRYINDEX, context.tracebackRef);
    const InternedName* tableName = context.names.Find(L, table);
    const InternedName* functionName = context.names.Find(L, function);
    if (!tableName || !functionName || !tableName->plain || !functionName->plain) {
        // Paths ("Sub.Go", "Panel:Show") and names past the interning limit: the general walk.
        return PushFunction(L, table, function) == 1;
    }
    // The walked table stays below the function for the caller's reset to drop.
    const int tableType = ReadInterned(L, LUA_GLOBALSINDEX, true, tableName->ref);
    if (tableType != LUA_TTABLE && tableType != LUA_TUSERDATA) return false;
    const int functionType = ReadInterned(L, -1, tableType == LUA_TTABLE, functionName->ref);
    return functionType == LUA_TFUNCTION || (functionType != LUA_TNIL && IsCallable(L, -1));
}

bool PushEventMethod(LuaState& state, const LuaRef& object, std::string_view function) {
    // CallMethod has checked that the object lives in this open state.
    if (object.type() != LUA_TTABLE) return false;
    lua_State* L = state.L();
    StateContext& context = state.context();
    lua_rawgeti(L, LUA_REGISTRYINDEX, context.tracebackRef);
    object.Push(L);
    // The whole name is one key here, dots and all.
    if (const InternedName* name = context.names.Find(L, function)) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, name->ref);
    } else {
        lua_pushlstring(L, function.data(), function.size());
    }
    // Not a raw read: instances find their functions through the class table in __index.
    lua_gettable(L, -2);
    if (!lua_isfunction(L, -1)) return false;
    lua_pushvalue(L, -2);  // the object as self
    return true;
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

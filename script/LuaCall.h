#pragma once
// Protected calls into Lua.
//
// A Lua error never escapes as a C++ exception: the call reports it in its result and the error
// text goes to the log as an exception line together with the Lua traceback. The stack is left as
// it was found.
//
//   auto result = Call(state, "Game.Module.Start", 3, "text");   // dotted path from the globals
//   if (result) use(result[0].AsNumber());
//   Call(functionRef, args...);
//
// A dotted path walks tables from the globals; each part may also be a field of a host object.
// A last part after ':' ("Game.Panel:Show") is called method style, with its table first.
// A missing function is no error: the result reads `missing` and nothing is logged.
#include <string>
#include <string_view>
#include <vector>

#include "script/LuaStack.h"

namespace vanta::script {

struct CallResult {
    bool ok = false;
    bool missing = false;  // no function at that path (nothing was called)
    std::string error;
    std::string traceback;
    std::vector<LuaValue> values;

    explicit operator bool() const { return ok; }
    const LuaValue& operator[](std::size_t i) const {
        static const LuaValue nil;
        return i < values.size() ? values[i] : nil;
    }
};

// Pushes the function at a path ("Main", "Game.Module.Start", "Game.Panel:Show"), followed by its
// table for the ':' form; returns how many values it pushed (0 when a part is missing or the last
// is not callable).
int PushFunction(lua_State* L, std::string_view path);
// The function `function` of the table at the dotted path `table` ("Panel", "OnClick"): the same
// as the path "table.function", without building it; pushes 1 value or 0 when there is none.
int PushFunction(lua_State* L, std::string_view table, std::string_view function);
// A reference to the function at the path; empty when there is none.
LuaRef GetFunction(LuaState& state, std::string_view path);

// Runs a script read through the state's script reader, under the chunk name "@name"; a missing
// script fails with "cannot find script 'name'" (logged like any other error).
CallResult DoFile(LuaState& state, const std::string& name);
// Runs Lua source text under a chunk name.
CallResult DoString(LuaState& state, std::string_view code, const std::string& chunkName = "=chunk");

namespace detail {
// Calls the function below `nargs` pushed arguments and collects every result.
CallResult CallPushed(lua_State* L, int nargs);
// The message handler that keeps the traceback, for ProtectedCallWith.
void PushTracebackHandler(lua_State* L);
// ProtectedCall with the handler already at stack index `handler`, below the function.
bool ProtectedCallWith(lua_State* L, int handler, int nargs, int nresults, std::string* error = nullptr,
                       std::string* traceback = nullptr);
// Puts the stack back to where it was, whatever was left above.
class StackRestore {
public:
    explicit StackRestore(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
    ~StackRestore() { lua_settop(L_, top_); }
    StackRestore(const StackRestore&) = delete;
    StackRestore& operator=(const StackRestore&) = delete;

private:
    lua_State* L_;
    int top_;
};
// Pushes table.function for a call, possibly above the tables walked to it; false when missing.
bool PushMemberForCall(lua_State* L, std::string_view table, std::string_view function);
}  // namespace detail

template <typename... Args>
CallResult Call(const LuaRef& function, const Args&... args) {
    lua_State* L = function.state();
    if (!L) return CallResult{false, true, "Lua state is closed", {}, {}};
    StackGuard guard(L);
    function.Push(L);
    PushAll(L, args...);
    return detail::CallPushed(L, static_cast<int>(sizeof...(Args)));
}

enum class Forwarded { Missing, Failed, Called };

// An event forwarded to table.function(args...), the function looked up afresh at every call (a
// script may reassign it any time); results are dropped and nothing outlives the call.
template <typename... Args>
Forwarded CallMember(LuaState& state, std::string_view table, std::string_view function, const Args&... args) {
    if (!state.IsOpen()) return Forwarded::Missing;
    lua_State* L = state.L();
    detail::StackRestore restore(L);
    detail::PushTracebackHandler(L);
    const int handler = lua_gettop(L);
    if (!detail::PushMemberForCall(L, table, function)) return Forwarded::Missing;
    PushAll(L, args...);
    return detail::ProtectedCallWith(L, handler, static_cast<int>(sizeof...(Args)), 0) ? Forwarded::Called
                                                                                        : Forwarded::Failed;
}

// object:function(args...) on a referenced table, the function read from it at this call; only a
// plain function counts, results are dropped.
template <typename... Args>
Forwarded CallMethod(const LuaRef& object, std::string_view function, const Args&... args) {
    lua_State* L = object.state();
    if (!L) return Forwarded::Missing;
    detail::StackRestore restore(L);
    detail::PushTracebackHandler(L);
    const int handler = lua_gettop(L);
    object.Push(L);
    lua_pushlstring(L, function.data(), function.size());
    lua_gettable(L, -2);
    if (!lua_isfunction(L, -1)) return Forwarded::Missing;
    lua_pushvalue(L, -2);  // the object as self
    PushAll(L, args...);
    return detail::ProtectedCallWith(L, handler, 1 + static_cast<int>(sizeof...(Args)), 0) ? Forwarded::Called
                                                                                            : Forwarded::Failed;
}

template <typename... Args>
CallResult Call(LuaState& state, std::string_view path, const Args&... args) {
    if (!state.IsOpen()) return CallResult{false, true, "Lua state is closed", {}, {}};
    lua_State* L = state.L();
    StackGuard guard(L);
    int pushed = PushFunction(L, path);
    if (pushed == 0) {
        CallResult result;
        result.missing = true;
        result.error = "function '" + std::string(path) + "' not found";
        return result;
    }
    PushAll(L, args...);
    return detail::CallPushed(L, pushed - 1 + static_cast<int>(sizeof...(Args)));
}

}  // namespace vanta::script

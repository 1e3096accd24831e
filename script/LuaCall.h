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
#include "script/LuaWatchdog.h"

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

enum class Forwarded { Missing, Failed, Called };

namespace detail {
// Calls the function below `nargs` pushed arguments and collects every result.
CallResult CallPushed(lua_State* L, int nargs);
// The message handler that keeps the traceback, for ProtectedCallWith: one function per state,
// made with the state and pushed from the registry.
void PushTracebackHandler(lua_State* L);
void MakeTracebackHandler(LuaState& state);
// Logs the failure of a protected call, whose error object is on top (popped), with the traceback
// the handler kept; false, for the caller to return.
bool ReportFailedCall(lua_State* L, std::string* error, std::string* traceback);
// ProtectedCall with the handler already at stack index `handler`, below the function.
inline bool ProtectedCallWith(lua_State* L, int handler, int nargs, int nresults, std::string* error = nullptr,
                              std::string* traceback = nullptr) {
    int status = 0;
    {
        WatchedCall watched(L);
        status = lua_pcall(L, nargs, nresults, handler);
    }
    return status == 0 || ReportFailedCall(L, error, traceback);
}
// Puts the stack back to where it was, whatever was left above.
class StackRestore {
public:
    explicit StackRestore(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
    ~StackRestore() { lua_settop(L_, top_); }
    int top() const { return top_; }
    StackRestore(const StackRestore&) = delete;
    StackRestore& operator=(const StackRestore&) = delete;

private:
    lua_State* L_;
    int top_;
};

// An event forwarded in three steps on the caller's stack: the state's traceback handler and the
// function go on top (false when there is no such function), the caller pushes the arguments, and
// RunEvent calls it with the handler at slot `handler`. The caller puts the stack back after.
// Keys are the state's interned names; the function is read from its table at this very call.
//
// table.function: `table` is a global table; a name holding '.' or ':' walks on as a path would.
bool PushEventFunction(LuaState& state, std::string_view table, std::string_view function);
// object:function (the object alive in this open state): pushes the handler, the function and
// the object as self. The function may come through the object's metatable (a class table as
// __index); only a plain function counts, and an object that is no table has none.
bool PushEventMethod(LuaState& state, const LuaRef& object, std::string_view function);
inline Forwarded RunEvent(lua_State* L, int handler, int nargs) {
    return ProtectedCallWith(L, handler, nargs, 0) ? Forwarded::Called : Forwarded::Failed;
}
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

// An event forwarded to table.function(args...), the function looked up afresh at every call (a
// script may reassign it any time); results are dropped and nothing outlives the call: no
// reference, closure or string is made per event. The stack is left as found, also on errors
// (logged with their traceback, as Failed).
template <typename... Args>
Forwarded CallMember(LuaState& state, std::string_view table, std::string_view function, const Args&... args) {
    if (!state.IsOpen()) return Forwarded::Missing;
    lua_State* L = state.L();
    detail::StackRestore restore(L);
    const int handler = restore.top() + 1;
    if (!detail::PushEventFunction(state, table, function)) return Forwarded::Missing;
    PushAll(L, args...);
    return detail::RunEvent(L, handler, static_cast<int>(sizeof...(Args)));
}

// object:function(args...) on a referenced table of `state`, the function read from it at this
// call; as CallMember otherwise.
template <typename... Args>
Forwarded CallMethod(LuaState& state, const LuaRef& object, std::string_view function, const Args&... args) {
    lua_State* L = state.L();
    if (!L || object.state() != L) return Forwarded::Missing;
    detail::StackRestore restore(L);
    const int handler = restore.top() + 1;
    if (!detail::PushEventMethod(state, object, function)) return Forwarded::Missing;
    PushAll(L, args...);
    return detail::RunEvent(L, handler, 1 + static_cast<int>(sizeof...(Args)));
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

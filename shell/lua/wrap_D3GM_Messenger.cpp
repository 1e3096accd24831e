// Lua listeners on both message buses.
//
// A Lua function is its own handler key: the function that was added is the one that removes it.
// Lua values carry no static type, so a Lua listener's signature is its argument count, each
// argument being any Lua value ("object" in the signature errors). The count is the function's
// declared parameter count (AddListener(eventType, fn)), or stated after the function
// (AddListener(eventType, fn, 2)) for vararg functions or to ignore trailing parameters; it must be
// 0 to 3. RemoveListener finds the count the same way, so it must be given again when it was given
// to AddListener. A Lua dispatch passes its arguments as they are: Lua listeners answer Lua
// dispatches of the same argument count. Host listeners with typed arguments cannot share an event
// type with Lua listeners (the bus reports the inconsistent signature); argument-free ones can.
//
// An error raised by a Lua listener stops the dispatch and reaches the dispatcher, as any
// listener's error does.
#include <memory>
#include <string>
#include <vector>

#include "script/LuaClass.h"
#include "shell/lua/ShellWraps.h"
#include "shell/messenger/D3GM_Messenger.h"

namespace shell::wrap {
namespace {

using namespace vanta::script;

// A listener argument: any Lua value, shared because every listener receives a copy.
struct ScriptArg {
    std::shared_ptr<const LuaValue> value;
};

}  // namespace
}  // namespace shell::wrap

template <>
std::string messenger::TypeName<shell::wrap::ScriptArg>() {
    return "object";
}

namespace shell::wrap {
namespace {

constexpr int kMaxArguments = 3;

void PushArgs(lua_State*) {}
template <typename... Rest>
void PushArgs(lua_State* L, const ScriptArg& first, const Rest&... rest) {
    first.value->Push(L);
    PushArgs(L, rest...);
}

// Runs the listener; its error becomes a C++ error so that it leaves the dispatch.
template <typename... A>
void CallListener(const LuaRef& function, const A&... args) {
    lua_State* L = function.state();
    if (!L) return;
    function.Push(L);
    PushArgs(L, args...);
    if (lua_pcall(L, static_cast<int>(sizeof...(A)), 0, 0) == 0) return;
    const char* text = lua_tostring(L, -1);
    std::string message = text ? text : "listener raised an error that is not text";
    lua_pop(L, 1);
    throw ScriptError(message);
}

template <typename... A>
vanta::Delegate<A...> Listener(lua_State* L, int index) {
    auto function = std::make_shared<LuaRef>(LuaRef::FromStack(L, index));
    return vanta::Delegate<A...>(detail::KeyOfFunction(L, index),
                                 [function](A... args) { CallListener(*function, args...); });
}

// Only the key counts when removing.
template <typename... A>
vanta::Delegate<A...> ListenerKey(lua_State* L, int index) {
    return vanta::Delegate<A...>(detail::KeyOfFunction(L, index), nullptr);
}

void RequireFunction(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TFUNCTION) ThrowTypeError(L, index, "function");
}

int CheckedArity(int arity) {
    if (arity < 0 || arity > kMaxArguments) {
        throw ScriptError("listeners take zero to three arguments, not " + std::to_string(arity));
    }
    return arity;
}

// The stated count at `arityIndex`, else the function's declared parameter count.
int ArityOf(lua_State* L, int functionIndex, int arityIndex) {
    if (!lua_isnoneornil(L, arityIndex)) return CheckedArity(Stack<int>::Get(L, arityIndex));
    int top = lua_gettop(L);
    lua_getglobal(L, "debug");
    if (lua_istable(L, -1)) lua_getfield(L, -1, "getinfo");
    else lua_pushnil(L);
    int declared = -1;
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, functionIndex);
        lua_pushstring(L, "u");
        if (lua_pcall(L, 2, 1, 0) == 0 && lua_istable(L, -1)) {
            lua_getfield(L, -1, "nparams");
            if (lua_isnumber(L, -1)) declared = static_cast<int>(lua_tointeger(L, -1));
        }
    }
    lua_settop(L, top);
    if (declared < 0) throw ScriptError("cannot read the listener's parameter count; state it after the function");
    return CheckedArity(declared);
}

// Both buses behind one face.
struct AppBus {
    template <typename... A>
    void Add(const std::string& eventType, vanta::Delegate<A...> handler) {
        D3GM_Messenger::AddListener(eventType, std::move(handler));
    }
    template <typename... A>
    void Remove(const std::string& eventType, const vanta::Delegate<A...>& handler) {
        D3GM_Messenger::RemoveListener(eventType, handler);
    }
    template <typename... A>
    void Dispatch(const std::string& eventType, A&... args) {
        D3GM_Messenger::DispatchEvent(eventType, args...);
    }
};

struct ObjectBus {
    D3GM_MessengerBehaviour& self;
    template <typename... A>
    void Add(const std::string& eventType, vanta::Delegate<A...> handler) {
        self.AddListener(eventType, std::move(handler));
    }
    template <typename... A>
    void Remove(const std::string& eventType, const vanta::Delegate<A...>& handler) {
        self.RemoveListener(eventType, handler);
    }
    template <typename... A>
    void Dispatch(const std::string& eventType, A&... args) {
        self.DispatchEvent(eventType, args...);
    }
};

// Arguments from `first`: eventType, function, optional argument count.
template <typename Bus>
void AddFromLua(lua_State* L, Bus bus, int first) {
    std::string eventType = Stack<std::string>::Get(L, first);
    int function = first + 1;
    RequireFunction(L, function);
    using S = ScriptArg;
    switch (ArityOf(L, function, first + 2)) {
        case 0: bus.Add(eventType, Listener<>(L, function)); break;
        case 1: bus.Add(eventType, Listener<S>(L, function)); break;
        case 2: bus.Add(eventType, Listener<S, S>(L, function)); break;
        default: bus.Add(eventType, Listener<S, S, S>(L, function)); break;
    }
}

template <typename Bus>
void RemoveFromLua(lua_State* L, Bus bus, int first) {
    std::string eventType = Stack<std::string>::Get(L, first);
    int function = first + 1;
    RequireFunction(L, function);
    using S = ScriptArg;
    switch (ArityOf(L, function, first + 2)) {
        case 0: bus.Remove(eventType, ListenerKey<>(L, function)); break;
        case 1: bus.Remove(eventType, ListenerKey<S>(L, function)); break;
        case 2: bus.Remove(eventType, ListenerKey<S, S>(L, function)); break;
        default: bus.Remove(eventType, ListenerKey<S, S, S>(L, function)); break;
    }
}

// Arguments from `first`: eventType, then up to three values for the listeners.
template <typename Bus>
void DispatchFromLua(lua_State* L, Bus bus, int first) {
    std::string eventType = Stack<std::string>::Get(L, first);
    int count = lua_gettop(L) - first;
    if (count > kMaxArguments) {
        throw ScriptError("listeners take at most three arguments; DispatchEvent got " + std::to_string(count));
    }
    std::vector<ScriptArg> args;
    for (int i = 1; i <= count; ++i) {
        args.push_back(ScriptArg{std::make_shared<const LuaValue>(LuaValue::FromStack(L, first + i))});
    }
    switch (count) {
        case 0: bus.Dispatch(eventType); break;
        case 1: bus.Dispatch(eventType, args[0]); break;
        case 2: bus.Dispatch(eventType, args[0], args[1]); break;
        default: bus.Dispatch(eventType, args[0], args[1], args[2]); break;
    }
}

// A listener list of the signature a Lua listener with that argument count has.
template <typename F>
void WithProbe(int arity, F&& use) {
    using S = ScriptArg;
    switch (CheckedArity(arity)) {
        case 0: use(messenger::TypedListenerList<>{}); break;
        case 1: use(messenger::TypedListenerList<S>{}); break;
        case 2: use(messenger::TypedListenerList<S, S>{}); break;
        default: use(messenger::TypedListenerList<S, S, S>{}); break;
    }
}

// Event type -> the listeners' signature ("Callback<object>").
nlohmann::json EventTableOf(const messenger::MessengerTable::Table& table) {
    nlohmann::json out = nlohmann::json::object();
    for (auto& [eventType, listeners] : table) out[eventType] = listeners ? listeners->typeName() : "null";
    return out;
}

}  // namespace

void wrap_D3GM_Messenger(LuaState& state) {
    ClassBuilder<D3GM_Messenger>(state, "D3GM_Messenger")
        .Static("AddListener",
                [](lua_State* L) {
                    AddFromLua(L, AppBus{}, 1);
                    return 0;
                })
        .Static("RemoveListener",
                [](lua_State* L) {
                    RemoveFromLua(L, AppBus{}, 1);
                    return 0;
                })
        .Static("DispatchEvent",
                [](lua_State* L) {
                    DispatchFromLua(L, AppBus{}, 1);
                    return 0;
                })
        .Static("HasEventListener", [](const std::string& eventType) { return D3GM_Messenger::HasEventListener(eventType); })
        .Static("MarkAsPermanent", [](const std::string& eventType) { D3GM_Messenger::MarkAsPermanent(eventType); })
        .Static("Cleanup", []() { D3GM_Messenger::Cleanup(); })
        .Static("PrintEventTable", []() { D3GM_Messenger::PrintEventTable(); })
        // The listener checks take the argument count of the Lua listener they would check.
        .Static("OnListenerAdding",
                [](const std::string& eventType, int arity) {
                    WithProbe(arity, [&](const messenger::ListenerList& probe) {
                        D3GM_Messenger::OnListenerAdding(eventType, probe);
                    });
                })
        .Static("OnListenerRemoving",
                [](const std::string& eventType, int arity) {
                    WithProbe(arity, [&](const messenger::ListenerList& probe) {
                        D3GM_Messenger::OnListenerRemoving(eventType, probe);
                    });
                })
        .Static("OnListenerRemoved", [](const std::string& eventType) { D3GM_Messenger::OnListenerRemoved(eventType); })
        .Static("OnBroadcasting", [](const std::string& eventType) { D3GM_Messenger::OnBroadcasting(eventType); })
        // The error's message: Lua raises it with error(...).
        .Static("CreateBroadcastSignatureException",
                [](const std::string& eventType) {
                    return std::string(D3GM_Messenger::CreateBroadcastSignatureException(eventType).what());
                })
        // Reads as event type -> signature text. Assigning a table keeps only the entries whose
        // event types are its keys; assigning {} empties the bus.
        .StaticProperty(
            "eventTable", []() { return EventTableOf(D3GM_Messenger::eventTable()); },
            [](const nlohmann::json& keep) {
                auto& table = D3GM_Messenger::eventTable();
                for (auto it = table.begin(); it != table.end();) {
                    if (keep.is_object() && keep.contains(it->first)) ++it;
                    else it = table.erase(it);
                }
            })
        .StaticProperty(
            "permanentMessages", []() { return D3GM_Messenger::permanentMessages(); },
            [](std::vector<std::string> messages) { D3GM_Messenger::permanentMessages() = std::move(messages); });

    ClassBuilder<D3GM_MessengerBehaviour>(state, "D3GM_MessengerBehaviour")
        .Base<vanta::Behaviour>()
        .Method("AddListener",
                [](lua_State* L) {
                    AddFromLua(L, ObjectBus{Stack<D3GM_MessengerBehaviour>::Get(L, 1)}, 2);
                    return 0;
                })
        .Method("RemoveListener",
                [](lua_State* L) {
                    RemoveFromLua(L, ObjectBus{Stack<D3GM_MessengerBehaviour>::Get(L, 1)}, 2);
                    return 0;
                })
        .Method("DispatchEvent",
                [](lua_State* L) {
                    DispatchFromLua(L, ObjectBus{Stack<D3GM_MessengerBehaviour>::Get(L, 1)}, 2);
                    return 0;
                })
        .Method("HasEventListener", &D3GM_MessengerBehaviour::HasEventListener)
        .Method("RemoveAllListeners", &D3GM_MessengerBehaviour::RemoveAllListeners);
}

}  // namespace shell::wrap

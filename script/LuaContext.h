#pragma once
// Private to the binding layer: what one LuaState keeps beside the Lua heap.
#include <lua.hpp>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "engine/core/Routine.h"
#include "engine/scene/Object.h"
#include "script/LuaState.h"

namespace vanta::script::detail {

struct ClassInfo {
    std::string name;
    std::type_index type = typeid(void);
    const ClassInfo* base = nullptr;
    void* (*upcast)(void*) = nullptr;           // this class's pointer to the base's
    void* (*fromObject)(Object*) = nullptr;     // dynamic cast for engine objects
    WaitObject* (*asWaitObject)(void*) = nullptr;
    int metatableRef = LUA_NOREF;  // of the userdata
    int methodsRef = LUA_NOREF;
    int gettersRef = LUA_NOREF;
    int settersRef = LUA_NOREF;
    int tableRef = LUA_NOREF;  // the class table below the globals
    int staticGettersRef = LUA_NOREF;
    int staticSettersRef = LUA_NOREF;
    std::set<std::string> properties;
};

enum class BindingKind { Function, Method, Setter, Getter };

// One C++ function reachable from Lua; the closure's upvalue points here.
struct Binding {
    std::string name;  // as Lua knows it: "VantaEngine.SceneObject.SetActive"
    BindingKind kind = BindingKind::Function;
    std::function<int(lua_State*)> body;
};

class StateContext {
public:
    explicit StateContext(LuaState& owner) : state(owner) {}

    LuaState& state;
    std::unordered_map<std::type_index, ClassInfo*> classesByType;
    std::map<std::string, std::unique_ptr<ClassInfo>> classesByName;
    std::deque<std::unique_ptr<Binding>> bindings;
    ScriptReader reader;
    int identityCacheRef = LUA_NOREF;
    // Lua threads waiting on an engine routine, so Coroutine.stop can end the wait.
    std::unordered_map<const void*, RoutineHandle> waitingThreads;
};

// Pushes a C closure that runs `binding` with C++ errors turned into Lua errors.
void PushBinding(lua_State* L, Binding& binding);
Binding& NewBinding(lua_State* L, std::string name, BindingKind kind, std::function<int(lua_State*)> body);

// Walks or creates the nested tables of a dotted name below the globals and pushes the last one.
void PushNamespace(lua_State* L, std::string_view dottedName);

// The Lua class of a registered component type, defined from its field declarations on first use.
ClassInfo* ComponentClass(LuaState& state, const std::string& typeName);
ClassInfo* FindClass(LuaState& state, std::type_index type);

}  // namespace vanta::script::detail

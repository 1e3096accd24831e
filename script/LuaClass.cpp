/*
 * Exposes C++ classes to Lua. DefineClass gives a class its registry tables of methods, getters
 * and setters and a metatable whose C functions search them; SetBase chains those tables to a base
 * class, and the Add functions fill them with Bindings, whose C++ exceptions become Lua errors.
 * Hosts reach Lua through PushObject and PushShared as HostBox userdata, reused through an
 * identity cache, and come back through ToHost, which checks liveness and type. What an instance
 * key resolves to is remembered per class, so a change to instance members or bases must first
 * call ForgetResolvedIndexes.
 */
#include "script/LuaClass.h"

#include <cstring>
#include <new>

#include "engine/scene/Component.h"
#include "script/LuaContext.h"

namespace vanta::script {

namespace detail {
namespace {

constexpr std::uint32_t kEventBoxMagic = 0x56455654;  // "VEVT"
const char* const kEventMetatable = "vanta.EventProxy";
// Only its address is used: KeyOfFunction puts it in the key as the mark of a Lua function.
char kLuaFunctionTag;

// Payload of an event proxy, built in place by PushEventProxy and destroyed by CollectEvent.
// `event` is a bare pointer: `life` tells whether an Object owner still lives, `keep` shares
// ownership of a shared host, and with no owner the event itself must outlive the proxy.
struct EventBox {
    std::uint32_t magic = kEventBoxMagic;
    const ClassInfo* ownerClass = nullptr;
    // Needed beside `life`, because an empty weak_ptr and an expired one both lock to null.
    bool tracksOwner = false;
    std::weak_ptr<const Lifetime> life;
    std::shared_ptr<void> keep;
    void* event = nullptr;
    const EventOps* ops = nullptr;
};

// Index 1 is self for methods and accessors, so a method's arguments are numbered one lower, as
// the script writes them: index 3 reads "bad argument #2". A plain function has no self and keeps
// #3.
std::string FormatArgError(const Binding& binding, const ArgError& error) {
    switch (binding.kind) {
        case BindingKind::Method:
        case BindingKind::Getter:
            if (error.index <= 1) return "calling '" + binding.name + "' on bad self (" + error.message + ")";
            return "bad argument #" + std::to_string(error.index - 1) + " to '" + binding.name + "' (" + error.message +
                   ")";
        case BindingKind::Setter:
            if (error.index <= 1) return "calling '" + binding.name + "' on bad self (" + error.message + ")";
            return "bad value for '" + binding.name + "' (" + error.message + ")";
        case BindingKind::Function:
            break;
    }
    return "bad argument #" + std::to_string(error.index) + " to '" + binding.name + "' (" + error.message + ")";
}

// Runs the body; a C++ error becomes an error message on the stack and -1. Lua errors raised inside
// (LuaJIT unwinds them like C++ exceptions) are not caught here and pass on unchanged.
template <typename Body>
int RunCaught(lua_State* L, const Binding& binding, Body&& body) {
    std::string message;
    try {
        return body();
    } catch (const ArgError& error) {
        message = FormatArgError(binding, error);
    } catch (const ScriptError& error) {
        message = error.what();
    } catch (const std::exception& error) {
        message = binding.name + ": " + error.what();
    }
    // Level 1 is the caller of the running C function, so the message starts with the script's
    // chunk and line. The text is left on top for the caller to raise, once `message` has been
    // destroyed.
    luaL_where(L, 1);
    lua_pushlstring(L, message.data(), message.size());
    lua_concat(L, 2);
    return -1;
}

// No C++ object lives in this frame when lua_error unwinds it.
int RunBinding(lua_State* L) {
    auto* binding = static_cast<Binding*>(lua_touserdata(L, lua_upvalueindex(1)));
    int results = RunCaught(L, *binding, [&] { return binding->body(L); });
    if (results < 0) return lua_error(L);
    return results;
}

int NewTableRef(lua_State* L) {
    lua_newtable(L);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

void PushRef(lua_State* L, int ref) { lua_rawgeti(L, LUA_REGISTRYINDEX, ref); }

// A bound getter runs right inside __index, on the object alone as a call would pass it: the read
// enters C once. A typed one takes the box __index has already checked.
int RunGetter(lua_State* L, Binding& binding, HostBox* box) {
    int results = -1;
    // `box` is null when slot 1 holds no host box, and readSelf is empty when AddProperty was
    // given none; the general body then reads slot 1 itself.
    if (box && binding.readSelf) {
        results = RunCaught(L, binding, [&] { return binding.readSelf(L, *box); });
    } else {
        lua_settop(L, 1);
        results = RunCaught(L, binding, [&] { return binding.body(L); });
    }
    if (results < 0) return lua_error(L);
    return results;
}

// Keeps what the string key at 2 resolved to for the class of `box`, and the string alive.
void Remember(lua_State* L, HostBox* box, const ResolvedKey& resolved) {
    // Takes over resolved.methodRef. When the key is no string or there is no box, no cache entry
    // will own the reference, so it is released here.
    if (!box || lua_type(L, 2) != LUA_TSTRING) {
        if (resolved.methodRef != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, resolved.methodRef);
        return;
    }
    auto& context = LuaState::From(L).context();
    // Entries are keyed by the string's address. Were the string collected, another could get the
    // same address and hit the wrong entry.
    PushRef(L, context.resolvedKeyStringsRef);
    lua_pushvalue(L, 2);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    box->cls->resolved.Insert(lua_topointer(L, 2), resolved);
    context.keysResolved = true;
}

// The first read of a key on a class: methods (falling back to base classes), then property
// getters, then isDestroyed; the answer is remembered for the class.
int ResolveIndex(lua_State* L, HostBox* box) {
    // Not a raw read, so it follows the chain SetBase made. Since the whole chain of methods is
    // searched before any getter, a base class's method hides a derived class's property of the
    // same name.
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(1));
    if (!lua_isnil(L, -1)) {
        ResolvedKey resolved;
        lua_pushvalue(L, -1);
        resolved.methodRef = luaL_ref(L, LUA_REGISTRYINDEX);
        Remember(L, box, resolved);
        return 1;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(2));
    // RunBinding as the C function marks a getter made by AddProperty. Its upvalue leads to the
    // Binding, which is remembered before it runs because RunGetter may leave through lua_error.
    if (lua_tocfunction(L, -1) == &RunBinding) {
        lua_getupvalue(L, -1, 1);
        auto* binding = static_cast<Binding*>(lua_touserdata(L, -1));
        Remember(L, box, ResolvedKey{ResolvedKey::Kind::Getter, LUA_NOREF, binding});
        return RunGetter(L, *binding, box);
    }
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_call(L, 1, 1);
        return 1;
    }
    lua_pop(L, 1);
    // Tested last, so a class member named isDestroyed hides it. It answers for a destroyed object
    // too, as nothing before it demands a live one.
    if (lua_type(L, 2) == LUA_TSTRING && std::strcmp(lua_tostring(L, 2), "isDestroyed") == 0) {
        Remember(L, box, ResolvedKey{ResolvedKey::Kind::IsDestroyed, LUA_NOREF, nullptr});
        lua_pushboolean(L, box && box->IsDestroyed());
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

// Object __index (upvalues: the class's methods, its getters). A key read before on the class is
// found by the identity of its string, with no Lua table read.
int IndexObject(lua_State* L) {
    HostBox* box = ToHostBox(L, 1);
    if (box) {
        // Lua interns its strings, so equal keys share one address and no text is compared.
        if (const ResolvedKey* resolved = box->cls->resolved.Find(lua_topointer(L, 2))) {
            switch (resolved->kind) {
                case ResolvedKey::Kind::Method:
                    lua_rawgeti(L, LUA_REGISTRYINDEX, resolved->methodRef);
                    return 1;
                case ResolvedKey::Kind::Getter:
                    return RunGetter(L, *resolved->getter, box);
                case ResolvedKey::Kind::IsDestroyed:
                    lua_pushboolean(L, box->IsDestroyed());
                    return 1;
            }
        }
    }
    return ResolveIndex(L, box);
}

// Any change to a class's members or bases may change what a key of it, or of a class derived from
// it, resolves to: every class forgets its resolved keys, to be found again by the next reads.
void ForgetResolvedIndexes(LuaState& state) {
    auto& context = state.context();
    if (!context.keysResolved) return;
    context.keysResolved = false;
    lua_State* L = state.L();
    for (auto& [name, cls] : context.classesByName) {
        cls->resolved.Clear([L](const ResolvedKey& resolved) {
            if (resolved.methodRef != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, resolved.methodRef);
        });
    }
}

// Object __newindex (upvalues: the class's setters, its getters). A setter is called with the
// object and the value. Without one the assignment raises an error, worded by whether a getter
// exists, so a host object never takes on Lua fields of its own.
int NewIndexObject(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(1));
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
        return 0;
    }
    lua_pop(L, 1);
    HostBox* box = ToHostBox(L, 1);
    const char* className = box ? box->cls->name.c_str() : "?";
    // The type test comes first because lua_tostring would turn a number key into a string in
    // place, and slot 2 is read again below.
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "?";
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(2));
    if (!lua_isnil(L, -1)) return luaL_error(L, "property '%s' of '%s' is read-only", key, className);
    return luaL_error(L, "'%s' has no field '%s' to set", className, key);
}

// Class table __index: static properties, then instance methods (Class.Method(obj, ...)).
int IndexClass(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(1));
    if (lua_tocfunction(L, -1) == &RunBinding) {
        // A bound static getter runs right here, with no arguments as a call would pass none: the
        // read enters C once.
        lua_getupvalue(L, -1, 1);
        auto* binding = static_cast<Binding*>(lua_touserdata(L, -1));
        lua_settop(L, 0);
        int results = RunCaught(L, *binding, [&] { return binding->body(L); });
        if (results < 0) return lua_error(L);
        lua_settop(L, 1);  // the first result, or nil, as a call for one result gives
        return 1;
    }
    if (lua_isfunction(L, -1)) {
        lua_call(L, 0, 1);
        return 1;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(2));
    return 1;
}

// Class table __newindex (upvalues: static setters, static getters), reached only for keys the
// table does not hold itself. A setter gets the value alone, a key with just a getter is refused,
// and any other key is stored in the table, so scripts can add functions and fields to a class.
int NewIndexClass(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(1));
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 3);
        lua_call(L, 1, 0);
        return 0;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_gettable(L, lua_upvalueindex(2));
    if (!lua_isnil(L, -1)) {
        return luaL_error(L, "property '%s' is read-only", lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "?");
    }
    lua_pop(L, 1);
    // The stack is back to table, key and value, as lua_rawset takes them. A set through the
    // metatable would come back into this function.
    lua_rawset(L, 1);
    return 0;
}

int CollectHost(lua_State* L) {
    if (HostBox* box = ToHostBox(L, 1)) box->~HostBox();
    return 0;
}

// Boxes of one Object can hold different `pointer` values, each cast for its own class, so the
// Object's address is compared where there is one.
const void* IdentityOf(const HostBox* box) { return box->object ? static_cast<const void*>(box->object) : box->pointer; }

int EqualHost(lua_State* L) {
    HostBox* a = ToHostBox(L, 1);
    HostBox* b = ToHostBox(L, 2);
    lua_pushboolean(L, a && b && IdentityOf(a) == IdentityOf(b));
    return 1;
}

int HostToString(lua_State* L) {
    HostBox* box = ToHostBox(L, 1);
    if (!box) return 0;
    if (box->IsDestroyed()) {
        lua_pushfstring(L, "%s (destroyed)", box->cls->name.c_str());
    } else if (box->object) {
        std::string name = box->object->name();
        lua_pushfstring(L, "%s: %s", box->cls->name.c_str(), name.c_str());
    } else {
        lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->pointer);
    }
    return 1;
}

// Makes a miss in the derived table go on to the base table. The link is live: members added to
// the base later are found as well.
void SetChainedIndex(lua_State* L, int derivedRef, int baseRef) {
    PushRef(L, derivedRef);
    lua_newtable(L);
    PushRef(L, baseRef);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
}

// Event proxies.
EventBox* CheckEvent(lua_State* L) {
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_objlen(L, 1) == sizeof(EventBox)) {
        auto* box = static_cast<EventBox*>(lua_touserdata(L, 1));
        if (box->magic == kEventBoxMagic) {
            if (box->tracksOwner) {
                // The Lifetime can outlast the object with `alive` false, or be gone altogether;
                // both count as destroyed.
                auto life = box->life.lock();
                if (!life || !life->alive) {
                    luaL_error(L, "object of type %s has been destroyed", box->ownerClass->name.c_str());
                }
            }
            return box;
        }
    }
    luaL_error(L, "event expected (call Add and Remove with ':')");
    return nullptr;
}

int EventAdd(lua_State* L) {
    EventBox* box = CheckEvent(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    box->ops->add(box->event, L, 2);
    return 0;
}

int EventRemove(lua_State* L) {
    EventBox* box = CheckEvent(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushboolean(L, box->ops->remove(box->event, L, 2));
    return 1;
}

int EventCount(lua_State* L) {
    EventBox* box = CheckEvent(L);
    lua_pushinteger(L, box->ops->count(box->event));
    return 1;
}

int CollectEvent(lua_State* L) {
    static_cast<EventBox*>(lua_touserdata(L, 1))->~EventBox();
    return 0;
}

ClassInfo& RequireClass(LuaState& state, std::type_index type) {
    ClassInfo* found = FindClass(state, type);
    if (!found) throw ScriptError(std::string("base class not registered: ") + type.name());
    return *found;
}

}  // namespace

Binding& NewBinding(lua_State*, std::string, BindingKind, std::function<int(lua_State*)>);

// The closure carries only the Binding's address. ResolveIndex and IndexClass recognise such
// closures by RunBinding and read upvalue 1, so both must change together with this.
void PushBinding(lua_State* L, Binding& binding) {
    lua_pushlightuserdata(L, &binding);
    lua_pushcclosure(L, &RunBinding, 1);
}

// Held by unique_ptr so that growth of the list moves no Binding: closures and resolved keys keep
// bare pointers to them. Redefining a member adds a new Binding and leaves the old one valid for
// scripts that still hold its function.
Binding& NewBinding(lua_State* L, std::string name, BindingKind kind, std::function<int(lua_State*)> body) {
    auto& context = LuaState::From(L).context();
    auto binding = std::make_unique<Binding>();
    binding->name = std::move(name);
    binding->kind = kind;
    binding->body = std::move(body);
    context.bindings.push_back(std::move(binding));
    return *context.bindings.back();
}

void PushNamespace(lua_State* L, std::string_view dottedName) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    // For "VantaEngine.Object" the first dot is at 11, giving "VantaEngine" and start 12. No dot
    // follows, so dot becomes the size, 18, giving "Object"; start 19 then ends the loop with that
    // table on the stack.
    while (start <= dottedName.size()) {
        std::size_t dot = dottedName.find('.', start);
        if (dot == std::string_view::npos) dot = dottedName.size();
        std::string part(dottedName.substr(start, dot - start));
        lua_getfield(L, -1, part.c_str());
        // A part that is missing or holds something other than a table gets a new table, stored in
        // its parent before the parent leaves the stack.
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, part.c_str());
        }
        lua_remove(L, -2);
        start = dot + 1;
    }
}

ClassInfo* FindClass(LuaState& state, std::type_index type) {
    auto& classes = state.context().classesByType;
    auto it = classes.find(type);
    return it == classes.end() ? nullptr : it->second;
}

// Returns the class of that name, made on the first call. Defining the name again under another
// C++ type only adds that type as a further key to the same ClassInfo; the later call's cast
// functions are ignored.
ClassInfo& DefineClass(LuaState& state, const std::string& name, std::type_index type, void* (*fromObject)(Object*),
                       WaitObject* (*asWaitObject)(void*)) {
    auto& context = state.context();
    lua_State* L = state.L();
    StackGuard guard(L);
    auto& slot = context.classesByName[name];
    if (slot) {
        context.classesByType.emplace(type, slot.get());
        return *slot;
    }
    // On the heap because its address is kept in classesByType, in each HostBox and in the `base`
    // of derived classes.
    slot = std::make_unique<ClassInfo>();
    ClassInfo& cls = *slot;
    cls.name = name;
    cls.type = type;
    cls.fromObject = fromObject;
    cls.asWaitObject = asWaitObject;
    context.classesByType[type] = &cls;

    cls.methodsRef = NewTableRef(L);
    cls.gettersRef = NewTableRef(L);
    cls.settersRef = NewTableRef(L);
    cls.staticGettersRef = NewTableRef(L);
    cls.staticSettersRef = NewTableRef(L);

    // The closures hold the tables themselves, so members added after this are found without
    // making the metatable anew.
    lua_newtable(L);
    PushRef(L, cls.methodsRef);
    PushRef(L, cls.gettersRef);
    lua_pushcclosure(L, &IndexObject, 2);
    lua_setfield(L, -2, "__index");
    PushRef(L, cls.settersRef);
    PushRef(L, cls.gettersRef);
    lua_pushcclosure(L, &NewIndexObject, 2);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, &CollectHost);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, &EqualHost);
    lua_setfield(L, -2, "__eq");
    lua_pushcfunction(L, &HostToString);
    lua_setfield(L, -2, "__tostring");
    lua_pushstring(L, name.c_str());
    lua_setfield(L, -2, "__name");
    cls.metatableRef = luaL_ref(L, LUA_REGISTRYINDEX);

    PushNamespace(L, name);
    lua_pushstring(L, name.c_str());
    lua_setfield(L, -2, "__typename");
    lua_newtable(L);
    PushRef(L, cls.staticGettersRef);
    PushRef(L, cls.methodsRef);
    lua_pushcclosure(L, &IndexClass, 2);
    lua_setfield(L, -2, "__index");
    PushRef(L, cls.staticSettersRef);
    PushRef(L, cls.staticGettersRef);
    lua_pushcclosure(L, &NewIndexClass, 2);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    cls.tableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    return cls;
}

// Links the class to its base twice: `base` and `upcast` serve the pointer conversion in
// HostOfBox, the chained tables serve member lookup from Lua.
void SetBase(LuaState& state, ClassInfo& cls, std::type_index baseType, void* (*upcast)(void*)) {
    ForgetResolvedIndexes(state);
    ClassInfo& base = RequireClass(state, baseType);
    // DefineClass can map two C++ types to one class, so the base may be the class itself. Linking
    // it would make every walk over `base` endless.
    if (&base == &cls) return;
    cls.base = &base;
    cls.upcast = upcast;
    lua_State* L = state.L();
    StackGuard guard(L);
    SetChainedIndex(L, cls.methodsRef, base.methodsRef);
    SetChainedIndex(L, cls.gettersRef, base.gettersRef);
    SetChainedIndex(L, cls.settersRef, base.settersRef);
    SetChainedIndex(L, cls.staticGettersRef, base.staticGettersRef);
    SetChainedIndex(L, cls.staticSettersRef, base.staticSettersRef);
    // Static functions of the base (Object.Destroy, ...) are reachable through the derived table.
    PushRef(L, base.tableRef);
    PushRef(L, cls.tableRef);
    // Unlike the chained members, these functions are copied: a static added to the base after
    // this call does not reach the derived class, so the base has to be filled first.
    lua_pushnil(L);
    while (lua_next(L, -3)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) {
            lua_pushvalue(L, -2);
            // A raw read, since IndexClass would also report instance methods as present and keep
            // the static from being copied.
            lua_rawget(L, -4);
            bool present = !lua_isnil(L, -1);
            lua_pop(L, 1);
            if (!present) {
                // Turns key, value into key, key, value: lua_rawset consumes the upper pair and
                // the remaining key is what lua_next needs to go on.
                lua_pushvalue(L, -2);
                lua_insert(L, -2);
                lua_rawset(L, -4);
                continue;
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
}

// Resolved keys need not be forgotten here, because statics live in the class table, which
// instance reads do not search.
void AddStatic(LuaState& state, ClassInfo& cls, const std::string& name, std::function<int(lua_State*)> body) {
    lua_State* L = state.L();
    StackGuard guard(L);
    PushRef(L, cls.tableRef);
    PushBinding(L, NewBinding(L, cls.name + "." + name, BindingKind::Function, std::move(body)));
    lua_setfield(L, -2, name.c_str());
    lua_pop(L, 1);
}

void AddMethod(LuaState& state, ClassInfo& cls, const std::string& name, std::function<int(lua_State*)> body) {
    ForgetResolvedIndexes(state);
    lua_State* L = state.L();
    StackGuard guard(L);
    PushRef(L, cls.methodsRef);
    PushBinding(L, NewBinding(L, cls.name + "." + name, BindingKind::Method, std::move(body)));
    lua_setfield(L, -2, name.c_str());
    lua_pop(L, 1);
}

// Without a setter the property is read-only. `readSelf` is a second form of the getter that takes
// the checked box; RunGetter picks either, so both must give the same value.
void AddProperty(LuaState& state, ClassInfo& cls, const std::string& name, std::function<int(lua_State*)> getter,
                 std::function<int(lua_State*)> setter, std::function<int(lua_State*, HostBox&)> readSelf) {
    ForgetResolvedIndexes(state);
    lua_State* L = state.L();
    StackGuard guard(L);
    cls.properties.insert(name);
    PushRef(L, cls.gettersRef);
    Binding& binding = NewBinding(L, cls.name + "." + name, BindingKind::Getter, std::move(getter));
    binding.readSelf = std::move(readSelf);
    PushBinding(L, binding);
    lua_setfield(L, -2, name.c_str());
    lua_pop(L, 1);
    if (setter) {
        PushRef(L, cls.settersRef);
        PushBinding(L, NewBinding(L, cls.name + "." + name, BindingKind::Setter, std::move(setter)));
        lua_setfield(L, -2, name.c_str());
        lua_pop(L, 1);
    }
}

// The accessors are of kind Function because they have no self: the getter runs without arguments
// and the setter's value is argument 1.
void AddStaticProperty(LuaState& state, ClassInfo& cls, const std::string& name, std::function<int(lua_State*)> getter,
                       std::function<int(lua_State*)> setter) {
    lua_State* L = state.L();
    StackGuard guard(L);
    PushRef(L, cls.staticGettersRef);
    PushBinding(L, NewBinding(L, cls.name + "." + name, BindingKind::Function, std::move(getter)));
    lua_setfield(L, -2, name.c_str());
    lua_pop(L, 1);
    if (setter) {
        PushRef(L, cls.staticSettersRef);
        PushBinding(L, NewBinding(L, cls.name + "." + name, BindingKind::Function, std::move(setter)));
        lua_setfield(L, -2, name.c_str());
        lua_pop(L, 1);
    }
}

// Expects the value on top of the stack and consumes it.
void SetClassField(LuaState& state, ClassInfo& cls, const std::string& name) {
    lua_State* L = state.L();
    PushRef(L, cls.tableRef);
    lua_insert(L, -2);
    lua_setfield(L, -2, name.c_str());
    lua_pop(L, 1);
}

// Static properties are not found here, since AddStaticProperty does not record names in
// `properties`.
bool HasProperty(const ClassInfo& cls, const std::string& name) {
    for (const ClassInfo* c = &cls; c; c = c->base) {
        if (c->properties.count(name)) return true;
    }
    return false;
}

// Functions are told apart by identity: two closures made by the same code have different keys.
// The key holds no reference, so its address stands for the function only while something else
// keeps that function alive.
DelegateKey KeyOfFunction(lua_State* L, int index) {
    DelegateKey key;
    key.target = lua_topointer(L, index);
    key.method[0] = reinterpret_cast<std::uintptr_t>(&kLuaFunctionTag);
    return key;
}

void PushEventProxy(lua_State* L, int ownerIndex, void* event, const EventOps* ops) {
    // Resolved before the new userdata is pushed, which would shift what a negative index refers
    // to. Index 0 means no owner.
    HostBox* owner = ownerIndex ? ToHostBox(L, ownerIndex) : nullptr;
    void* memory = lua_newuserdata(L, sizeof(EventBox));
    auto* box = new (memory) EventBox();
    box->event = event;
    box->ops = ops;
    if (owner) {
        box->ownerClass = owner->cls;
        box->tracksOwner = owner->object != nullptr;
        box->life = owner->life;
        box->keep = owner->owned;
    }
    if (luaL_newmetatable(L, kEventMetatable)) {
        lua_newtable(L);
        lua_pushcfunction(L, &EventAdd);
        lua_setfield(L, -2, "Add");
        lua_pushcfunction(L, &EventRemove);
        lua_setfield(L, -2, "Remove");
        lua_pushcfunction(L, &EventCount);
        lua_setfield(L, -2, "Count");
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, &CollectEvent);
        lua_setfield(L, -2, "__gc");
    }
    // Set only after the box is constructed, so __gc never destroys raw memory.
    lua_setmetatable(L, -2);
}

// Returns null for anything but a host box, yet a box whose object is destroyed is returned like
// any other; callers ask IsDestroyed themselves.
HostBox* ToHostBox(lua_State* L, int index) {
    // A light userdata has a pointer too, but no length: the size check turns it away.
    void* data = lua_touserdata(L, index);
    if (!data || lua_objlen(L, index) != sizeof(HostBox)) return nullptr;
    auto* box = static_cast<HostBox*>(data);
    return box->magic == kHostBoxMagic ? box : nullptr;
}

namespace {

// Goes from the most to the least specific: the object's dynamic type, the component's type name,
// the type the caller declared, and last Object, defined on the spot if need be, so there is
// always a class.
ClassInfo* ClassForObject(LuaState& state, Object* object, std::type_index staticType) {
    if (ClassInfo* exact = FindClass(state, typeid(*object))) return exact;
    if (auto* component = dynamic_cast<Component*>(object)) {
        if (ClassInfo* registered = ComponentClass(state, component->typeName())) return registered;
    }
    if (ClassInfo* declared = FindClass(state, staticType)) return declared;
    if (ClassInfo* any = FindClass(state, typeid(Object))) return any;
    return &DefineClass(state, "VantaEngine.Object", typeid(Object), &CastFromObject<Object>, nullptr);
}

// Looks the identity up in the cache; leaves the userdata on the stack and returns true on a hit.
bool PushCached(lua_State* L, int cacheRef) {
    // Stack: key.
    PushRef(L, cacheRef);
    lua_pushvalue(L, -2);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    // A miss leaves nil where the userdata would be, so callers pop exactly one value to get back
    // to the key.
    return !lua_isnil(L, -1);
}

// Stack: key, userdata.
void StoreCached(lua_State* L, int cacheRef) {
    // With key, userdata and cache on the stack, -3 is first the key; once its copy is pushed, -3
    // is the userdata. The two equal calls thus copy the pair in order.
    PushRef(L, cacheRef);
    lua_pushvalue(L, -3);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

}  // namespace

void PushObject(lua_State* L, Object* object, std::type_index staticType) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    LuaState& state = LuaState::From(L);
    int cacheRef = state.context().identityCacheRef;
    // Objects are keyed by instance id as a number, shared hosts by address as light userdata. Lua
    // never treats the two as equal, so both can use one cache.
    lua_pushnumber(L, static_cast<lua_Number>(object->instanceId()));
    if (PushCached(L, cacheRef)) {
        HostBox* box = ToHostBox(L, -1);
        // A hit counts only for this very object while it lives. Otherwise a new box replaces the
        // entry, and scripts holding the old userdata still see a destroyed object.
        if (box && box->object == object && !box->IsDestroyed()) {
            lua_remove(L, -2);
            return;
        }
    }
    lua_pop(L, 1);
    ClassInfo* cls = ClassForObject(state, object, staticType);
    void* memory = lua_newuserdata(L, sizeof(HostBox));
    auto* box = new (memory) HostBox();
    box->cls = cls;
    box->object = object;
    box->Track(*object);
    box->pointer = cls->fromObject ? cls->fromObject(object) : object;
    PushRef(L, cls->metatableRef);
    lua_setmetatable(L, -2);
    StoreCached(L, cacheRef);
    lua_remove(L, -2);
}

// Pushes a host under shared ownership: a new box takes over `owned` and keeps its share until
// collected. On a cache hit the argument is simply dropped. Without an `object`, the type must be
// registered, or ScriptError is thrown with the stack as it was found.
void PushShared(lua_State* L, std::shared_ptr<void> owned, void* pointer, Object* object, std::type_index type) {
    LuaState& state = LuaState::From(L);
    int cacheRef = state.context().identityCacheRef;
    lua_pushlightuserdata(L, pointer);
    if (PushCached(L, cacheRef) && ToHostBox(L, -1)) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    ClassInfo* cls = object ? ClassForObject(state, object, type) : FindClass(state, type);
    if (!cls) {
        lua_pop(L, 1);
        throw ScriptError(std::string("no Lua class registered for ") + type.name());
    }
    void* memory = lua_newuserdata(L, sizeof(HostBox));
    auto* box = new (memory) HostBox();
    box->cls = cls;
    box->owned = std::move(owned);
    box->object = object;
    if (object) box->Track(*object);
    box->pointer = object && cls->fromObject ? cls->fromObject(object) : pointer;
    PushRef(L, cls->metatableRef);
    lua_setmetatable(L, -2);
    StoreCached(L, cacheRef);
    lua_remove(L, -2);
}

const std::string& ClassNameOf(lua_State* L, std::type_index type) {
    static const std::string unknown = "host object";
    ClassInfo* cls = FindClass(LuaState::From(L), type);
    return cls ? cls->name : unknown;
}

// Gives null for nil or an absent argument only when allowNil is set; a value of the wrong type is
// an error even then.
void* ToHost(lua_State* L, int index, std::type_index type, void* (*fromObject)(Object*), bool allowNil) {
    HostBox* box = ToHostBox(L, index);
    if (!box) {
        if (allowNil && lua_isnoneornil(L, index)) return nullptr;
        ThrowTypeError(L, index, ClassNameOf(L, type));
    }
    return HostOfBox(L, *box, index, type, fromObject);
}

// Tries the stored pointer first, then the cast from Object, which can also reach a type not
// linked as a base, and last the base links. The liveness check precedes all three, so no pointer
// to a destroyed object is cast or handed out.
void* HostOfBox(lua_State* L, HostBox& boxed, int index, std::type_index type, void* (*fromObject)(Object*)) {
    HostBox* box = &boxed;
    if (box->IsDestroyed()) throw ScriptError("object of type " + box->cls->name + " has been destroyed");
    // The pointer kept in the box was made by this very cast when the object was pushed.
    if (box->cls->fromObject == fromObject && box->cls->type == type) return box->pointer;
    if (box->object && fromObject) {
        if (void* cast = fromObject(box->object)) return cast;
    }
    void* pointer = box->pointer;
    // If Derived has base Middle and Middle has base Root, a request for Root applies Derived's
    // upcast and then Middle's, as each may change the address. A class without an upcast ends the
    // walk, since the pointer cannot be converted further.
    for (const ClassInfo* cls = box->cls; cls; cls = cls->base) {
        if (cls->type == type) return pointer;
        if (!cls->upcast) break;
        pointer = cls->upcast(pointer);
    }
    ThrowTypeError(L, index, ClassNameOf(L, type));
}

}  // namespace detail

// Only nil, an absent argument and a destroyed host count: false, 0 and ordinary tables give
// false.
bool IsNullOrDestroyed(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return true;
    detail::HostBox* box = detail::ToHostBox(L, index);
    return box && box->IsDestroyed();
}

}  // namespace vanta::script

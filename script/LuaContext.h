#pragma once
// Private to the binding layer: what one LuaState keeps beside the Lua heap.
#include <lua.hpp>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/scene/Object.h"
#include "script/LuaState.h"

namespace vanta::script::detail {

struct Binding;
struct HostBox;

// What a key read on an instance of a class resolved to, kept so the next read of that key finds
// it at once: a method (held by a registry reference), a property getter, or the liveness flag.
struct ResolvedKey {
    enum class Kind : std::uint8_t { Method, Getter, IsDestroyed };
    Kind kind = Kind::Method;
    int methodRef = LUA_NOREF;
    Binding* getter = nullptr;
};

// Resolved keys by the identity of the key's Lua string (interned, so one text is one object).
// Only strings kept alive by the state are entered, so no other object can come to have the
// address of one. Open addressing: a read is a hash of the address and a compare or two.
class ResolvedKeys {
public:
    const ResolvedKey* Find(const void* key) const {
        if (!key || slots_.empty()) return nullptr;
        for (std::size_t i = SlotOf(key);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[i];
            if (slot.key == key) return &slot.resolved;
            if (!slot.key) return nullptr;
        }
    }
    void Insert(const void* key, const ResolvedKey& resolved);
    // Calls `each` with every entry, then forgets them all.
    template <typename F>
    void Clear(F&& each) {
        for (const Slot& slot : slots_) {
            if (slot.key) each(slot.resolved);
        }
        slots_.clear();
        count_ = 0;
    }

private:
    struct Slot {
        const void* key = nullptr;
        ResolvedKey resolved;
    };
    std::size_t SlotOf(const void* key) const {
        const auto address = reinterpret_cast<std::uintptr_t>(key);
        return ((address >> 4) * 0x9E3779B97F4A7C15ull >> 32) & (slots_.size() - 1);
    }

    std::vector<Slot> slots_;  // a power of two long, at most half full
    std::size_t count_ = 0;
};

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
    // What instances' __index resolved keys to; emptied whenever any class changes.
    mutable ResolvedKeys resolved;
    std::set<std::string> properties;
};

enum class BindingKind { Function, Method, Setter, Getter };

// One C++ function reachable from Lua; the closure's upvalue points here.
struct Binding {
    std::string name;  // as Lua knows it: "VantaEngine.SceneObject.SetActive"
    BindingKind kind = BindingKind::Function;
    std::function<int(lua_State*)> body;
    // Getters of a typed member: the same as body, handed the object's box __index has checked.
    std::function<int(lua_State*, HostBox&)> readSelf;
};

// The Lua strings of names the host looks up at every event ("OnCollisionEnter", a script's table
// name), each made once per state and held in the registry: an event pushes its key with one array
// read instead of hashing its text into a Lua string again. A name is found first by the address
// of its text (event names are literals, table names live in their component), then by content.
struct InternedName {
    int ref = LUA_NOREF;
    bool plain = true;  // holds no '.' or ':', so it names one field rather than a path
};

// Equal texts of the same length, without a library call: names are a few words long.
inline bool SameText(const char* a, const char* b, std::size_t size) {
    auto word = [](const char* p) {
        std::uint64_t value;
        std::memcpy(&value, p, sizeof value);
        return value;
    };
    auto half = [](const char* p) {
        std::uint32_t value;
        std::memcpy(&value, p, sizeof value);
        return value;
    };
    if (size >= 8) {
        for (std::size_t i = 0; i + 8 < size; i += 8) {
            if (word(a + i) != word(b + i)) return false;
        }
        return word(a + size - 8) == word(b + size - 8);
    }
    if (size >= 4) return half(a) == half(b) && half(a + size - 4) == half(b + size - 4);
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

class InternedNames {
public:
    // The name, interned on first use; nullptr once the table is full (push the text instead).
    const InternedName* Find(lua_State* L, std::string_view name) {
        const Recent& recent = recent_[SlotOf(name)];
        if (recent.data == name.data() && recent.entry && recent.entry->first.size() == name.size() &&
            SameText(recent.entry->first.data(), name.data(), name.size())) {
            return &recent.entry->second;
        }
        return FindSlow(L, name);
    }
    // Forgets every name (the state is closing; its registry goes with it).
    void Clear() {
        recent_ = {};
        names_.clear();
    }

private:
    using Entry = std::pair<const std::string, InternedName>;
    struct Recent {
        const char* data = nullptr;  // the text last found here, compared again in case it was reused
        const Entry* entry = nullptr;
    };
    static constexpr std::size_t kRecentSlots = 64;
    // Scripts may pass any text to CallLuaFun; past this many names the rest are not kept.
    static constexpr std::size_t kMostNames = 1024;

    static std::size_t SlotOf(std::string_view name) {
        const auto address = reinterpret_cast<std::uintptr_t>(name.data());
        return (address ^ (address >> 6) ^ name.size()) % kRecentSlots;
    }
    const InternedName* FindSlow(lua_State* L, std::string_view name);

    std::array<Recent, kRecentSlots> recent_{};
    std::map<std::string, InternedName, std::less<>> names_;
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
    // The message handler of every protected call (it keeps the traceback), made once.
    int tracebackRef = LUA_NOREF;
    InternedNames names;
    // Some class holds resolved keys (see ForgetResolvedIndexes in LuaClass.cpp), and the table
    // that keeps their strings alive.
    bool keysResolved = false;
    int resolvedKeyStringsRef = LUA_NOREF;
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

/*
 * Opens a Lua state, keeps the records the bindings share beside it, and tears both down in a
 * fixed order. The constructor leaves the LuaState's own address in the registry, which is how
 * From gets back to it from a bare lua_State. Scripts come in through one reader, whether a Lua
 * require or a C++ DoFile asks for them. Dropped references wait in the shared token until
 * ReleasePending unrefs them. Close nulls both the token's pointer and L_, and later calls test L_
 * before they touch Lua.
 */
#include "script/LuaState.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "script/LuaCall.h"
#include "script/LuaContext.h"

extern "C" int luaopen_cjson(lua_State* L);
extern "C" int luaopen_cjson_safe(lua_State* L);

namespace vanta::script {

namespace {

// Only the address matters: it is a registry key that no string or luaL_ref number can collide
// with.
char kStateKey;

// package.loaders entry: asks the script reader for the module name.
void InstallSearcher(LuaState& state) {
    lua_State* L = state.L();
    StackGuard guard(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    if (!lua_istable(L, -1)) {
        // Drops both the loaders value and package, since the guard also checks this early exit.
        lua_pop(L, 2);
        return;
    }
    LuaState* owner = &state;
    auto& binding = detail::NewBinding(L, "require", detail::BindingKind::Function, [owner](lua_State* L) -> int {
        std::string name = lua_tostring(L, 1) ? lua_tostring(L, 1) : "";
        // Looked up on each require, so a reader set or replaced after construction takes effect
        // at once.
        auto& reader = owner->scriptReader();
        std::optional<std::string> bytes = reader ? reader(name) : std::nullopt;
        // Only nullopt means "not found"; an empty script still loads, as an empty chunk. The
        // returned string tells require to try the next searcher, and it joins the error message
        // if they all fail.
        if (!bytes) {
            std::string note = "\n\tno script '" + name + "' in the script loader";
            lua_pushlstring(L, note.data(), note.size());
            return 1;
        }
        // The leading "@" makes Lua treat the rest as a file name in messages and tracebacks.
        std::string chunkName = "@" + name;
        if (luaL_loadbuffer(L, bytes->data(), bytes->size(), chunkName.c_str()) != 0) {
            throw ScriptError(lua_tostring(L, -1));
        }
        return 1;
    });
    // Shift the searchers after preload one place up and put ours second.
    int count = static_cast<int>(lua_objlen(L, -1));
    // Runs from the top down so no entry is overwritten before it has moved. With 4 searchers, 4
    // goes to 5, 3 to 4 and 2 to 3, which frees slot 2.
    for (int i = count; i >= 2; --i) {
        lua_rawgeti(L, -1, i);
        lua_rawseti(L, -2, i + 1);
    }
    detail::PushBinding(L, binding);
    lua_rawseti(L, -2, 2);
    lua_pop(L, 2);
}

}  // namespace

namespace detail {

// Interns a name on first sight and anchors its Lua string in the registry. Once kMostNames are
// held, an unknown name gives nullptr, so callers need a path that works without an interned
// entry.
const InternedName* InternedNames::FindSlow(lua_State* L, std::string_view name) {
    auto found = names_.find(name);
    if (found == names_.end()) {
        if (names_.size() >= kMostNames) return nullptr;
        InternedName interned;
        lua_pushlstring(L, name.data(), name.size());
        interned.ref = luaL_ref(L, LUA_REGISTRYINDEX);
        interned.plain = name.find_first_of(".:") == std::string_view::npos;
        found = names_.emplace(std::string(name), interned).first;
    }
    // Keeps the caller's data pointer, not a copy of the text.
    recent_[SlotOf(name)] = Recent{name.data(), &*found};
    return &found->second;
}

// Open addressing with linear probing, where a null key marks a free slot and so can't be stored.
// The table doubles before it gets more than half full: the first insert allocates 16 slots, the
// ninth makes 9 * 2 > 16 and grows it to 32. Inserting a known key replaces its value.
void ResolvedKeys::Insert(const void* key, const ResolvedKey& resolved) {
    if (!key) return;
    if ((count_ + 1) * 2 > slots_.size()) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(16, old.size() * 2), Slot{});
        count_ = 0;
        for (const Slot& slot : old) {
            if (slot.key) Insert(slot.key, slot.resolved);
        }
    }
    // The mask wraps the index only because the size is a power of two, and the free half
    // guarantees that the probe ends.
    for (std::size_t i = SlotOf(key);; i = (i + 1) & (slots_.size() - 1)) {
        Slot& slot = slots_[i];
        if (slot.key == key) {
            slot.resolved = resolved;
            return;
        }
        if (!slot.key) {
            slot = Slot{key, resolved};
            ++count_;
            return;
        }
    }
}

}  // namespace detail

LuaState::LuaState() {
    L_ = luaL_newstate();
    if (!L_) throw std::runtime_error("cannot create a Lua state");
    token_ = std::make_shared<detail::StateToken>();
    token_->L = L_;
    token_->owner = this;
    context_ = std::make_unique<detail::StateContext>(*this);
    luaL_openlibs(L_);

    lua_pushlightuserdata(L_, &kStateKey);
    lua_pushlightuserdata(L_, this);
    lua_rawset(L_, LUA_REGISTRYINDEX);

    // Identity cache: the same host object pushes as the same userdata while Lua holds it.
    lua_newtable(L_);
    // Weak values keep the cache itself from holding a userdata alive.
    lua_newtable(L_);
    lua_pushstring(L_, "v");
    lua_setfield(L_, -2, "__mode");
    lua_setmetatable(L_, -2);
    context_->identityCacheRef = luaL_ref(L_, LUA_REGISTRYINDEX);
    lua_newtable(L_);
    context_->resolvedKeyStringsRef = luaL_ref(L_, LUA_REGISTRYINDEX);

    detail::MakeTracebackHandler(*this);
    // Has to follow luaL_openlibs, which creates package.loaders.
    InstallSearcher(*this);
}

LuaState::~LuaState() { Close(); }

void LuaState::Close() {
    if (!L_) return;
    // Waiting routines are stopped while the Lua state is still open.
    for (auto& [thread, routine] : context_->waitingThreads) routine.Stop();
    context_->waitingThreads.clear();
    // Dead before the collector runs finalizers, so nothing finalized touches the closing state.
    token_->L = nullptr;
    token_->pendingRelease.clear();
    lua_State* closing = L_;
    // Cleared before lua_close, so a finalizer that asks sees a closed state and a nested Close
    // returns at once.
    L_ = nullptr;
    lua_close(closing);
    // Dropped only after lua_close, because the finalizers it runs may still call into bindings.
    context_->bindings.clear();
    context_->names.Clear();
    context_->keysResolved = false;
    context_->resolvedKeyStringsRef = LUA_NOREF;
    context_->tracebackRef = LUA_NOREF;
    context_->classesByName.clear();
    context_->classesByType.clear();
}

// The registry is shared by all coroutines of a state, so any of their threads works here. The
// lookup leaves the stack as it was.
LuaState& LuaState::From(lua_State* L) {
    lua_pushlightuserdata(L, &kStateKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* state = static_cast<LuaState*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    assert(state && "lua_State not created by LuaState");
    return *state;
}

void LuaState::OpenCJson() {
    if (!L_) return;
    StackGuard guard(L_);
    // This registry table is package.loaded, so require returns these modules without running a
    // searcher.
    lua_getfield(L_, LUA_REGISTRYINDEX, "_LOADED");
    const std::pair<const char*, lua_CFunction> modules[] = {{"cjson", &luaopen_cjson},
                                                             {"cjson.safe", &luaopen_cjson_safe}};
    for (auto& [name, opener] : modules) {
        lua_pushcfunction(L_, opener);
        // A module that fails to open is logged and skipped, and the other is still tried.
        if (lua_pcall(L_, 0, 1, 0) != 0) {
            Log::Error(std::string("cannot open ") + name + ": " + lua_tostring(L_, -1));
            lua_pop(L_, 1);
            continue;
        }
        lua_setfield(L_, -2, name);
    }
    lua_pop(L_, 1);
}

void LuaState::ReleasePending() {
    if (!L_) return;
    // Unref may run finalizers that drop more references; loop until none are left.
    while (!token_->pendingRelease.empty()) {
        std::vector<int> refs;
        // Swapping first lets finalizers append to the token's list without disturbing the loop
        // over this batch.
        refs.swap(token_->pendingRelease);
        for (int ref : refs) luaL_unref(L_, LUA_REGISTRYINDEX, ref);
    }
}

std::size_t LuaState::PendingReleaseCount() const { return token_->pendingRelease.size(); }

int LuaState::RegistryRefCount() const {
    if (!L_) return 0;
    StackGuard guard(L_);
    int count = 0;
    lua_pushnil(L_);
    // lua_next needs the previous key left on the stack, so the loop pops just the value.
    while (lua_next(L_, LUA_REGISTRYINDEX)) {
        // Free slots of luaL_ref hold numbers (the free list); live ones hold the referenced value.
        if (lua_type(L_, -2) == LUA_TNUMBER && lua_tonumber(L_, -2) >= 1 && lua_type(L_, -1) != LUA_TNUMBER) ++count;
        lua_pop(L_, 1);
    }
    return count;
}

void LuaState::SetScriptReader(ScriptReader reader) { context_->reader = std::move(reader); }

const ScriptReader& LuaState::scriptReader() const { return context_->reader; }

void LuaState::CacheValueTypes() {
    if (!L_) return;
    StackGuard guard(L_);
    for (const char* name : {"Vector2", "Vector3", "Vector4", "Quaternion", "Color", "Rect"}) {
        // Builds the registry key, such as "vanta.vt.Vector3", and leaves it below the value for
        // the rawset.
        lua_pushstring(L_, "vanta.vt.");
        lua_pushstring(L_, name);
        lua_concat(L_, 2);
        lua_getglobal(L_, "VantaEngine");
        if (lua_istable(L_, -1)) {
            lua_getfield(L_, -1, name);
            lua_remove(L_, -2);
        }
        if (!lua_istable(L_, -1)) {
            lua_pop(L_, 1);
            // Storing nil erases an entry from an earlier call, so a class that has gone from the
            // globals doesn't linger.
            lua_pushnil(L_);
        }
        lua_rawset(L_, LUA_REGISTRYINDEX);
    }
}

void LuaState::CollectGarbage() {
    if (L_) lua_gc(L_, LUA_GCCOLLECT, 0);
}

// Load errors are logged and returned in the result, not thrown.
CallResult DoString(LuaState& state, std::string_view code, const std::string& chunkName) {
    if (!state.IsOpen()) return CallResult{false, true, "Lua state is closed", {}, {}};
    lua_State* L = state.L();
    StackGuard guard(L);
    if (luaL_loadbuffer(L, code.data(), code.size(), chunkName.c_str()) != 0) {
        CallResult result;
        result.error = lua_tostring(L, -1);
        lua_pop(L, 1);
        Log::Exception(result.error, {});
        return result;
    }
    // The guard relies on CallPushed taking the loaded chunk off the stack.
    return detail::CallPushed(L, 0);
}

CallResult DoFile(LuaState& state, const std::string& name) {
    auto& reader = state.scriptReader();
    std::optional<std::string> bytes = reader ? reader(name) : std::nullopt;
    if (!bytes) {
        CallResult result;
        result.error = "cannot find script '" + name + "'";
        Log::Exception(result.error, {});
        return result;
    }
    // Same "@" prefix as the require searcher, so a script has one chunk name however it was
    // loaded.
    return DoString(state, *bytes, "@" + name);
}

}  // namespace vanta::script

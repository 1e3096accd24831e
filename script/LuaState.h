#pragma once
// The one Lua state of the app, and the bookkeeping every binding shares.
//
// A LuaState opens the standard libraries (the LuaJIT `jit` table included) and owns everything the
// binding layer keeps per state: registered classes, the identity cache of host objects, pending
// reference releases. Objects that outlive the state (LuaRef, callbacks handed to C++) hold a
// token that reads as closed once the state is gone, so they turn into no-ops instead of touching
// freed memory.
//
// Every C function of the binding layer keeps the Lua stack balanced; StackGuard checks that in
// debug builds.
#include <lua.hpp>

#include <cassert>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vanta::script {

class LuaState;

namespace detail {
class StateContext;

// Shared with every reference into the state; `L` is null once the state is closed.
struct StateToken {
    lua_State* L = nullptr;
    LuaState* owner = nullptr;  // meaningful only while L is set
    std::vector<int> pendingRelease;
};
}  // namespace detail

// Checks in debug builds that a scope leaves the stack as it found it, plus `expectedGrowth`.
class StackGuard {
public:
    explicit StackGuard(lua_State* L, int expectedGrowth = 0) : L_(L), top_(lua_gettop(L) + expectedGrowth) {}
    ~StackGuard() { assert(lua_gettop(L_) == top_ && "Lua stack unbalanced"); }
    StackGuard(const StackGuard&) = delete;
    StackGuard& operator=(const StackGuard&) = delete;

private:
    lua_State* L_;
    int top_;
};

// Names a state without owning it: reads as the state while it is open and as nullptr once it has
// closed, for good (a state is never reopened). One shared token, so asking costs two loads.
class LuaStateHandle {
public:
    LuaStateHandle() = default;
    explicit LuaStateHandle(std::shared_ptr<detail::StateToken> token) : token_(std::move(token)) {}
    LuaState* get() const { return token_ && token_->L ? token_->owner : nullptr; }

private:
    std::shared_ptr<detail::StateToken> token_;
};

// Reads a script's bytes by name ("Comm/Main.lua", "UI/Panel/Login"); nullopt when there is none.
using ScriptReader = std::function<std::optional<std::string>(const std::string& name)>;

class LuaState {
public:
    LuaState();
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    lua_State* L() const { return L_; }
    bool IsOpen() const { return L_ != nullptr; }
    // Closes the state early; references and callbacks into it become dead. Safe to call twice.
    void Close();

    // Registers lua-cjson so that require("cjson") and require("cjson.safe") find it.
    void OpenCJson();

    // Releases the references dropped since the last call. The Lua host calls this after each frame,
    // so a reference dropped inside a Lua call never unrefs under that call's feet.
    void ReleasePending();
    std::size_t PendingReleaseCount() const;
    // Live references in the registry (what a leak test counts).
    int RegistryRefCount() const;

    // Script loading by name: Lua's require asks the reader right after package.preload, and
    // DoFile (LuaCall.h) runs a script through it.
    void SetScriptReader(ScriptReader reader);
    const ScriptReader& scriptReader() const;

    // Reads the value-type classes (VantaEngine.Vector3 and friends) from the globals again, so
    // vectors pushed from C++ get the metatables the content's base library defines.
    void CacheValueTypes();

    void CollectGarbage();

    // The state behind any thread of it.
    static LuaState& From(lua_State* L);
    detail::StateContext& context() const { return *context_; }
    const std::shared_ptr<detail::StateToken>& token() const { return token_; }
    LuaStateHandle handle() const { return LuaStateHandle(token_); }

private:
    lua_State* L_ = nullptr;
    std::shared_ptr<detail::StateToken> token_;
    std::unique_ptr<detail::StateContext> context_;
};

}  // namespace vanta::script

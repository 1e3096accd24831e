#pragma once
// A reference from C++ to a Lua value (a function, table, thread or userdata) kept in the registry.
//
// Move-only. Dropping a reference does not unref at once: the slot joins the state's pending list
// and LuaState::ReleasePending() frees it after the frame. Once the state is closed the reference is
// dead: Push() pushes nothing and returns false, and calls through it do nothing.
#include <lua.hpp>

#include <memory>

#include "script/LuaState.h"

namespace vanta::script {

class LuaRef {
public:
    LuaRef() = default;
    // References the value at `index` (nil gives an empty reference).
    static LuaRef FromStack(lua_State* L, int index);
    // References the value at the top of the stack and pops it.
    static LuaRef Pop(lua_State* L);

    LuaRef(LuaRef&& other) noexcept;
    LuaRef& operator=(LuaRef&& other) noexcept;
    LuaRef(const LuaRef&) = delete;
    LuaRef& operator=(const LuaRef&) = delete;
    ~LuaRef();

    // Another reference to the same value.
    LuaRef Clone() const;

    bool IsAlive() const { return ref_ != LUA_NOREF && token_ && token_->L; }
    explicit operator bool() const { return IsAlive(); }
    // The main state this references into; nullptr when dead.
    lua_State* state() const { return IsAlive() ? token_->L : nullptr; }
    // The LuaState this references into; nullptr when dead.
    LuaState* owner() const { return IsAlive() ? token_->owner : nullptr; }
    // Pushes the value onto L (the main state or one of its threads); false (nothing pushed) when dead.
    bool Push(lua_State* L) const {
        if (!IsAlive()) return false;
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
        return true;
    }
    bool Push() const { return IsAlive() && Push(token_->L); }
    // The value's Lua type, kept from when the reference was made (a referenced value never
    // changes); LUA_TNONE when dead.
    int type() const { return IsAlive() ? type_ : LUA_TNONE; }
    bool IsFunction() const { return type() == LUA_TFUNCTION; }
    bool IsTable() const { return type() == LUA_TTABLE; }

    // Drops the reference now (the slot is freed at the next ReleasePending).
    void Reset();

private:
    std::shared_ptr<detail::StateToken> token_;
    int ref_ = LUA_NOREF;
    int type_ = LUA_TNONE;
};

}  // namespace vanta::script

/*
 * Ties a registry slot to a token shared with its state, so that a reference can tell whether the
 * state is still open before touching it.
 */
#include "script/LuaRef.h"

#include "script/LuaContext.h"

namespace vanta::script {

LuaRef LuaRef::FromStack(lua_State* L, int index) {
    LuaRef out;
    if (lua_isnoneornil(L, index)) return out;
    lua_pushvalue(L, index);
    return Pop(L);
}

LuaRef LuaRef::Pop(lua_State* L) {
    LuaRef out;
    // Nil is kept away from luaL_ref, which would answer LUA_REFNIL, a value IsAlive would take
    // for a live reference.
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return out;
    }
    out.token_ = LuaState::From(L).token();
    out.type_ = lua_type(L, -1);
    out.ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
    return out;
}

LuaRef::LuaRef(LuaRef&& other) noexcept : token_(std::move(other.token_)), ref_(other.ref_), type_(other.type_) {
    other.ref_ = LUA_NOREF;
}

LuaRef& LuaRef::operator=(LuaRef&& other) noexcept {
    if (this != &other) {
        Reset();
        token_ = std::move(other.token_);
        ref_ = other.ref_;
        type_ = other.type_;
        other.ref_ = LUA_NOREF;
    }
    return *this;
}

LuaRef::~LuaRef() { Reset(); }

void LuaRef::Reset() {
    // With the state closed there is no registry left to free the slot in, so it is simply
    // forgotten.
    if (ref_ != LUA_NOREF && token_ && token_->L) token_->pendingRelease.push_back(ref_);
    ref_ = LUA_NOREF;
    token_.reset();
}

LuaRef LuaRef::Clone() const {
    if (!IsAlive()) return {};
    Push(token_->L);
    return Pop(token_->L);
}

}  // namespace vanta::script

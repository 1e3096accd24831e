/*
 * Binds the object pool for scripts: Init and Get take the prefab, and BackToPool returns an
 * object with or without a name. Instance can also be assigned from Lua, which replaces the pool
 * seen by native code too.
 */
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "runtime/lua/bindings/Wraps.h"
#include "runtime/pool/PoolManager.h"
#include "script/LuaClass.h"

namespace LuaFramework::wrap {

using namespace vanta::script;

void wrap_PoolManager(LuaState& state) {
    ClassBuilder<PoolManager>(state, "PoolManager")
        .Base<vanta::Behaviour>()
        .StaticProperty(
            "Instance", []() -> PoolManager* { return PoolManager::Instance.get(); },
            [](PoolManager* pool) { PoolManager::Instance = pool; })
        .Method("Init", [](PoolManager& self, vanta::SceneObject& prefab, int size) { self.Init(prefab, size); })
        .Method("Get", [](PoolManager& self, vanta::SceneObject& prefab) { return self.Get(prefab); })
        .Method("BackToPool", [](lua_State* L) {
            auto& self = Stack<PoolManager>::Get(L, 1);
            // lua_type is used because lua_isstring also accepts numbers. A string at index 2
            // moves the transform to index 3.
            if (lua_type(L, 2) == LUA_TSTRING) self.BackToPool(Stack<std::string>::Get(L, 2), Stack<vanta::Transform*>::Get(L, 3));
            else self.BackToPool(Stack<vanta::Transform*>::Get(L, 2));
            return 0;
        })
        .Method("ClearList", &PoolManager::ClearList);
}

}  // namespace LuaFramework::wrap

/*
 * Lets scripts find and add components by type name, and binds the members that components share.
 * A type argument is first reduced to a string, then matched against the component registry with
 * or without the VantaEngine prefix, and only then used on the scene object. The lookup functions
 * sit outside the anonymous namespace, so other bindings can use the same rules.
 */
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneObject.h"
#include "script/wrap/Wraps.h"

namespace vanta::script::wrap {

// Accepts either a class table carrying __typename or a plain string, so a script can pass the
// class itself or its name.
std::string ComponentTypeArg(lua_State* L, int index) {
    if (lua_istable(L, index)) {
        lua_getfield(L, index, "__typename");
        if (lua_isstring(L, -1)) {
            // Copied before the pop, because Lua may free the characters once the value leaves the
            // stack.
            std::string name = lua_tostring(L, -1);
            lua_pop(L, 1);
            return name;
        }
        // Drops the unusable field so the stack is level again before the error path.
        lua_pop(L, 1);
    }
    // Tests the exact type, since lua_isstring would also accept numbers. A table without a usable
    // __typename ends here too.
    if (lua_type(L, index) != LUA_TSTRING) ThrowTypeError(L, index, "type name");
    return lua_tostring(L, index);
}

namespace {
// The exact name wins over the prefixed one: "Camera" becomes "VantaEngine.Camera" only if no
// plain "Camera" is registered. An unknown name comes back unchanged for the caller to deal with.
std::string RegisteredName(const std::string& typeName) {
    auto& registry = ComponentRegistry::Instance();
    if (registry.Find(typeName)) return typeName;
    if (registry.Find("VantaEngine." + typeName)) return "VantaEngine." + typeName;
    return typeName;
}
}  // namespace

Component* GetComponentByName(const SceneObject& object, const std::string& typeName) {
    std::string name = RegisteredName(typeName);
    // The transform has its own accessor, so this request skips the component search.
    if (name == "VantaEngine.Transform") return &object.transform();
    return object.GetComponent(name);
}

Component* AddComponentByName(SceneObject& object, const std::string& typeName) {
    std::string name = RegisteredName(typeName);
    // Reports the name as the script wrote it, not the resolved one.
    if (!ComponentRegistry::Instance().Find(name)) throw ScriptError("unknown component type '" + typeName + "'");
    return object.AddComponent(name);
}

void wrap_Component(LuaState& state) {
    ClassBuilder<Component>(state, "VantaEngine.Component")
        .Base<Object>()
        .Property("gameObject", [](Component& self) -> SceneObject& { return self.gameObject(); })
        .Property("transform", [](Component& self) -> Transform& { return self.transform(); })
        .Property("tag", [](Component& self) { return self.tag(); })
        // Only behaviours can be switched; other components read as always enabled.
        .Property(
            "enabled",
            [](Component& self) {
                auto* behaviour = dynamic_cast<Behaviour*>(&self);
                return behaviour ? behaviour->enabled() : true;
            },
            [](Component& self, bool enabled) {
                auto* behaviour = dynamic_cast<Behaviour*>(&self);
                if (!behaviour) throw ScriptError("'" + self.typeName() + "' cannot be enabled or disabled");
                behaviour->setEnabled(enabled);
            })
        .Method("CompareTag", [](Component& self, const std::string& tag) { return self.CompareTag(tag); })
        .Method("GetComponent", [](lua_State* L) {
            Component& self = Stack<Component>::Get(L, 1);
            Stack<Component*>::Push(L, GetComponentByName(self.gameObject(), ComponentTypeArg(L, 2)));
            return 1;
        });

    ClassBuilder<Behaviour>(state, "VantaEngine.Behaviour")
        .Base<Component>()
        .Property("isActiveAndEnabled", &Behaviour::isActiveAndEnabled);
}

}  // namespace vanta::script::wrap

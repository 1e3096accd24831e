/*
 * Registers the scene object class for Lua, with Object as its base. Plain properties and methods
 * bind straight to members, and lambdas step in where a default, a reference result or a type
 * argument needs handling. Component calls work on the raw Lua stack because their second argument
 * names the component type at run time.
 */
#include "engine/scene/SceneObject.h"
#include "script/wrap/Wraps.h"

namespace vanta::script::wrap {

void wrap_SceneObject(LuaState& state) {
    // The written return type keeps this a reference; plain deduction would return a SceneObject
    // by value. A missing name becomes "GameObject", but an empty string is passed on as given.
    auto create = [](std::optional<std::string> name) -> SceneObject& {
        return SceneObject::Create(name.value_or("GameObject"));
    };
    ClassBuilder<SceneObject>(state, "VantaEngine.SceneObject")
        .Base<Object>()
        .Static("Create", create)
        .Static("New", create)
        .Static("Find", [](const std::string& name) { return SceneObject::Find(name); })
        .Static("FindWithTag", [](const std::string& tag) { return SceneObject::FindWithTag(tag); })
        .Property("name", [](SceneObject& self) { return self.name(); }, &SceneObject::setName)
        .Property("tag", &SceneObject::tag, [](SceneObject& self, std::string tag) { self.setTag(std::move(tag)); })
        .Property("layer", &SceneObject::layer, &SceneObject::setLayer)
        .Property("activeSelf", &SceneObject::activeSelf)
        .Property("activeInHierarchy", &SceneObject::activeInHierarchy)
        .Property("transform", [](SceneObject& self) -> Transform& { return self.transform(); })
        .Method("SetActive", &SceneObject::SetActive)
        .Method("CompareTag", &SceneObject::CompareTag)
        .Method("GetComponent",
                [](lua_State* L) {
                    SceneObject& self = Stack<SceneObject>::Get(L, 1);
                    // Index 1 is the object and index 2 the component type, as in
                    // object:GetComponent(type).
                    Stack<Component*>::Push(L, GetComponentByName(self, ComponentTypeArg(L, 2)));
                    return 1;
                })
        .Method("AddComponent", [](lua_State* L) {
            SceneObject& self = Stack<SceneObject>::Get(L, 1);
            Stack<Component*>::Push(L, AddComponentByName(self, ComponentTypeArg(L, 2)));
            return 1;
        });
}

}  // namespace vanta::script::wrap

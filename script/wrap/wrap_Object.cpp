/*
 * Binds what all engine objects share: identity, destruction and copying, plus a null test for
 * scripts. Copying goes through InstantiateAny, which sorts out what kind of object it was given.
 */
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneObject.h"
#include "script/wrap/Wraps.h"

namespace vanta::script::wrap {

namespace {
// Instantiate of a component copies its object and answers the copy's component at the same place.
Object* InstantiateAny(Object& original, Transform* parent) {
    if (auto* object = dynamic_cast<SceneObject*>(&original)) return &Instantiate(*object, parent);
    if (auto* component = dynamic_cast<Component*>(&original)) {
        SceneObject& source = component->gameObject();
        SceneObject& copy = Instantiate(source, parent);
        auto& originals = source.components();
        // Pairs components by position: if the original is at index 2, the answer is the copy's
        // component at index 2. Checking both sizes keeps the index valid should the copy hold
        // fewer.
        for (std::size_t i = 0; i < originals.size() && i < copy.components().size(); ++i) {
            if (originals[i].get() == component) return copy.components()[i].get();
        }
        // With no counterpart at that position, the caller gets the copied scene object instead.
        return &copy;
    }
    throw ScriptError("VantaEngine.Object.Instantiate: only scene objects and components can be copied");
}
}  // namespace

void wrap_Object(LuaState& state) {
    ClassBuilder<Object>(state, "VantaEngine.Object")
        .Property("name", [](Object& self) { return self.name(); })
        .Method("GetInstanceID", [](Object& self) { return static_cast<double>(self.instanceId()); })
        .Static("Destroy", [](Object* object, std::optional<float> delay) {
            // A null object is ignored, and an omitted delay counts as 0.
            if (object) Destroy(object, delay.value_or(0.0f));
        })
        .Static("DestroyImmediate", [](Object* object) {
            if (object) DestroyImmediate(object);
        })
        .Static("DontDestroyOnLoad", [](Object* object) {
            if (object) DontDestroyOnLoad(object);
        })
        .Static("Instantiate", [](Object& original, Transform* parent) { return InstantiateAny(original, parent); });

    lua_State* L = state.L();
    // The global must already hold a table here, or lua_setfield raises an error.
    lua_getglobal(L, "VantaEngine");
    lua_pushcfunction(L, [](lua_State* L) {
        lua_pushboolean(L, IsNullOrDestroyed(L, 1));
        return 1;
    });
    lua_setfield(L, -2, "IsNull");
    // lua_setfield has consumed the function; this removes the table and leaves the stack as it
    // was.
    lua_pop(L, 1);
}

}  // namespace vanta::script::wrap

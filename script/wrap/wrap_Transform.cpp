/*
 * Registers the transform class for Lua on top of Component. Most entries bind directly to
 * Transform members, and those with a getter alone, such as lossyScale and forward, have no setter
 * for scripts. Lambdas fill in optional arguments and check the child index before it reaches the
 * engine. Assigning parent passes true for the world-position flag, so it acts like SetParent with
 * that argument left out.
 */
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "script/wrap/Wraps.h"

namespace vanta::script::wrap {

void wrap_Transform(LuaState& state) {
    ClassBuilder<Transform>(state, "VantaEngine.Transform")
        .Base<Component>()
        .Property("position", &Transform::position, &Transform::setPosition)
        .Property("localPosition", &Transform::localPosition, &Transform::setLocalPosition)
        .Property("rotation", &Transform::rotation, &Transform::setRotation)
        .Property("localRotation", &Transform::localRotation, &Transform::setLocalRotation)
        .Property("eulerAngles", &Transform::eulerAngles, &Transform::setEulerAngles)
        .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::setLocalEulerAngles)
        .Property("localScale", &Transform::localScale, &Transform::setLocalScale)
        .Property("lossyScale", &Transform::lossyScale)
        .Property("forward", &Transform::forward)
        .Property("right", &Transform::right)
        .Property("up", &Transform::up)
        .Property("parent", &Transform::parent, [](Transform& self, Transform* parent) { self.SetParent(parent, true); })
        .Property("root", [](Transform& self) -> Transform& { return self.root(); })
        .Property("childCount", &Transform::childCount)
        .Method("SetParent",
                [](Transform& self, Transform* parent, std::optional<bool> worldPositionStays) {
                    // Only an absent flag becomes true; an explicit false from the script is kept.
                    self.SetParent(parent, worldPositionStays.value_or(true));
                })
        .Method("GetChild",
                [](Transform& self, int index) {
                    // Valid indices are zero-based and below childCount: with 3 children, 0 to 2
                    // pass, while -1 and 3 raise a script error. With no children every index is
                    // refused.
                    if (index < 0 || index >= self.childCount()) throw ScriptError("Transform.GetChild: index out of range");
                    return self.GetChild(index);
                })
        .Method("Find", [](Transform& self, std::string_view path) { return self.Find(path); })
        .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
        .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
        .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
        .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
        .Method("IsChildOf", [](Transform& self, Transform& other) { return self.IsChildOf(other); })
        .Method("TransformPoint", &Transform::TransformPoint)
        .Method("InverseTransformPoint", &Transform::InverseTransformPoint)
        .Method("TransformDirection", &Transform::TransformDirection)
        .Method("InverseTransformDirection", &Transform::InverseTransformDirection)
        .Method("Translate",
                [](Transform& self, const glm::vec3& delta, std::optional<bool> world) {
                    // Leaving the flag out means world is false, the opposite default from
                    // SetParent above.
                    self.Translate(delta, world.value_or(false));
                })
        .Method("Rotate",
                [](Transform& self, const glm::vec3& euler, std::optional<bool> world) {
                    // Uses the same default as Translate, so the two calls treat a missing flag
                    // alike.
                    self.Rotate(euler, world.value_or(false));
                })
        .Method("LookAt", [](Transform& self, const glm::vec3& point) { self.LookAt(point); });
}

}  // namespace vanta::script::wrap

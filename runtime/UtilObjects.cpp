// The object-tree, debug drawing, animation and event helpers of Util.
#include "engine/render/DebugLines.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/tween/Tween.h"
#include "runtime/Util.h"

namespace LuaFramework {

using vanta::SceneObject;
using vanta::Transform;

// The other Child and Peer overloads all end up here. IsAlive is tested besides null because
// scripts can hold a node that has since been destroyed, and such a node gives nullptr like a
// missing one.
SceneObject* Util::Child(const Transform* node, std::string_view subnode) {
    if (!node || !node->IsAlive()) return nullptr;
    auto* found = node->Find(subnode);
    return found ? &found->gameObject() : nullptr;
}

SceneObject* Util::Child(const SceneObject* node, std::string_view subnode) {
    return node && node->IsAlive() ? Child(&node->transform(), subnode) : nullptr;
}

// A root node has no parent and so no peers: the result is nullptr, not a search among the other
// roots.
SceneObject* Util::Peer(const Transform* node, std::string_view subnode) {
    if (!node || !node->IsAlive() || !node->parent()) return nullptr;
    return Child(node->parent(), subnode);
}

SceneObject* Util::Peer(const SceneObject* node, std::string_view subnode) {
    return node && node->IsAlive() ? Peer(&node->transform(), subnode) : nullptr;
}

void Util::DrawRay(const glm::vec3& start, const glm::vec3& direction, const vanta::Color& colour, float during) {
    vanta::DebugLines::DrawRay(start, direction, colour, during);
}

void Util::DrawLine(const glm::vec3& start, const glm::vec3& end, const vanta::Color& colour, float during) {
    vanta::DebugLines::DrawLine(start, end, colour, during);
}

void Util::Enable(vanta::Behaviour* behaviour, bool enable) {
    if (behaviour && behaviour->IsAlive()) behaviour->setEnabled(enable);
}

void Util::ClearChild(Transform* transform) {
    if (!transform || !transform->IsAlive()) return;
    // Counting down keeps the remaining indices valid whether or not a destroyed child leaves the
    // list at once.
    for (int i = transform->childCount() - 1; i >= 0; --i) vanta::Destroy(&transform->GetChild(i)->gameObject());
}

// The end value mirrors the start: 0 runs to 1, 1 runs to 0, and 0.25 runs to 0.75.
void Util::DOVlaue(float startValue, std::function<void(float)> action) {
    vanta::Tween::Value(startValue, 1.0f - startValue, 0.5f, std::move(action));
}

// Events are found through the object's registered type, so the object itself must be passed to
// clear. An unregistered type or unknown name does nothing.
void Util::ClearEvents(vanta::Component* object, const std::string& eventName) {
    if (!object || !object->IsAlive()) return;
    auto* type = vanta::ComponentRegistry::Instance().TypeOf(*object);
    if (!type) return;
    if (auto* event = type->FindEvent(eventName)) event->clear(*object);
}

void Util::ClearAllEvents(vanta::Component* object) {
    if (!object || !object->IsAlive()) return;
    auto* type = vanta::ComponentRegistry::Instance().TypeOf(*object);
    if (!type) return;
    for (auto& event : type->events) event.clear(*object);
}

}  // namespace LuaFramework

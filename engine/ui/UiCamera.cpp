/*
 * Converts between screen pixels and world space through one process-wide bridge, treating the two
 * spaces as the same when the camera or the needed callback is absent.
 */
#include "engine/ui/UiCamera.h"

namespace vanta {
namespace {
// A function-local static is built on first use, so Install works even during another file's
// static initialisation.
UiCameraBridge& Bridge() {
    static UiCameraBridge bridge;
    return bridge;
}
}  // namespace

void UiCameraBridge::Install(UiCameraBridge bridge) { Bridge() = std::move(bridge); }
const UiCameraBridge& UiCameraBridge::Current() { return Bridge(); }

UiRay ScreenPointToRay(const Component* camera, glm::vec2 screenPoint) {
    auto& bridge = Bridge();
    if (camera && bridge.screenPointToRay) return bridge.screenPointToRay(*camera, screenPoint);
    // Looking into the screen from in front of it.
    return UiRay{glm::vec3(screenPoint, -1000.0f), glm::vec3(0.0f, 0.0f, 1.0f)};
}

glm::vec2 WorldToScreenPoint(const Component* camera, const glm::vec3& world) {
    auto& bridge = Bridge();
    if (camera && bridge.worldToScreenPoint) return glm::vec2(bridge.worldToScreenPoint(*camera, world));
    return glm::vec2(world);
}

}  // namespace vanta

#pragma once
// How the UI reaches a camera without depending on the camera module.
//
// Canvases keep their camera as a plain component reference. Conversions between screen pixels
// and world space go through this bridge, which the camera module fills in once at start
// (UiCameraBridge::Install). Without a bridge, or with no camera, screen space is world space:
// one unit is one pixel, origin at the bottom-left corner of the screen, which is exactly how
// overlay canvases are laid out.
#include <functional>
#include <optional>

#include <glm/glm.hpp>

namespace vanta {

class Component;

struct UiRay {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
};

struct UiCameraBridge {
    // The ray from the camera through a screen point.
    std::function<UiRay(const Component& camera, glm::vec2 screenPoint)> screenPointToRay;
    // A world point in screen pixels (z: distance in front of the camera).
    std::function<glm::vec3(const Component& camera, const glm::vec3& world)> worldToScreenPoint;
    // The scene's main camera, for world-space canvases that name none.
    std::function<Component*()> mainCamera;

    static void Install(UiCameraBridge bridge);
    static const UiCameraBridge& Current();
    static bool Has() { return static_cast<bool>(Current().screenPointToRay); }
};

// Conversions used by the UI: identity when camera is null or no bridge is installed.
UiRay ScreenPointToRay(const Component* camera, glm::vec2 screenPoint);
glm::vec2 WorldToScreenPoint(const Component* camera, const glm::vec3& world);

}  // namespace vanta

/*
 * Converts points between world, viewport and screen space for a camera and keeps the list of
 * enabled cameras. Going out, a world point passes through the view matrix, the projection and the
 * perspective divide to the viewport, then to screen pixels. Coming back, the inverse projection
 * turns a viewport position into a line in camera space, from which a point or a ray is taken.
 * Matrices and pixel rectangles are computed on each call, so a changed setting, transform or
 * screen size takes effect at once.
 */
#include "engine/render/Camera.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Application.h"
#include "engine/render/RegisterRender.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/UiCamera.h"

namespace vanta {
namespace {

// Enabled cameras in enable order. Cameras leave it on disable and, at the latest, on destruction.
std::vector<Camera*>& EnabledCameras() {
    static std::vector<Camera*> cameras;
    return cameras;
}

// Does nothing when the camera is not listed, so disable and destruction may both call it.
void Forget(Camera* camera) {
    auto& cameras = EnabledCameras();
    cameras.erase(std::remove(cameras.begin(), cameras.end(), camera), cameras.end());
}

}  // namespace

Ray::Ray(const glm::vec3& origin_, const glm::vec3& direction_) : origin(origin_) {
    const float length = glm::length(direction_);
    // A zero-length direction has no unit vector, so it becomes +Z instead of dividing by zero.
    direction = length > 0.0f ? direction_ / length : glm::vec3(0.0f, 0.0f, 1.0f);
}

Camera::~Camera() { Forget(this); }

void Camera::Awake() {
    // Any camera in the scene means UI conversions through a camera must use it.
    if (!UiCameraBridge::Has()) InstallUiCameraBridge();
}

void Camera::OnEnable() {
    // Removing it first keeps the camera listed once and moves it to the end, which sets its place
    // in main() and allCameras().
    Forget(this);
    EnabledCameras().push_back(this);
}

void Camera::OnDisable() { Forget(this); }

float Camera::aspect() const {
    if (aspect_) return *aspect_;
    const Rect pixels = pixelRect();
    // A full viewport on a 1280 by 720 screen gives about 1.78. A viewport without height gives 1.
    return pixels.height > 0.0f ? pixels.width / pixels.height : 1.0f;
}

glm::mat4 Camera::standardProjectionMatrix() const {
    if (orthographic) {
        const float halfHeight = orthographicSize;
        // With size 5 and aspect 2 the view spans -10..10 across and -5..5 up.
        const float halfWidth = halfHeight * aspect();
        return glm::ortho(-halfWidth, halfWidth, -halfHeight, halfHeight, nearClipPlane, farClipPlane);
    }
    return glm::perspective(glm::radians(fieldOfView), aspect(), nearClipPlane, farClipPlane);
}

glm::mat4 Camera::projectionMatrix() const {
    // The conversions and the frame builder both read this matrix, so a custom one changes picking
    // and drawing alike.
    return customProjection_ ? *customProjection_ : standardProjectionMatrix();
}

glm::mat4 Camera::worldToCameraMatrix() const {
    // Rotation and position only: a scaled camera object does not scale what it sees.
    const Transform& t = transform();
    glm::mat4 cameraToWorld = glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
    const glm::mat4 flipZ = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f));
    // A point 10 units ahead has z = +10 in the camera's own frame and -10 after the flip.
    return flipZ * glm::inverse(cameraToWorld);
}

Rect Camera::pixelRect() const {
    const float width = static_cast<float>(App().screenWidth);
    const float height = static_cast<float>(App().screenHeight);
    // The viewport is clipped to the screen, as a renderer would.
    const float x0 = std::clamp(rect.x, 0.0f, 1.0f), y0 = std::clamp(rect.y, 0.0f, 1.0f);
    const float x1 = std::clamp(rect.xMax(), 0.0f, 1.0f), y1 = std::clamp(rect.yMax(), 0.0f, 1.0f);
    // Clamping the edges, not the size, cuts off what lies outside: x = -0.25 with width 1 runs
    // from 0 to 0.75, which is 600 pixels of 800.
    return Rect{x0 * width, y0 * height, std::max(0.0f, x1 - x0) * width, std::max(0.0f, y1 - y0) * height};
}

int Camera::pixelWidth() const { return static_cast<int>(pixelRect().width); }
int Camera::pixelHeight() const { return static_cast<int>(pixelRect().height); }

glm::vec3 Camera::WorldToViewportPoint(const glm::vec3& world) const {
    const glm::vec4 cameraSpace = worldToCameraMatrix() * glm::vec4(world, 1.0f);
    const glm::vec4 clip = projectionMatrix() * cameraSpace;
    // A point on the camera's plane has no projection; it goes to the centre line rather than
    // dividing by zero.
    const float w = clip.w != 0.0f ? clip.w : 1e-6f;
    const glm::vec2 ndc = glm::vec2(clip) / w;
    // Maps -1..1 to 0..1, so ndc 0 is the middle at 0.5. The returned z is the distance along
    // forward, not clip depth, and is negative behind the camera.
    return glm::vec3((ndc + 1.0f) * 0.5f, -cameraSpace.z);
}

glm::vec3 Camera::ViewportToScreenPoint(const glm::vec3& viewport) const {
    const Rect pixels = pixelRect();
    return glm::vec3(pixels.x + viewport.x * pixels.width, pixels.y + viewport.y * pixels.height, viewport.z);
}

glm::vec3 Camera::ScreenToViewportPoint(const glm::vec3& screen) const {
    const Rect pixels = pixelRect();
    // An empty viewport counts as one pixel wide and high here, which avoids a division by zero.
    const float width = pixels.width > 0.0f ? pixels.width : 1.0f;
    const float height = pixels.height > 0.0f ? pixels.height : 1.0f;
    return glm::vec3((screen.x - pixels.x) / width, (screen.y - pixels.y) / height, screen.z);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

glm::vec3 Camera::CameraSpacePointAt(glm::vec2 ndc, float distance) const {
    // Unproject the near and far ends of the clip-space line and pick the point at the view
    // distance: this holds for perspective, orthographic and any custom matrix alike.
    const glm::mat4 inverseProjection = glm::inverse(projectionMatrix());
    glm::vec4 nearPoint = inverseProjection * glm::vec4(ndc, -1.0f, 1.0f);
    glm::vec4 farPoint = inverseProjection * glm::vec4(ndc, 1.0f, 1.0f);
    const glm::vec3 a = glm::vec3(nearPoint) / nearPoint.w;
    const glm::vec3 b = glm::vec3(farPoint) / farPoint.w;
    const float span = b.z - a.z;
    if (span == 0.0f) return a;
    // Not clamped, so distances outside the clip planes extrapolate along the line. With near 0.3,
    // far 1000 and distance 10, t = (-10 + 0.3) / -999.7, about 0.0097.
    const float t = (-distance - a.z) / span;
    return a + (b - a) * t;
}

glm::vec3 Camera::ViewportToWorldPoint(const glm::vec3& viewport) const {
    const glm::vec2 ndc = glm::vec2(viewport) * 2.0f - 1.0f;
    const glm::vec3 cameraSpace = CameraSpacePointAt(ndc, viewport.z);
    return glm::vec3(cameraToWorldMatrix() * glm::vec4(cameraSpace, 1.0f));
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::ViewportPointToRay(const glm::vec3& viewport) const {
    const glm::vec2 ndc = glm::vec2(viewport) * 2.0f - 1.0f;
    const glm::mat4 toWorld = cameraToWorldMatrix();
    const glm::mat4 inverseProjection = glm::inverse(projectionMatrix());
    glm::vec4 nearPoint = inverseProjection * glm::vec4(ndc, -1.0f, 1.0f);
    glm::vec4 farPoint = inverseProjection * glm::vec4(ndc, 1.0f, 1.0f);
    // The divide by w has to come before the move to world space, as the inverse projection gives
    // homogeneous points.
    const glm::vec3 nearWorld = glm::vec3(toWorld * glm::vec4(glm::vec3(nearPoint) / nearPoint.w, 1.0f));
    const glm::vec3 farWorld = glm::vec3(toWorld * glm::vec4(glm::vec3(farPoint) / farPoint.w, 1.0f));
    // The ray starts on the near plane, not at the camera's position, and Ray scales the direction
    // to unit length.
    return Ray(nearWorld, farWorld - nearWorld);
}

Ray Camera::ScreenPointToRay(const glm::vec3& screen) const {
    return ViewportPointToRay(ScreenToViewportPoint(screen));
}

Camera* Camera::main() {
    for (Camera* camera : EnabledCameras()) {
        // With several tagged cameras, the one enabled earliest wins.
        if (camera->IsAlive() && camera->isActiveAndEnabled() && camera->CompareTag("MainCamera")) return camera;
    }
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    // Returns a copy, so cameras enabled or disabled while a caller loops do not disturb that
    // loop. The pointers do not keep the cameras alive.
    std::vector<Camera*> out;
    for (Camera* camera : EnabledCameras()) {
        if (camera->IsAlive() && camera->isActiveAndEnabled()) out.push_back(camera);
    }
    return out;
}

}  // namespace vanta

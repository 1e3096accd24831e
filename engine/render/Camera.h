#pragma once
// Cameras: projection, view and the conversions between world, viewport and screen space.
//
// Conventions:
//  - A camera looks along its transform's forward (+Z), up is its transform's up.
//  - worldToCameraMatrix maps into camera space, which looks down -Z (the third axis flipped), so
//    the projection matrices are the usual right-handed ones with clip space -1..1 on every axis.
//  - Screen space is in pixels, origin at the bottom-left corner of the screen (App() gives the
//    screen size); a screen point's z is the distance in front of the camera along its forward.
//  - Viewport space is 0..1 across the camera's `rect`, the part of the screen it draws into.
//  - `projectionMatrix` is computed from the settings until someone sets it; a set matrix stays
//    in force (whatever the settings do) until ResetProjectionMatrix().
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Color.h"
#include "engine/image/ImageTypes.h"
#include "engine/scene/Component.h"

namespace vanta {

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit length

    Ray() = default;
    Ray(const glm::vec3& origin, const glm::vec3& direction);
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Behaviour {
public:
    // --- Settings (scene data writes these by name) ------------------------------------------
    float fieldOfView = 60.0f;  // vertical, degrees
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view's height in world units
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    Rect rect{0.0f, 0.0f, 1.0f, 1.0f};  // normalised viewport
    float depth = 0.0f;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 0.0f};
    std::int32_t cullingMask = -1;

    // Width over height: the viewport's pixel aspect unless set.
    float aspect() const;
    void setAspect(float value) { aspect_ = value; }
    void ResetAspect() { aspect_.reset(); }

    // --- Matrices ------------------------------------------------------------------------------
    glm::mat4 projectionMatrix() const;
    void setProjectionMatrix(const glm::mat4& matrix) { customProjection_ = matrix; }
    // Back to the matrix computed from the settings.
    void ResetProjectionMatrix() { customProjection_.reset(); }
    bool hasCustomProjection() const { return customProjection_.has_value(); }
    // The matrix the settings give, whether or not a custom one is set.
    glm::mat4 standardProjectionMatrix() const;
    glm::mat4 worldToCameraMatrix() const;
    glm::mat4 cameraToWorldMatrix() const { return glm::inverse(worldToCameraMatrix()); }

    // --- Conversions ---------------------------------------------------------------------------
    // The viewport in screen pixels.
    Rect pixelRect() const;
    int pixelWidth() const;
    int pixelHeight() const;

    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    glm::vec3 WorldToViewportPoint(const glm::vec3& world) const;
    // z: distance in front of the camera. A point with z at or behind the camera lies on the
    // camera's plane.
    glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
    glm::vec3 ViewportToWorldPoint(const glm::vec3& viewport) const;
    glm::vec3 ScreenToViewportPoint(const glm::vec3& screen) const;
    glm::vec3 ViewportToScreenPoint(const glm::vec3& viewport) const;
    // From the near plane through the screen point; z of the point is ignored.
    Ray ScreenPointToRay(const glm::vec3& screen) const;
    Ray ViewportPointToRay(const glm::vec3& viewport) const;

    // --- Cameras of the scene ------------------------------------------------------------------
    // The first enabled camera tagged "MainCamera", or nullptr.
    static Camera* main();
    // Every enabled camera on an active object, in the order they were enabled.
    static std::vector<Camera*> allCameras();
    static int allCamerasCount() { return static_cast<int>(allCameras().size()); }

    ~Camera() override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    // Camera-space point on the line through a clip-space (x, y) at view distance `distance`.
    glm::vec3 CameraSpacePointAt(glm::vec2 ndc, float distance) const;

    std::optional<float> aspect_;
    std::optional<glm::mat4> customProjection_;
};

}  // namespace vanta

#pragma once
// Scene queries and world settings of the 2D physics module.
//
// The 2D world lies in the x-y plane: a body's position is its transform's x and y, its rotation
// the turn about z (degrees, counter-clockwise). One 2D world exists per engine, beside the 3D
// one; it is made when the first 2D collider, body, joint or query needs it and steps in the
// engine's FixedStep phase with Time::fixedDeltaTime().
//
// Guarantees:
//  - Transforms moved by code are mirrored into the world before every step and before every
//    query, so a query sees an object moved earlier in the same frame.
//  - Dynamic bodies write their pose back to their transforms right after each step (z and any
//    tilt out of the plane are kept); contact and trigger messages (Collision2D.h) follow, then
//    joint breaks (Joint2D.h).
//  - Queries see enabled colliders on active objects, triggers included, and filter by the
//    collider's object layer against a 32-bit mask. Rays that start inside a collider do not hit
//    it. RaycastAll returns hits nearest first; the *All overlaps return each collider once.
//  - Bad query arguments (a zero or non-finite direction, a negative radius) find nothing.
#include <cstdint>
#include <limits>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/Object.h"

namespace vanta {

class Collider2D;
class Rigidbody2D;
class Transform;

struct RaycastHit2D {
    glm::vec2 point{0.0f};
    glm::vec2 normal{0.0f};
    float distance = 0.0f;
    float fraction = 0.0f;  // of the ray's length (maxDistance, or the longest ray)
    Ref<Collider2D> collider;
    Ref<Rigidbody2D> rigidbody;
    // The body's transform when the collider belongs to one, else the collider's.
    Ref<Transform> transform;

    explicit operator bool() const { return collider.get() != nullptr; }
};

class Physics2D {
public:
    static constexpr std::int32_t kIgnoreRaycastLayer = 2;
    static constexpr std::int32_t kAllLayers = -1;
    static constexpr std::int32_t kDefaultRaycastLayers = ~(1 << kIgnoreRaycastLayer);
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    static glm::vec2 gravity();
    static void setGravity(const glm::vec2& gravity);

    // The nearest hit along the ray; an empty hit (false) when there is none.
    static RaycastHit2D Raycast(const glm::vec2& origin, const glm::vec2& direction, float distance = kInfinity,
                                std::int32_t layerMask = kDefaultRaycastLayers);
    static std::vector<RaycastHit2D> RaycastAll(const glm::vec2& origin, const glm::vec2& direction,
                                                float distance = kInfinity,
                                                std::int32_t layerMask = kDefaultRaycastLayers);

    // The first collider found at or over the area, or nullptr; the *All forms return them all.
    static Collider2D* OverlapPoint(const glm::vec2& point, std::int32_t layerMask = kDefaultRaycastLayers);
    static std::vector<Collider2D*> OverlapPointAll(const glm::vec2& point,
                                                    std::int32_t layerMask = kDefaultRaycastLayers);
    static Collider2D* OverlapCircle(const glm::vec2& center, float radius,
                                     std::int32_t layerMask = kDefaultRaycastLayers);
    static std::vector<Collider2D*> OverlapCircleAll(const glm::vec2& center, float radius,
                                                     std::int32_t layerMask = kDefaultRaycastLayers);
    // size is the box's full width and height, turned by angle (degrees) about its centre.
    static Collider2D* OverlapBox(const glm::vec2& center, const glm::vec2& size, float angle,
                                  std::int32_t layerMask = kDefaultRaycastLayers);
    static std::vector<Collider2D*> OverlapBoxAll(const glm::vec2& center, const glm::vec2& size, float angle,
                                                  std::int32_t layerMask = kDefaultRaycastLayers);

    // Mirrors moved transforms into the world now (queries and steps do it themselves).
    static void SyncTransforms();
};

}  // namespace vanta

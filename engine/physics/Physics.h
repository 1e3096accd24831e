#pragma once
// Scene queries and world settings of the 3D physics module.
//
// One physics world exists per engine; it is created when the first collider, body or query
// needs it and steps in the engine's FixedStep phase with Time::fixedDeltaTime().
//
// Guarantees:
//  - Transforms moved by code are mirrored into the world before every step and before every
//    query, so a query sees an object moved earlier in the same frame.
//  - Dynamic bodies write their pose back to their transforms right after each step; contact and
//    trigger messages (Collision.h) follow, then joint breaks.
//  - Queries see enabled colliders on active objects, triggers included, and filter by the
//    collider's object layer against a 32-bit mask. Ray queries that start inside a collider do
//    not hit it.
//  - RaycastAll returns hits nearest first; overlap queries return each collider once.
#include <cstdint>
#include <limits>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render/Camera.h"
#include "engine/scene/Object.h"

namespace vanta {

class Collider;
class Rigidbody;
class Transform;

enum class ForceMode { Force = 0, Impulse = 1, VelocityChange = 2, Acceleration = 5 };

struct RaycastHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    Ref<Collider> collider;
    Ref<Rigidbody> rigidbody;
    // The body's transform when the collider belongs to one, else the collider's.
    Ref<Transform> transform;
};

class Physics {
public:
    static constexpr std::int32_t kIgnoreRaycastLayer = 2;
    static constexpr std::int32_t kAllLayers = -1;
    static constexpr std::int32_t kDefaultRaycastLayers = ~(1 << kIgnoreRaycastLayer);
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    static glm::vec3 gravity();
    static void setGravity(const glm::vec3& gravity);

    static bool Raycast(const Ray& ray, RaycastHit* hit = nullptr, float maxDistance = kInfinity,
                        std::int32_t layerMask = kDefaultRaycastLayers);
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit* hit = nullptr,
                        float maxDistance = kInfinity, std::int32_t layerMask = kDefaultRaycastLayers) {
        return Raycast(Ray(origin, direction), hit, maxDistance, layerMask);
    }
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                              std::int32_t layerMask = kDefaultRaycastLayers);
    static std::vector<Collider*> OverlapSphere(const glm::vec3& center, float radius,
                                                std::int32_t layerMask = kAllLayers);
    // halfExtents along the box's own axes, turned by orientation.
    static std::vector<Collider*> OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents,
                                             const glm::quat& orientation = glm::quat(1, 0, 0, 0),
                                             std::int32_t layerMask = kAllLayers);

    // Mirrors moved transforms into the world now (queries and steps do it themselves).
    static void SyncTransforms();
};

}  // namespace vanta

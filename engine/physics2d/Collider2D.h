#pragma once
// 2D colliders: the shapes of the 2D world.
//
// A collider takes part while it is enabled on an active object. It belongs to the nearest
// enabled Rigidbody2D on its object or above it (`attachedRigidbody`) and then moves with that
// body; without one it is static and follows its transform (moved by code, it is mirrored into the
// world before the next step or query). Shapes lie in the collider's local x-y plane, shifted by
// `offset`, and scale with the transform (circles by the larger of the x and y scales).
// Settings written while enabled take effect at the next fixed step (poses at the next query).
//
// A trigger (`isTrigger`) is not pushed and pushes nothing; it reports the colliders that overlap
// it. Collisions need a dynamic body on at least one side; triggers need a dynamic or a kinematic
// body (static colliders never meet each other).
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/Component.h"

namespace vanta {

class Rigidbody2D;

// What a collider asks the world to build, in the collider's local space (unscaled).
struct Collider2DShape {
    enum class Kind { Box, Circle, Polygon };
    Kind kind = Kind::Box;
    glm::vec2 offset{0.0f};
    glm::vec2 size{1.0f};           // box
    float radius = 0.5f;            // circle
    std::vector<glm::vec2> points;  // polygon outline, either winding

    friend bool operator==(const Collider2DShape&, const Collider2DShape&) = default;
};

class Collider2D : public Behaviour {
public:
    bool isTrigger = false;
    glm::vec2 offset{0.0f};

    // The body this collider moves with, or nullptr when it is static.
    Rigidbody2D* attachedRigidbody() const;
    // Whether the world point lies inside the collider as it stands now.
    bool OverlapPoint(const glm::vec2& point) const;
    virtual Collider2DShape shape() const = 0;

    ~Collider2D() override;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

class BoxCollider2D final : public Collider2D {
public:
    glm::vec2 size{1.0f};
    Collider2DShape shape() const override;
};

class CircleCollider2D final : public Collider2D {
public:
    float radius = 0.5f;
    Collider2DShape shape() const override;
};

// An outline of at least three points. A convex outline of up to eight points is one shape; a
// longer or concave one is split into triangles. An outline that crosses itself, or of fewer than
// three distinct points, is refused with a logged line and the collider has no shape.
class PolygonCollider2D final : public Collider2D {
public:
    std::vector<glm::vec2> points{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    Collider2DShape shape() const override;
};

}  // namespace vanta

#pragma once
// Colliders: the shapes of the physics world.
//
// A collider takes part while it is enabled on an active object. It belongs to the nearest
// enabled Rigidbody on its object or above it (`attachedRigidbody`) and then moves with that body;
// without one it is static and follows its transform (moved by code, it is mirrored into the world
// before the next step or query). Shapes scale with the transform's lossy scale; spheres and
// capsule radii take the largest scale of their axes. Settings written while enabled take effect
// at the next fixed step (poses at the next query already).
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/scene/Component.h"

namespace vanta {

class Rigidbody;
class Mesh;

// The triangles of a mesh shape, in the collider's local space (unscaled).
struct MeshTriangles {
    std::vector<glm::vec3> vertices;
    std::vector<int> indices;
};

// What a collider asks the world to build.
struct ColliderShape {
    enum class Kind { Box, Sphere, Capsule, Mesh };
    Kind kind = Kind::Box;
    glm::vec3 center{0.0f};
    glm::vec3 size{1.0f};  // box
    float radius = 0.5f;   // sphere, capsule
    float height = 2.0f;   // capsule, end to end
    int direction = 1;     // capsule axis: 0 x, 1 y, 2 z
    const void* mesh = nullptr;
    unsigned long long meshVersion = 0;
    bool convex = false;

    friend bool operator==(const ColliderShape&, const ColliderShape&) = default;
};

class Collider : public Behaviour {
public:
    bool isTrigger = false;

    // The body this collider moves with, or nullptr when it is static.
    Rigidbody* attachedRigidbody() const;
    // The world-space box around the collider's shape as it stands now (empty when it has none).
    Bounds bounds() const;
    virtual ColliderShape shape() const = 0;
    // Mesh shapes only: the triangles to build from; false when there are none.
    virtual bool Triangles(MeshTriangles& /*out*/) const { return false; }

    ~Collider() override;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

class BoxCollider final : public Collider {
public:
    glm::vec3 center{0.0f};
    glm::vec3 size{1.0f};
    ColliderShape shape() const override;
};

class SphereCollider final : public Collider {
public:
    glm::vec3 center{0.0f};
    float radius = 0.5f;
    ColliderShape shape() const override;
};

class CapsuleCollider final : public Collider {
public:
    glm::vec3 center{0.0f};
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;
    ColliderShape shape() const override;
};

// A triangle mesh: static (or a trigger) as it is; on a body its convex hull, since a moving body
// needs a closed convex shape. Takes the MeshFilter's mesh when it has none at enable time.
class MeshCollider final : public Collider {
public:
    std::shared_ptr<Mesh> sharedMesh;
    bool convex = false;
    ColliderShape shape() const override;
    bool Triangles(MeshTriangles& out) const override;

protected:
    void OnEnable() override;
};

}  // namespace vanta

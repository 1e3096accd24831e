#pragma once
// Contact and trigger messages of the physics world.
//
// After each step the world compares the touching collider pairs with those of the step before:
// a new pair raises Enter, a pair that still touches raises Stay (from the step after Enter on), a
// pair that stopped touching raises Exit. A pair with a trigger raises the trigger messages with
// the other collider; other pairs raise the collision messages with a Collision record seen from
// the receiving side. Messages go to every active and enabled behaviour implementing
// CollisionListener on the collider's object and, when the collider belongs to a body on another
// object, on the body's object. A pair whose collider is disabled or destroyed ends silently.
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/Object.h"

namespace vanta {

class Collider;
class Rigidbody;
class Transform;
class SceneObject;

struct ContactPoint {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // pointing toward the receiving collider
    float separation = 0.0f;
};

// A collision as one side sees it: `collider` and `rigidbody` are the other side's.
class Collision {
public:
    Ref<Collider> collider;
    Ref<Rigidbody> rigidbody;
    glm::vec3 relativeVelocity{0.0f};
    std::vector<ContactPoint> contacts;

    // The other side's body transform when it has a body, else its collider's.
    Transform* transform() const;
    SceneObject* gameObject() const;
};

class CollisionListener {
public:
    virtual ~CollisionListener() = default;
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnCollisionStay(const Collision& /*collision*/) {}
    virtual void OnCollisionExit(const Collision& /*collision*/) {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    // A joint on the object broke (it is destroyed at the end of the frame).
    virtual void OnJointBreak(float /*breakForce*/) {}
};

}  // namespace vanta

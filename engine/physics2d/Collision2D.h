#pragma once
// Contact and trigger messages of the 2D world.
//
// After each step the world compares the touching collider pairs with those of the step before:
// a new pair raises Enter, a pair that still touches raises Stay (from the step after Enter on), a
// pair that stopped touching raises Exit. A pair with a trigger raises the trigger messages with
// the other collider; other pairs raise the collision messages with a Collision2D record seen from
// the receiving side. Messages go to every active and enabled behaviour implementing
// CollisionListener2D on the collider's object and, when the collider belongs to a body on
// another object, on the body's object. A pair whose collider is disabled or destroyed ends
// silently. Messages are raised outside the world's step, so listeners may move, add or destroy
// bodies, colliders and joints.
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/Object.h"

namespace vanta {

class Collider2D;
class Joint2D;
class Rigidbody2D;
class Transform;
class SceneObject;

struct ContactPoint2D {
    glm::vec2 point{0.0f};
    glm::vec2 normal{0.0f};  // pointing toward the receiving collider
    float separation = 0.0f;  // negative while the shapes overlap
};

// A collision as one side sees it: `collider` and `rigidbody` are the other side's,
// `otherCollider` and `otherRigidbody` the receiving side's own ones in this pair.
class Collision2D {
public:
    Ref<Collider2D> collider;
    Ref<Collider2D> otherCollider;
    Ref<Rigidbody2D> rigidbody;
    Ref<Rigidbody2D> otherRigidbody;
    // The receiving body's velocity minus the other's, taken before the step that raised the
    // message (on Enter, the speed of the impact).
    glm::vec2 relativeVelocity{0.0f};
    std::vector<ContactPoint2D> contacts;  // empty on Exit

    // The normal of the first contact point (zero without contacts).
    glm::vec2 normal() const { return contacts.empty() ? glm::vec2(0.0f) : contacts.front().normal; }
    // The other side's body transform when it has a body, else its collider's.
    Transform* transform() const;
    SceneObject* gameObject() const;
};

class CollisionListener2D {
public:
    virtual ~CollisionListener2D() = default;
    virtual void OnCollisionEnter2D(const Collision2D& /*collision*/) {}
    virtual void OnCollisionStay2D(const Collision2D& /*collision*/) {}
    virtual void OnCollisionExit2D(const Collision2D& /*collision*/) {}
    virtual void OnTriggerEnter2D(Collider2D& /*other*/) {}
    virtual void OnTriggerStay2D(Collider2D& /*other*/) {}
    virtual void OnTriggerExit2D(Collider2D& /*other*/) {}
    // A 2D joint on the object broke (it is destroyed right after the message).
    virtual void OnJointBreak2D(Joint2D& /*joint*/) {}
};

}  // namespace vanta

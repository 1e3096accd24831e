#pragma once
// 2D joints between a body and another body (or a point of the world).
//
// A joint needs a Rigidbody2D on its own object; without one it is refused with a logged line and
// stays inert. `connectedBody` may be reassigned at any time: the joint is rebuilt from the pose
// the bodies have then. With `autoConfigureConnectedAnchor` the connected anchor is recomputed at
// each build so that the rest pose is the pose at that moment. Anchors are in the bodies' local
// x-y space.
//
// Breaking: after each step a joint whose reaction force exceeds `breakForce` (or whose reaction
// torque exceeds `breakTorque`) breaks, once: it stops acting at once, OnJointBreak2D reaches the
// listeners on the joint's object (Collision2D.h) with the joint, and the joint is then destroyed.
#include <limits>

#include <glm/glm.hpp>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace vanta {

class Rigidbody2D;

class Joint2D : public Behaviour {
public:
    glm::vec2 anchor{0.0f};           // in the own body's local space
    glm::vec2 connectedAnchor{0.0f};  // in the connected body's local space (world without one)
    bool autoConfigureConnectedAnchor = true;
    bool enableCollision = false;  // whether the two bodies still collide with each other
    float breakForce = std::numeric_limits<float>::infinity();
    float breakTorque = std::numeric_limits<float>::infinity();

    Rigidbody2D* connectedBody() const { return connectedBody_.get(); }
    void setConnectedBody(Rigidbody2D* body);
    // The force and torque the joint applied in the last step (zero while it is not built).
    glm::vec2 reactionForce() const;
    float reactionTorque() const;
    // Makes the world rebuild the joint at the next step (after settings changed).
    void Rebuild();

    ~Joint2D() override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Ref<Rigidbody2D> connectedBody_;
};

// Keeps the two anchors `distance` apart (at most apart with `maxDistanceOnly`). With
// `autoConfigureDistance` the distance is the anchors' distance when the joint is built.
class DistanceJoint2D final : public Joint2D {
public:
    float distance = 1.0f;
    bool autoConfigureDistance = true;
    bool maxDistanceOnly = false;
};

// Pins the two anchors together; the bodies turn freely about the pin, within
// [lowerAngle, upperAngle] (degrees, of the own body relative to the connected one) when
// `useLimits`.
class HingeJoint2D final : public Joint2D {
public:
    bool useLimits = false;
    float lowerAngle = 0.0f;
    float upperAngle = 0.0f;
};

}  // namespace vanta

#pragma once
// Joints between a body and another body (or a point of the world).
//
// A joint needs a Rigidbody on its own object; without one it is refused with a logged line and
// stays inert. `connectedBody` may be reassigned at any time: the joint is rebuilt from the pose the
// bodies have then. With `autoConfigureConnectedAnchor` the connected anchor is recomputed at each
// build so that the rest pose is the pose at that moment. A joint whose constraint force exceeds
// `breakForce` in a physics step breaks once: OnJointBreak(breakForce) reaches the object's
// listeners after that step and the joint is destroyed at the end of the frame. `breakForce` is
// read at every step (infinity never breaks, 0 breaks under any load).
#include <glm/glm.hpp>
#include <limits>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace vanta {

class Rigidbody;

class Joint : public Behaviour {
public:
    glm::vec3 anchor{0.0f};           // in the own body's local space
    glm::vec3 connectedAnchor{0.0f};  // in the connected body's local space (world without one)
    bool autoConfigureConnectedAnchor = true;
    float breakForce = std::numeric_limits<float>::infinity();

    Rigidbody* connectedBody() const { return connectedBody_.get(); }
    void setConnectedBody(Rigidbody* body);
    const Ref<Rigidbody>& connectedBodyRef() const { return connectedBody_; }
    // Makes the world rebuild the joint at the next step (after settings changed).
    void Rebuild();

    ~Joint() override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Ref<Rigidbody> connectedBody_;
};

// Pulls the two anchors together like a damped spring on every axis; rotation stays free.
class SpringJoint final : public Joint {
public:
    float spring = 10.0f;
    float damper = 0.2f;
};

}  // namespace vanta

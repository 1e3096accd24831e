#pragma once
// A rigid body: the colliders on its object and below it (down to another body) move as one.
//
// While enabled on an active object the body is in the world. Dynamic bodies are moved by the
// world and write their pose to the transform after each step; kinematic bodies follow their
// transform (or MovePosition) and push dynamic ones without being pushed. Values set while the
// body is outside the world are kept and applied when it enters.
//
// Forces: Force and Acceleration act over the next step (velocity changes by F/m·dt and F·dt);
// Impulse and VelocityChange change the velocity at once (by F/m and F). Kinematic bodies ignore
// forces.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <optional>

#include "engine/physics/Physics.h"
#include "engine/scene/Component.h"

namespace vanta {

class Rigidbody final : public Behaviour {
public:
    float mass() const { return state_.mass; }
    void setMass(float mass);
    float drag() const { return state_.drag; }
    void setDrag(float drag);
    float angularDrag() const { return state_.angularDrag; }
    void setAngularDrag(float drag);
    bool useGravity() const { return state_.useGravity; }
    void setUseGravity(bool use);
    bool isKinematic() const { return state_.isKinematic; }
    void setIsKinematic(bool kinematic);

    glm::vec3 velocity() const;
    void setVelocity(const glm::vec3& velocity);
    glm::vec3 angularVelocity() const;  // radians per second
    void setAngularVelocity(const glm::vec3& velocity);
    // The body's pose in the world (the transform's until the body is in the world). Setting it
    // teleports the body and its transform.
    glm::vec3 position() const;
    void setPosition(const glm::vec3& position);
    glm::quat rotation() const;
    void setRotation(const glm::quat& rotation);

    // Moves the body at the next fixed step; a kinematic body sweeps there and pushes what it meets.
    void MovePosition(const glm::vec3& position);
    void MoveRotation(const glm::quat& rotation);
    void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    bool IsSleeping() const;
    void WakeUp();

    // The settings and motion the world reads when the body enters it.
    struct State {
        float mass = 1.0f;
        float drag = 0.0f;
        float angularDrag = 0.05f;
        bool useGravity = true;
        bool isKinematic = false;
        glm::vec3 velocity{0.0f};
        glm::vec3 angularVelocity{0.0f};
        std::optional<glm::vec3> movePosition;
        std::optional<glm::quat> moveRotation;
    };
    State& state() { return state_; }
    const State& state() const { return state_; }

    ~Rigidbody() override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    State state_;
};

}  // namespace vanta

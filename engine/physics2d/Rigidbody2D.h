#pragma once
// A 2D rigid body: the 2D colliders on its object and below it (down to another body) move as one.
//
// While enabled on an active object the body is in the 2D world. Dynamic bodies are moved by the
// world and write their pose to the transform after each step; kinematic bodies move only by
// their velocity or MovePosition/MoveRotation and push dynamic ones without being pushed; static
// bodies stay where their transform puts them. Values set while the body is outside the world are
// kept and applied when it enters.
//
// The body's mass is `mass`, spread over its colliders' areas (which set its centre of mass and
// inertia). Forces: Force acts over the next step (velocity changes by F/m·dt), Impulse changes
// the velocity at once (by F/m). Kinematic and static bodies ignore forces.
#include <optional>

#include <glm/glm.hpp>

#include "engine/scene/Component.h"

namespace vanta {

enum class RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 };
enum class ForceMode2D { Force = 0, Impulse = 1 };

class Rigidbody2D final : public Behaviour {
public:
    RigidbodyType2D bodyType() const { return state_.bodyType; }
    void setBodyType(RigidbodyType2D type);
    bool isKinematic() const { return state_.bodyType == RigidbodyType2D::Kinematic; }
    void setIsKinematic(bool kinematic);
    float mass() const { return state_.mass; }
    void setMass(float mass);
    float gravityScale() const { return state_.gravityScale; }
    void setGravityScale(float scale);
    float drag() const { return state_.drag; }
    void setDrag(float drag);
    float angularDrag() const { return state_.angularDrag; }
    void setAngularDrag(float drag);
    bool freezeRotation() const { return state_.freezeRotation; }
    void setFreezeRotation(bool freeze);

    glm::vec2 velocity() const;
    void setVelocity(const glm::vec2& velocity);
    float angularVelocity() const;  // degrees per second
    void setAngularVelocity(float degreesPerSecond);
    // The body's pose in the world (the transform's until the body is in the world). Setting it
    // teleports the body and its transform.
    glm::vec2 position() const;
    void setPosition(const glm::vec2& position);
    float rotation() const;  // degrees
    void setRotation(float degrees);

    // Moves the body there at the next fixed step; a kinematic body travels there during the step
    // and pushes what it meets, a dynamic one is placed there.
    void MovePosition(const glm::vec2& position);
    void MoveRotation(float degrees);
    void AddForce(const glm::vec2& force, ForceMode2D mode = ForceMode2D::Force);
    void AddTorque(float torque, ForceMode2D mode = ForceMode2D::Force);
    bool IsSleeping() const;
    void WakeUp();

    // The settings and motion the world reads when the body enters it.
    struct State {
        RigidbodyType2D bodyType = RigidbodyType2D::Dynamic;
        float mass = 1.0f;
        float gravityScale = 1.0f;
        float drag = 0.0f;
        float angularDrag = 0.05f;
        bool freezeRotation = false;
        glm::vec2 velocity{0.0f};
        float angularVelocity = 0.0f;  // degrees per second
        std::optional<glm::vec2> movePosition;
        std::optional<float> moveRotation;
    };
    State& state() { return state_; }
    const State& state() const { return state_; }

    ~Rigidbody2D() override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    State state_;
};

}  // namespace vanta

#pragma once
// The components' side of the 2D world (private to engine/physics2d). Every Box2D type lives in
// Box2DWorld.cpp; these calls are all that reaches it. Calls for a body that is not in the world
// return false or do nothing, and the component keeps the values itself.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace vanta {
class Collider2D;
class Joint2D;
class Transform;
}  // namespace vanta

namespace vanta::physics2d {

void AddCollider(Collider2D& collider);
void RemoveCollider(Collider2D& collider);
bool ColliderContains(const Collider2D& collider, const glm::vec2& point);
void AddBody(Rigidbody2D& body);
void RemoveBody(Rigidbody2D& body);
// Type, mass, damping, gravity scale or rotation freeze changed.
void BodySettingsChanged(Rigidbody2D& body);
void AddJoint(Joint2D& joint);
void RemoveJoint(Joint2D& joint);
void JointChanged(Joint2D& joint);
bool JointReaction(const Joint2D& joint, glm::vec2& force, float& torque);

// Angular values in degrees.
bool GetVelocity(const Rigidbody2D& body, glm::vec2& linear, float& angular);
bool SetVelocity(Rigidbody2D& body, const glm::vec2* linear, const float* angular);
bool GetPose(const Rigidbody2D& body, glm::vec2& position, float& angle);
bool SetPose(Rigidbody2D& body, const glm::vec2& position, float angle);
bool ApplyForce(Rigidbody2D& body, const glm::vec2& force, ForceMode2D mode);
bool ApplyTorque(Rigidbody2D& body, float torque, ForceMode2D mode);
bool IsSleeping(const Rigidbody2D& body);
void WakeUp(Rigidbody2D& body);

// A transform's turn about z in radians: the body angle the 2D world gives it.
float PlaneAngleOf(const Transform& transform);

void SetGravity(const glm::vec2& gravity);
glm::vec2 Gravity();
void Sync();
std::vector<RaycastHit2D> Raycast(const glm::vec2& origin, const glm::vec2& direction, float distance,
                                  std::int32_t mask, bool all);
enum class Probe { Point, Circle, Box };
// The colliders over the probe area; at most one unless `all`.
std::vector<Collider2D*> Overlap(Probe probe, const glm::vec2& center, const glm::vec2& size, float angle,
                                 std::int32_t mask, bool all);

}  // namespace vanta::physics2d

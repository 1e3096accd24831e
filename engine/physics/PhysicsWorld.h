#pragma once
// The components' side of the physics world (private to engine/physics). Every Bullet type lives
// in BulletWorld.cpp; these calls are all that reaches it. Calls for a body that is not in the
// world return false or do nothing, and the component keeps the values itself.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/Physics.h"

namespace vanta {
class Collider;
class Rigidbody;
class Joint;
}  // namespace vanta

namespace vanta::physics {

void AddCollider(Collider& collider);
void RemoveCollider(Collider& collider);
// The world box of the collider's shape; false when it is not in the world or has no shape.
bool ColliderAabb(const Collider& collider, glm::vec3& low, glm::vec3& high);
void AddBody(Rigidbody& body);
void RemoveBody(Rigidbody& body);
// Mass, drag, gravity or kinematic state changed.
void BodySettingsChanged(Rigidbody& body);
void AddJoint(Joint& joint);
void RemoveJoint(Joint& joint);
void JointChanged(Joint& joint);

bool GetVelocity(const Rigidbody& body, glm::vec3& linear, glm::vec3& angular);
bool SetVelocity(Rigidbody& body, const glm::vec3* linear, const glm::vec3* angular);
bool GetPose(const Rigidbody& body, glm::vec3& position, glm::quat& rotation);
bool SetPose(Rigidbody& body, const glm::vec3& position, const glm::quat& rotation);
bool ApplyForce(Rigidbody& body, const glm::vec3& force, ForceMode mode, bool torque);
bool IsSleeping(const Rigidbody& body);
void WakeUp(Rigidbody& body);

void SetGravity(const glm::vec3& gravity);
glm::vec3 Gravity();
void Sync();
bool Raycast(const Ray& ray, RaycastHit* hit, float maxDistance, std::int32_t mask);
std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance, std::int32_t mask);
std::vector<Collider*> OverlapSphere(const glm::vec3& center, float radius, std::int32_t mask);
std::vector<Collider*> OverlapBox(const glm::vec3& center, const glm::vec3& halfExtents, const glm::quat& orientation,
                                  std::int32_t mask);

}  // namespace vanta::physics

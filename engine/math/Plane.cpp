/*
 * Builds planes from a normal with a distance or point, or from three points.
 */
#include "engine/math/Plane.h"

#include "engine/math/VectorMath.h"

namespace vanta {

Plane::Plane(const glm::vec3& inNormal, float d) : normal(SafeNormalize(inNormal)), distance(d) {}

// Uses the normalised member, which is ready because `normal` is declared before `distance`.
Plane::Plane(const glm::vec3& inNormal, const glm::vec3& inPoint)
    : normal(SafeNormalize(inNormal)), distance(-glm::dot(normal, inPoint)) {}

// Points on one line give a zero normal.
Plane::Plane(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c)
    : normal(SafeNormalize(glm::cross(b - a, c - a))), distance(-glm::dot(normal, a)) {}

}  // namespace vanta

#pragma once
// A plane: the points p with dot(normal, p) + distance == 0, normal of unit length.
#include <glm/glm.hpp>

namespace vanta {

struct Plane {
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;

    Plane() = default;
    // The normal is normalised (a zero normal stays zero).
    Plane(const glm::vec3& inNormal, float d);
    Plane(const glm::vec3& inNormal, const glm::vec3& inPoint);
    // Through three points; the normal follows the winding a -> b -> c (right-hand rule).
    Plane(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c);

    float GetDistanceToPoint(const glm::vec3& point) const { return glm::dot(normal, point) + distance; }
    // True on the side the normal points to.
    bool GetSide(const glm::vec3& point) const { return GetDistanceToPoint(point) > 0.0f; }
    glm::vec3 ClosestPointOnPlane(const glm::vec3& point) const { return point - normal * GetDistanceToPoint(point); }
    Plane flipped() const { return Plane(-normal, -distance); }

    friend bool operator==(const Plane&, const Plane&) = default;
};

}  // namespace vanta

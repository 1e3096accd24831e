#pragma once
// A ray with the per-axis reciprocal direction and signs that box tests use.
#include <array>

#include "geometry/Vector3Double.h"

namespace Net3dBool {

enum class IntersectionType { None = 0, FrontFace = 1, BackFace = 2, Both = 3 };

class Ray {
public:
    enum class Sign { positive = 0, negative = 1 };

    Ray(const Vector3Double& origin, const Vector3Double& directionNormal, float minDistanceToConsider,
        float maxDistanceToConsider, IntersectionType intersectionType);
    Ray(const Ray& rayToCopy) = default;
    Ray& operator=(const Ray&) = default;

    Vector3Double origin;
    Vector3Double directionNormal;
    float minDistanceToConsider;
    float maxDistanceToConsider;
    Vector3Double oneOverDirection;
    bool isShadowRay = false;
    IntersectionType intersectionType;
    // negative where oneOverDirection is below 0, so a -0 direction component counts as negative.
    std::array<Sign, 3> sign;
};

}  // namespace Net3dBool

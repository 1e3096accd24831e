#pragma once
// A plane n · p = d with a unit normal n; points have signed distance n · p - d.
#include <cstddef>

#include "geometry/Ray.h"
#include "geometry/Vector3Double.h"

namespace Net3dBool {

struct Plane {
    static constexpr double TreatAsZero = 1e-5;

    double distanceToPlaneFromOrigin = 0;
    Vector3Double planeNormal;

    Plane() = default;
    Plane(const Vector3Double& planeNormal, double distanceFromOrigin);
    Plane(const Vector3Double& point0, const Vector3Double& point1, const Vector3Double& point2);
    // The distance is measured with the unit normal, so the plane passes through the point even
    // when the given normal is not of unit length.
    Plane(const Vector3Double& planeNormal, const Vector3Double& pointOnPlane);

    double GetDistanceFromPlane(const Vector3Double& point) const;
    // Distance along the ray to the plane; +infinity (inFront false) when the ray runs parallel.
    double GetDistanceToIntersection(const Ray& ray, bool& inFront) const;
    double GetDistanceToIntersection(const Vector3Double& pointOnLine, const Vector3Double& lineDirection) const;
    // A hit in front of the ray origin; from a point on the plane only when the ray leaves along
    // the normal side.
    bool RayHitPlane(const Ray& ray, double& distanceToHit, bool& hitFrontOfPlane) const;
    // True when the segment's ends lie on different sides of this plane or one lies on it, with the
    // crossing point; otherwise false and PositiveInfinity.
    bool LineHitPlane(const Vector3Double& start, const Vector3Double& end, Vector3Double& intersectionPosition) const;

    // Exactly equal distances and normals within TreatAsZero per component.
    friend bool operator==(const Plane& a, const Plane& b);
    bool Equals(const Plane& other) const { return *this == other; }
    // Only the distance is hashed: equality lets the normals differ slightly.
    std::size_t GetHashCode() const;
};

}  // namespace Net3dBool

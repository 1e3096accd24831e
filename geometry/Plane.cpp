/*
 * Builds planes with a unit normal and answers distance and intersection queries against them. The
 * ray and line queries divide the origin's offset from the plane by the direction's rate along the
 * normal, and treat a rate below TreatAsZero as parallel. The segment query compares the signed
 * distances of its two ends instead.
 */
#include "geometry/Plane.h"

#include <cmath>
#include <functional>
#include <limits>

namespace Net3dBool {

// The distance is kept as given, not rescaled with the normal: (0, 0, 2) with 4 is the plane z =
// 4.
Plane::Plane(const Vector3Double& normal, double distanceFromOrigin)
    : distanceToPlaneFromOrigin(distanceFromOrigin), planeNormal(normal.normalized()) {}

// The winding decides the facing: (0,0,0), (1,0,0), (0,1,0) give the normal (0,0,1). Collinear
// points have a zero cross product, which leaves the normal non-finite.
Plane::Plane(const Vector3Double& point0, const Vector3Double& point1, const Vector3Double& point2)
    : planeNormal(Vector3Double::Cross(point1 - point0, point2 - point0).normalized()) {
    distanceToPlaneFromOrigin = Vector3Double::Dot(planeNormal, point0);
}

Plane::Plane(const Vector3Double& normal, const Vector3Double& pointOnPlane) : planeNormal(normal.normalized()) {
    distanceToPlaneFromOrigin = Vector3Double::Dot(planeNormal, pointOnPlane);
}

double Plane::GetDistanceFromPlane(const Vector3Double& point) const {
    return Vector3Double::Dot(planeNormal, point) - distanceToPlaneFromOrigin;
}

double Plane::GetDistanceToIntersection(const Ray& ray, bool& inFront) const {
    inFront = false;
    const double normalDotDirection = Vector3Double::Dot(planeNormal, ray.directionNormal);
    if (std::abs(normalDotDirection) < TreatAsZero) return std::numeric_limits<double>::infinity();
    // Set from the facing alone: true when the ray runs against the normal, even if the returned
    // distance is negative.
    inFront = normalDotDirection < 0;
    return (distanceToPlaneFromOrigin - Vector3Double::Dot(planeNormal, ray.origin)) / normalDotDirection;
}

double Plane::GetDistanceToIntersection(const Vector3Double& pointOnLine, const Vector3Double& lineDirection) const {
    const double normalDotDirection = Vector3Double::Dot(planeNormal, lineDirection);
    if (std::abs(normalDotDirection) < TreatAsZero) return std::numeric_limits<double>::infinity();
    return (distanceToPlaneFromOrigin - Vector3Double::Dot(planeNormal, pointOnLine)) / normalDotDirection;
}

bool Plane::RayHitPlane(const Ray& ray, double& distanceToHit, bool& hitFrontOfPlane) const {
    distanceToHit = std::numeric_limits<double>::infinity();
    hitFrontOfPlane = false;
    const double normalDotDirection = Vector3Double::Dot(planeNormal, ray.directionNormal);
    if (std::abs(normalDotDirection) < TreatAsZero) return false;
    hitFrontOfPlane = normalDotDirection < 0;
    // Negative when the origin is on the normal side. For the plane z = 2, origin z = 5 and
    // direction (0, 0, -1) it is -3, which agrees with hitFrontOfPlane, and the distance is -3 /
    // -1 = 3.
    const double distanceToOrigin = distanceToPlaneFromOrigin - Vector3Double::Dot(planeNormal, ray.origin);
    if ((distanceToOrigin < 0) != hitFrontOfPlane) return false;  // the plane is behind the ray
    distanceToHit = distanceToOrigin / normalDotDirection;
    return true;
}

bool Plane::LineHitPlane(const Vector3Double& start, const Vector3Double& end,
                         Vector3Double& intersectionPosition) const {
    const double startDistance = GetDistanceFromPlane(start);
    const double endDistance = GetDistanceFromPlane(end);
    // The sign test below counts 0 as positive, so ends on the plane are handled first.
    if (startDistance == 0) {
        intersectionPosition = start;
        return true;
    }
    if (endDistance == 0) {
        intersectionPosition = end;
        return true;
    }
    if ((startDistance < 0) != (endDistance < 0)) {
        // Signed distances 3 and -1 give 3 / 4, three quarters of the way to end.
        intersectionPosition = start + (end - start) * (startDistance / (startDistance - endDistance));
        return true;
    }
    intersectionPosition = Vector3Double::PositiveInfinity;
    return false;
}

bool operator==(const Plane& a, const Plane& b) {
    return a.distanceToPlaneFromOrigin == b.distanceToPlaneFromOrigin &&
           a.planeNormal.Equals(b.planeNormal, Plane::TreatAsZero);
}

std::size_t Plane::GetHashCode() const {
    return std::hash<double>{}(distanceToPlaneFromOrigin == 0 ? 0.0 : distanceToPlaneFromOrigin);
}

}  // namespace Net3dBool

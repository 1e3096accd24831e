/*
 * Pins down the numeric conventions of bounds, planes and rays: tolerances, signs, and what the
 * out parameters hold on a miss. Planes are stored as a unit normal with a signed distance from
 * the origin, and the tests reach the same plane by several constructors. Most comparisons are
 * exact, which works because the inputs were picked to give results a double can hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/Bound.h"
#include "geometry/Plane.h"
#include "geometry/Ray.h"

namespace {

using Net3dBool::Bound;
using Net3dBool::IntersectionType;
using Net3dBool::Plane;
using Net3dBool::Ray;
using Net3dBool::Vector3Double;

TEST(BoundTest, WidensByEachVertexAndOverlapsWithinTheTolerance) {
    // Different vertices supply the limits: y takes its minimum from the second and its maximum
    // from the third.
    const Bound box({0, 0, 0}, {1, -1, 2}, {0.5, 3, 1});
    EXPECT_EQ(box.ToString(), "x: 0 .. 1\ny: -1 .. 3\nz: 0 .. 2");

    struct Case {
        const char* name;
        double gap;  // other box starts this far past x = 1
        bool overlaps;
    };
    // In y and z the boxes clearly overlap, so the gap in x decides. The tolerance lies between
    // 1e-11 and 1e-9, and the answer must be the same from either box.
    for (const Case& c : {Case{"touching", 0, true}, Case{"1e-11 apart", 1e-11, true}, Case{"1e-9 apart", 1e-9, false}}) {
        const std::vector<Vector3Double> points{{1 + c.gap, 0, 0}, {2, 1, 1}};
        const Bound other{std::span<const Vector3Double>(points)};
        EXPECT_EQ(box.Overlap(other), c.overlaps) << c.name;
        EXPECT_EQ(other.Overlap(box), c.overlaps) << c.name;
    }

    // Caught by hand instead of with EXPECT_THROW, because the message has to name the number of
    // vertices received.
    try {
        Bound(std::span<const Vector3Double>{});
        FAIL() << "an empty vertex list was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("got 0"), std::string::npos);
    }
}

TEST(PlaneTest, ConstructorsAgreeOnTheUnitNormalAndDistance) {
    // The edges (1, 0, 0) and (0, 1, 0) have the cross product (0, 0, 1), so the order of the
    // points sets which way the normal faces.
    const Plane fromPoints({0, 0, 2}, {1, 0, 2}, {0, 1, 2});
    EXPECT_EQ(fromPoints.planeNormal, Vector3Double(0, 0, 1));
    EXPECT_EQ(fromPoints.distanceToPlaneFromOrigin, 2);
    // The normal is brought to unit length but the distance is taken as given, so this is z = 2
    // and not z = 0.4.
    const Plane fromDistance({0, 0, 5}, 2.0);
    EXPECT_TRUE(fromDistance == fromPoints);
    // A non-unit normal: the plane still passes through the given point.
    const Plane fromPoint({0, 0, 5}, Vector3Double(3, 4, 2));
    // The dot product is taken with the unit normal; with the raw one it would be 10.
    EXPECT_EQ(fromPoint.distanceToPlaneFromOrigin, 2);
    EXPECT_EQ(fromPoint.GetDistanceFromPlane({9, 9, 2}), 0);
    // Distances are signed, negative on the side the normal points away from: -1 - 2 = -3.
    EXPECT_EQ(fromPoint.GetDistanceFromPlane({0, 0, -1}), -3);

    const Plane tilted({0, 0, 1.000001}, 2.0);
    EXPECT_TRUE(tilted == fromPoints) << "normals within 1e-5";
    EXPECT_EQ(tilted.GetHashCode(), fromPoints.GetHashCode()) << "equal planes hash equally";
    EXPECT_FALSE(Plane({0, 0, 1}, 2.0000001) == fromPoints);
}

TEST(PlaneTest, RaysHitFromTheFrontOrBackAndNotFromBehind) {
    const Plane floor({0, 1, 0}, 0.0);
    struct Case {
        const char* name;
        Vector3Double origin;
        Vector3Double direction;
        bool hit;
        double distance;
        bool front;
    };
    const double inf = INFINITY;
    // The front flag is true when the ray runs against the normal, even on a miss, as the last
    // case shows. A ray starting on the plane hits at distance 0 when it leaves along the normal
    // and misses when it goes the other way. Misses report an infinite distance.
    const Case cases[] = {
        {"from above, down", {0, 2, 0}, {0, -1, 0}, true, 2, true},
        {"from below, up", {0, -3, 0}, {0, 1, 0}, true, 3, false},
        {"from above, up", {0, 2, 0}, {0, 1, 0}, false, inf, false},
        {"parallel", {0, 2, 0}, {1, 0, 0}, false, inf, false},
        {"on the plane, along the normal", {4, 0, 0}, {0, 1, 0}, true, 0, false},
        {"on the plane, against the normal", {4, 0, 0}, {0, -1, 0}, false, inf, true},
    };
    for (const Case& c : cases) {
        // The rays ask for front faces, yet the case from below is a hit: RayHitPlane reports the
        // side and leaves filtering to its caller.
        const Ray ray(c.origin, c.direction, 0, INFINITY, IntersectionType::FrontFace);
        double distance = -1;
        // Starts as the opposite of the expected value, so the check fails if the call does not
        // write it.
        bool front = !c.front;
        EXPECT_EQ(floor.RayHitPlane(ray, distance, front), c.hit) << c.name;
        EXPECT_EQ(distance, c.distance) << c.name;
        EXPECT_EQ(front, c.front) << c.name;
    }
    bool inFront = true;
    EXPECT_EQ(floor.GetDistanceToIntersection(Ray({0, 5, 0}, {1, 0, 0}, 0, 1, IntersectionType::Both), inFront), inf);
    EXPECT_FALSE(inFront);
    // The direction is not normalised, so the result counts direction lengths: 5 / 2 = 2.5, though
    // the plane is 5 units away.
    EXPECT_EQ(floor.GetDistanceToIntersection(Vector3Double(0, 5, 0), Vector3Double(0, -2, 0)), 2.5);
}

TEST(PlaneTest, SegmentsCrossAPlaneOffTheOrigin) {
    const Plane shelf({0, 0, 1}, 2.0);
    struct Case {
        const char* name;
        Vector3Double start;
        Vector3Double end;
        bool hit;
        Vector3Double at;
    };
    // Going from z = 5 to z = 1, the plane at 2 is reached after 3/4 of the way, so x is 0.75 * 3
    // = 2.25. An end lying on the plane counts as a hit, and a miss sets the point to positive
    // infinity.
    const Case cases[] = {
        {"crossing", {1, 1, 0}, {1, 1, 4}, true, {1, 1, 2}},
        {"crossing downwards", {0, 0, 5}, {3, 0, 2 - 1}, true, {2.25, 0, 2}},
        {"start on the plane", {7, 0, 2}, {0, 0, 9}, true, {7, 0, 2}},
        {"end on the plane", {0, 0, 9}, {7, 0, 2}, true, {7, 0, 2}},
        // Both ends above the origin's parallel plane, but on opposite sides of this one.
        {"between origin plane and shelf", {0, 0, 1}, {0, 0, 3}, true, {0, 0, 2}},
        {"both above", {0, 0, 3}, {5, 5, 4}, false, Vector3Double::PositiveInfinity},
        {"both below", {0, 0, -1}, {0, 0, 1.5}, false, Vector3Double::PositiveInfinity},
    };
    for (const Case& c : cases) {
        Vector3Double at;
        EXPECT_EQ(shelf.LineHitPlane(c.start, c.end, at), c.hit) << c.name;
        EXPECT_EQ(at, c.at) << c.name << ": " << at.ToString();
    }
}

TEST(RayTest, ReciprocalDirectionAndSigns) {
    // Dividing by -0.0 gives negative infinity, and the sign entry has to agree with that. A plain
    // "less than zero" test would call -0.0 positive.
    const Ray ray({1, 2, 3}, {2, -0.0, -4}, 0.5f, 10, IntersectionType::BackFace);
    EXPECT_EQ(ray.oneOverDirection.x, 0.5);
    EXPECT_EQ(ray.oneOverDirection.y, -INFINITY);
    EXPECT_EQ(ray.sign[0], Ray::Sign::positive);
    EXPECT_EQ(ray.sign[1], Ray::Sign::negative) << "a -0 component counts as negative";
    EXPECT_EQ(ray.sign[2], Ray::Sign::negative);
    EXPECT_EQ(static_cast<int>(Ray::Sign::negative), 1);
    EXPECT_EQ(static_cast<int>(IntersectionType::Both), 3);

    Ray copy(ray);
    // Changing the copy must not reach the original, so the signs may not be shared between rays.
    copy.sign[0] = Ray::Sign::negative;
    EXPECT_EQ(ray.sign[0], Ray::Sign::positive) << "a copy has its own signs";
    EXPECT_EQ(copy.minDistanceToConsider, 0.5f);
    EXPECT_EQ(copy.intersectionType, IntersectionType::BackFace);
}

}  // namespace

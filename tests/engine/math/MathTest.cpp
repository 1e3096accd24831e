/*
 * Checks the engine's value types and math helpers against inputs worked out by hand, then the
 * transform code that uses them. The plain TESTs share no fixture; the last one runs under
 * EngineHarness because it creates scene objects. Vectors that pass through rounding are compared
 * with ExpectNear, while results that have to be exact, such as a zero fallback or the identity
 * rotation, use EXPECT_EQ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/math/Bounds.h"
#include "engine/math/NumberFormat.h"
#include "engine/math/Plane.h"
#include "engine/math/Random.h"
#include "engine/math/VectorMath.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"

namespace {

using vanta::Bounds;

// One tolerance covers the three components together, since the check is on the distance between
// the points. A NaN component makes that distance NaN, which fails as well.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, const char* what) {
    EXPECT_NEAR(glm::distance(actual, expected), 0.0f, 1e-5f) << what << ": (" << actual.x << ", " << actual.y << ", "
                                                              << actual.z << ")";
}

TEST(BoundsTest, IntersectsCountsTouchingFacesAndEncapsulateGrows) {
    // The arguments are centre and full size, so this box spans -1 to 1 on each axis.
    const Bounds unit({0, 0, 0}, {2, 2, 2});
    EXPECT_TRUE(unit.Intersects(Bounds({2, 0, 0}, {2, 2, 2})));   // faces touch at x = 1
    EXPECT_TRUE(unit.Intersects(Bounds({2, 2, 2}, {2, 2, 2})));   // corners touch
    // Half the size is 1, so this box starts at x = 1.001, just past the unit box's face at 1.
    EXPECT_FALSE(unit.Intersects(Bounds({2.001f, 0, 0}, {2, 2, 2})));
    EXPECT_TRUE(unit.Intersects(Bounds({0, 0, 0}, {0, 0, 0})));   // a point inside
    EXPECT_TRUE(unit.Contains({1, 1, 1}));

    Bounds grown = unit;
    // A point moves only the sides it lies beyond: max x goes from 1 to 3 and min y from -1 to -2.
    grown.Encapsulate(glm::vec3(3, -2, 0));
    EXPECT_EQ(grown.min(), glm::vec3(-1, -2, -1));
    EXPECT_EQ(grown.max(), glm::vec3(3, 1, 1));
    // This box spans 9.5 to 10.5 in z and lies inside the grown box in x and y, so only max z
    // moves.
    grown.Encapsulate(Bounds({0, 0, 10}, {1, 1, 1}));
    EXPECT_EQ(grown.max(), glm::vec3(3, 1, 10.5f));
}

TEST(PlaneTest, TheThreeWaysToMakeAPlaneAgree) {
    // The plane y = 2 facing up, three ways.
    const vanta::Plane fromPoints({0, 2, 0}, {0, 2, 1}, {1, 2, 0});
    // The normal comes first and has length 5, so it must be normalised before the distance is
    // taken: -(0*3 + 1*2 + 0*-1) = -2.
    const vanta::Plane fromPoint({0, 5, 0}, {3, 2, -1});
    const vanta::Plane fromDistance({0, 1, 0}, -2.0f);
    for (const auto* plane : {&fromPoints, &fromPoint, &fromDistance}) {
        ExpectNear(plane->normal, {0, 1, 0}, "normal");
        EXPECT_NEAR(plane->distance, -2.0f, 1e-6f);
        // The signed distance is dot(normal, point) + distance, here 5 - 2 = 3.
        EXPECT_NEAR(plane->GetDistanceToPoint({7, 5, 7}), 3.0f, 1e-6f);
        EXPECT_TRUE(plane->GetSide({0, 3, 0}));
    }
    // The winding decides the side.
    ExpectNear(vanta::Plane({0, 2, 0}, {1, 2, 0}, {0, 2, 1}).normal, {0, -1, 0}, "reversed winding");
    // Degenerate input gives a zero normal, not NaN.
    EXPECT_EQ(vanta::Plane({1, 1, 1}, {2, 2, 2}, {3, 3, 3}).normal, glm::vec3(0.0f));
}

TEST(VectorMathTest, GuardedNormaliseAngleAndLookRotation) {
    // The two lengths bracket the guard: 9e-6 counts as no direction, 2e-5 is still normalised.
    EXPECT_EQ(vanta::SafeNormalize(glm::vec3(9e-6f, 0, 0)), glm::vec3(0.0f));
    ExpectNear(vanta::SafeNormalize(glm::vec3(2e-5f, 0, 0)), {1, 0, 0}, "just above the guard");
    EXPECT_EQ(vanta::Angle({0, 0, 0}, {1, 0, 0}), 0.0f);
    EXPECT_NEAR(vanta::Angle({1, 0, 0}, {0, 3, 0}), 90.0f, 1e-4f);
    EXPECT_NEAR(vanta::Angle({1, 0, 0}, {1.0f, 1e-8f, 0}), 0.0f, 1e-3f);  // no NaN from rounding past 1

    // Where forward is parallel to up, or up is zero, their cross product vanishes and gives no
    // right axis, so those rows need a fallback.
    struct Case {
        glm::vec3 forward, up;
        const char* what;
    } cases[] = {
        {{0, 0, 1}, {0, 1, 0}, "identity"},
        {{1, 0, 0}, {0, 1, 0}, "turned right"},
        {{0, 1, 0}, {0, 1, 0}, "forward along up"},
        {{0, -3, 0}, {0, 1, 0}, "forward against up"},
        {{1, 2, 3}, {0, 0, 0}, "no up at all"},
    };
    for (auto& c : cases) {
        const glm::quat q = vanta::LookRotation(c.forward, c.up);
        ExpectNear(q * glm::vec3(0, 0, 1), glm::normalize(c.forward), c.what);
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f) << c.what;
    }
    const glm::quat turned = vanta::LookRotation({1, 0, 0});
    ExpectNear(turned * glm::vec3(0, 1, 0), {0, 1, 0}, "up stays up");
    // No direction gives the identity; glm's constructor takes w first.
    const glm::quat none = vanta::LookRotation({0, 0, 0});
    EXPECT_EQ(none, glm::quat(1, 0, 0, 0));
}

TEST(RandomTest, ASeedRepeatsItsSequenceAndRangesHoldTheirEnds) {
    vanta::Random a(42), b(42);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.Range(0.0f, 360.0f), b.Range(0.0f, 360.0f));
    vanta::Random r(7);
    for (int i = 0; i < 1000; ++i) {
        const float f = r.Range(-1.0f, 1.0f);
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 1.0f);
        // The integer range leaves out its upper end, so only 2, 3 and 4 may come up.
        const int n = r.Range(2, 5);
        EXPECT_GE(n, 2);
        EXPECT_LT(n, 5);
    }
    // An empty integer range returns its bound.
    EXPECT_EQ(r.Range(3, 3), 3);
    vanta::Random::Shared().InitState(5);
    const float first = vanta::Random::Shared().value();
    vanta::Random::Shared().InitState(5);
    EXPECT_EQ(vanta::Random::Shared().value(), first);
}

TEST(NumberFormatTest, ShortestTextThatReadsBackTheSame) {
    EXPECT_EQ(vanta::FormatNumber(0.1f), "0.1");
    // The float above must not be widened to double before printing, or it would read
    // 0.10000000149011612.
    EXPECT_EQ(vanta::FormatNumber(0.1), "0.1");
    EXPECT_EQ(vanta::FormatNumber(1.05f), "1.05");
    EXPECT_EQ(vanta::FormatNumber(-0.0f), "-0");
    EXPECT_EQ(vanta::FormatNumber(1e20f), "1e+20");
    EXPECT_EQ(vanta::FormatNumber(std::numeric_limits<float>::quiet_NaN()), "nan");
    const float odd = 0.1f + 0.2f;
    EXPECT_EQ(std::stof(vanta::FormatNumber(odd)), odd);
}

class TransformMathTest : public vanta::test::EngineHarness {};

TEST_F(TransformMathTest, ForwardSetterAndPlacedInstantiate) {
    auto& object = vanta::SceneObject::Create("pointer");
    object.transform().setForward({0, 0, -2});
    ExpectNear(object.transform().forward(), {0, 0, -1}, "forward");
    object.transform().setForward({0, 0, 0});
    ExpectNear(object.transform().forward(), {0, 0, -1}, "a zero forward changes nothing");

    auto& parent = vanta::SceneObject::Create("parent");
    parent.transform().setPosition({10, 0, 0});
    const glm::quat rotation = vanta::LookRotation({1, 0, 0});
    // Position and rotation are in world space: under a parent at x = 10 the local position
    // becomes (-9, 2, 3).
    auto& copy = vanta::Instantiate(object, glm::vec3(1, 2, 3), rotation, &parent.transform());
    EXPECT_EQ(copy.name(), "pointer(Clone)");
    EXPECT_EQ(copy.transform().parent(), &parent.transform());
    ExpectNear(copy.transform().position(), {1, 2, 3}, "world position");
    // The source faces -z. Combining its rotation with the given one would end up facing -x, so +x
    // shows that the given one replaces it.
    ExpectNear(copy.transform().forward(), {1, 0, 0}, "world forward");
}

}  // namespace

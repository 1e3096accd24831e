/*
 * Pins down the double-precision vector: its arithmetic, checked indexing, ordering by length,
 * equality, text and hashing. Most arithmetic goes through one table of actual and expected
 * vectors compared exactly, and results that pass through trigonometry get a small tolerance
 * instead. The remaining tests concentrate on rules that are easy to break unnoticed, such as
 * ties, strict bounds and signed zeros.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "geometry/Vector3Double.h"

namespace {

using Net3dBool::Vector3Double;

struct OperationCase {
    const char* name;
    Vector3Double actual;
    Vector3Double expected;
};

TEST(Vector3DoubleTest, OperationsGiveTheirComponentwiseResults) {
    // Mixed signs and distinct sizes make a swapped component or operand visible. Lerp with t = 2
    // gives 1 + 2 * (4 - 1) = 7 in x, so t is not clamped to 1.
    const Vector3Double a(1, -2, 3);
    const Vector3Double b(4, 5, -6);
    const OperationCase cases[] = {
        {"+", a + b, {5, 3, -3}},
        {"-", a - b, {-3, -7, 9}},
        {"negation", -a, {-1, 2, -3}},
        {"Add", Vector3Double::Add(a, b), {5, 3, -3}},
        {"Subtract", Vector3Double::Subtract(a, b), {-3, -7, 9}},
        {"v * s", a * 2.0, {2, -4, 6}},
        {"s * v", 2.0 * a, {2, -4, 6}},
        {"v * w", a * b, {4, -10, -18}},
        {"Multiply(v, w)", Vector3Double::Multiply(a, b), {4, -10, -18}},
        {"Divide(v, s)", Vector3Double::Divide(a, 2), {0.5, -1, 1.5}},
        {"v / s", a / 4.0, {0.25, -0.5, 0.75}},
        {"s / v", 6.0 / a, {6, -3, 2}},
        {"Divide(v, w)", Vector3Double::Divide(b, a), {4, -2.5, -2}},
        {"ComponentMin", Vector3Double::ComponentMin(a, b), {1, -2, -6}},
        {"ComponentMax", Vector3Double::ComponentMax(a, b), {4, 5, 3}},
        {"Clamp", Vector3Double::Clamp({-5, 0.5, 9}, {0, 0, 0}, {1, 1, 1}), {0, 0.5, 1}},
        {"Cross", Vector3Double::Cross(Vector3Double::right, Vector3Double::up), Vector3Double::forward},
        {"Lerp past 1", Vector3Double::Lerp(a, b, 2), {7, 12, -15}},
        {"BaryCentric", Vector3Double::BaryCentric({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, 0.25, 0.5), {0.5, 1, 0}},
        {"normalized", Vector3Double(0, 0, -4).normalized(), {0, 0, -1}},
        {"normalized multiplies by 1 / magnitude", Vector3Double(0, 3, 4).normalized(), Vector3Double(0, 3, 4) * (1 / 5.0)},
        {"from an array", Vector3Double(std::vector<double>{7, 8, 9, 10}), {7, 8, 9}},
    };
    // Exact equality is intended. It tells 3 * (1 / 5.0) from 3 / 5.0, which differ in the last
    // bit, so normalized has to keep multiplying by the reciprocal.
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name << ": " << c.actual.ToString();

    Vector3Double lerped;
    Vector3Double::Lerp(a, b, 0.5, lerped);
    EXPECT_EQ(lerped, Vector3Double(2.5, 1.5, -1.5));
    EXPECT_EQ(Vector3Double::Dot(a, b), 4 - 10 - 18);
    EXPECT_EQ(Vector3Double(3, 4, 12).magnitude(), 13);
    EXPECT_EQ(a.sqrMagnitude(), 14);
    EXPECT_EQ(a.MaxComponent(), 3);
    // The components compare with their signs: the smallest is -2, not the 1 that is nearest to
    // zero.
    EXPECT_EQ(a.MinComponent(), -2);
    EXPECT_NEAR(Vector3Double::Angle(Vector3Double::right, {1, 1, 0}), 45, 1e-12);
    EXPECT_NEAR(Vector3Double::AngleInRadian(Vector3Double::right, Vector3Double::up), std::numbers::pi / 2, 1e-15);
    EXPECT_TRUE(Vector3Double::Collinear({0, 0, 0}, {1, 1, 1}, {2, 2, 2.0000001}, 1e-5));
    EXPECT_FALSE(Vector3Double::Collinear({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1e-5));
    EXPECT_EQ(Vector3Double::SizeInBytes, 24);
    // The reciprocal of a zero length is infinite, and zero times infinity is NaN.
    EXPECT_TRUE(std::isnan(Vector3Double::zero.normalized().x)) << "normalising zero is not guarded";
}

TEST(Vector3DoubleTest, IndexerReadsAndWritesAndNamesTheTypeOnABadIndex) {
    Vector3Double v(1, 2, 3);
    v[2] = 9;
    // Indexing a non-const vector gives a stand-alone reference object, not a double, hence the
    // cast before adding: 1 + 2 + 9 = 12.
    EXPECT_EQ(static_cast<double>(v[0]) + v[1] + v[2], 12);
    const Vector3Double& readOnly = v;
    EXPECT_EQ(readOnly[2], 9);

    // Returns the exception's text, or "no error" when nothing is thrown, so a missing check
    // appears as a readable mismatch.
    auto message = [](auto&& action) {
        try {
            action();
        } catch (const std::out_of_range& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { (void)readOnly[3]; }), "Get index of Vector3Double is out of range.");
    EXPECT_EQ(message([&] { (void)static_cast<double>(v[-1]); }), "Get index of Vector3Double is out of range.");
    // The same index operator reports "Get" or "Set" depending on whether its result is read or
    // assigned, so the range check has to wait for that use.
    EXPECT_EQ(message([&] { v[3] = 1; }), "Set index of Vector3Double is out of range.");
    EXPECT_EQ(v, Vector3Double(1, 2, 9)) << "a refused write changes nothing";

    try {
        // Two values are too few and the message gives the count received, whereas the table above
        // accepts four and ignores the last.
        Vector3Double(std::vector<double>{1, 2});
        FAIL() << "a short array was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("got 2"), std::string::npos) << error.what();
    }
}

TEST(Vector3DoubleTest, MinAndMaxCompareLengthsAndSettleTiesOppositely) {
    // Both have length 3 but point in different directions, so the result shows which argument a
    // tie selects.
    const Vector3Double l(3, 0, 0);
    const Vector3Double r(0, 0, -3);
    EXPECT_EQ(Vector3Double::Min(l, r), r) << "a tie gives the second";
    EXPECT_EQ(Vector3Double::Max(l, r), l) << "a tie gives the first";
    EXPECT_EQ(Vector3Double::Min({1, 0, 0}, r), Vector3Double(1, 0, 0));
    // Length 3 beats length 1. A componentwise maximum would give (1, 0, 0) here instead.
    EXPECT_EQ(Vector3Double::Max({1, 0, 0}, r), r);
}

TEST(Vector3DoubleTest, ToleranceEqualityIsStrict) {
    const Vector3Double v(1, 2, 3);
    EXPECT_FALSE(v.Equals(v, 0)) << "strict bounds: a tolerance of 0 never holds";
    EXPECT_TRUE(v.Equals({1.05, 2, 2.95}, 0.1));
    // 1.25, 1 and 0.25 are exact in binary, so the difference equals the tolerance precisely and
    // the strict comparison fails.
    EXPECT_FALSE(v.Equals({1.25, 2, 3}, 0.25));
    EXPECT_TRUE(v.Equals(v));
    EXPECT_TRUE(Vector3Double(0.0, 0, 0) == Vector3Double(-0.0, 0, 0));
    EXPECT_NE(v, Vector3Double(1, 2, 3.0000001));
}

TEST(Vector3DoubleTest, TextAndHashes) {
    EXPECT_EQ(Vector3Double(1, -2.5, 0.1).ToString(), "(1, -2.5, 0.1)");
    EXPECT_EQ(Vector3Double(1e-6, 1e20, 123456.75).ToString(), "(1e-06, 1e+20, 123456.75)");
    EXPECT_EQ(Vector3Double::NegativeInfinity.ToString(), "(-inf, -inf, -inf)");
    // The text is the shortest that still identifies the number: 1e-04 takes five characters and
    // 0.0001 six. Negative zero keeps its sign.
    EXPECT_EQ(Vector3Double(0.0001, 1.0 / 3, -0.0).ToString(), "(1e-04, 0.3333333333333333, -0)");

    // The two zeros compare equal but differ in their bits, so hashing the raw bits would break
    // lookups in the set below.
    EXPECT_EQ(Vector3Double(0.0, 1, 2).GetHashCode(), Vector3Double(-0.0, 1, 2).GetHashCode())
        << "equal vectors hash equally";
    std::unordered_set<Vector3Double> set{{1, 2, 3}, {3, 2, 1}, {1, 2, 3}};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace

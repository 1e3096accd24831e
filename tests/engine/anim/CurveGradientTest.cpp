/*
 * Checks keyframe curves and colour gradients first as plain values, then as component fields
 * filled from JSON. The value tests build a curve or gradient in code and compare Evaluate with
 * results worked by hand. The scene test registers a component holding both, applies JSON to one
 * instance and copies it to a second. That copy then serves as the reference when a malformed key
 * must change nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/anim/AnimationCurve.h"
#include "engine/anim/Gradient.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"

namespace vanta::test {
namespace {

TEST(AnimationCurveTest, HermiteAtAndBetweenKeysClampedOutside) {
    // Keyframe fields run time, value, in tangent, out tangent. At t = 2.5 the value parts cancel,
    // 0.5·1 + 0.5·(-1) = 0, so 0.375 comes from the in tangent alone: h11 = -0.125 times -3.
    AnimationCurve curve({Keyframe{0, 0, 0, 2}, Keyframe{2, 1, 0, 0}, Keyframe{3, -1, -3, 0}});
    struct Case {
        float time, expected;
    };
    // Between keys: h10·dt·out0 + h01·v1 (+ h11·dt·in1), worked by hand.
    const Case cases[] = {
        {0.0f, 0.0f}, {2.0f, 1.0f}, {3.0f, -1.0f},           // at the keys
        {0.5f, 0.71875f},                                    // s = 0.25, dt = 2
        {2.5f, 0.375f},                                      // s = 0.5, dt = 1, in tangent -3
        {-10.0f, 0.0f}, {3.5f, -1.0f}, {1e9f, -1.0f},        // clamped outside
    };
    for (const auto& c : cases) EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-6f) << "t = " << c.time;
    EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(AnimationCurve::Linear(0, 0, 1, 2).Evaluate(0.25f), 0.5f);
}

TEST(AnimationCurveTest, InfiniteTangentHoldsAndKeysStaySorted) {
    const float inf = std::numeric_limits<float>::infinity();
    // The keys are given out of order, so the curve has to sort them. The infinite out tangent at
    // time 0 holds the value 2 right up to the key at 1.
    AnimationCurve curve({Keyframe{1, 5, 0, 0}, Keyframe{0, 2, 0, inf}});
    EXPECT_FLOAT_EQ(curve.Evaluate(0.9f), 2.0f);
    EXPECT_EQ(curve.AddKey(Keyframe{0.5f, 3, 0, 0}), 1);
    // A second key at a time already taken is refused with -1, and the earlier value 3 stays.
    EXPECT_EQ(curve.AddKey(Keyframe{0.5f, 9, 0, 0}), -1);
    EXPECT_FLOAT_EQ(curve.keys()[1].value, 3.0f);
}

TEST(GradientTest, BlendsAndStepsWithClampedTime) {
    Gradient g;
    g.SetKeys({{glm::vec3(1, 0, 0), 0.0f}, {glm::vec3(0, 0, 1), 1.0f}}, {{1.0f, 0.0f}, {0.0f, 1.0f}});
    auto near = [](glm::vec4 a, glm::vec4 b) { return glm::all(glm::lessThan(glm::abs(a - b), glm::vec4(1e-6f))); };
    EXPECT_TRUE(near(g.Evaluate(0.25f), glm::vec4(0.75f, 0, 0.25f, 0.75f)));
    EXPECT_TRUE(near(g.Evaluate(-1.0f), glm::vec4(1, 0, 0, 1)));
    EXPECT_TRUE(near(g.Evaluate(2.0f), glm::vec4(0, 0, 1, 0)));
    // Between two keys Fixed shows the later one, so 0.25 already gives the colour and alpha set
    // at 1. A time exactly on a key gives that key.
    g.mode = GradientMode::Fixed;
    EXPECT_TRUE(near(g.Evaluate(0.25f), glm::vec4(0, 0, 1, 0)));
    EXPECT_TRUE(near(g.Evaluate(0.0f), glm::vec4(1, 0, 0, 1)));
    EXPECT_TRUE(near(Gradient().Evaluate(0.5f), glm::vec4(1.0f)));
}

class CurveHolder : public Behaviour {
public:
    AnimationCurve curve;
    Gradient gradient;
};

struct NoContext : FieldContext {
    SceneObject* ResolveObject(const std::string&) const override { return nullptr; }
    SceneObject* Remap(SceneObject* original) const override { return original; }
};

using CurveFieldTest = EngineHarness;

TEST_F(CurveFieldTest, CurvesAndGradientsAreSceneDataFields) {
    static bool registered = false;
    if (!registered) {
        ComponentRegistry::Register<CurveHolder>("Test.CurveHolder").Field("curve", &CurveHolder::curve).Field("gradient", &CurveHolder::gradient);
        registered = true;
    }
    auto& holder = SceneObject::Create("Holder").AddComponent<CurveHolder>();
    // Keys may be arrays or objects. The second key omits its in tangent, which must come out as 0
    // for 0.71875 to hold at 0.5. With no alpha keys the gradient is opaque.
    ApplySettings(holder,
                  nlohmann::json::parse(R"({"curve": [[0, 0, 0, 2], {"time": 2, "value": 1}],
                      "gradient": {"colorKeys": [{"color": [0, 1, 0], "time": 0}], "alphaKeys": [], "mode": "Fixed"}})"),
                  NoContext{});
    EXPECT_NEAR(holder.curve.Evaluate(0.5f), 0.71875f, 1e-6f);
    EXPECT_EQ(holder.gradient.mode, GradientMode::Fixed);
    EXPECT_EQ(holder.gradient.Evaluate(0.7f), glm::vec4(0, 1, 0, 1));

    auto& copy = SceneObject::Create("Copy").AddComponent<CurveHolder>();
    CopySettings(holder, copy, NoContext{});
    EXPECT_EQ(copy.curve, holder.curve);
    EXPECT_EQ(copy.gradient, holder.gradient);

    // A malformed key is reported and leaves the setting as it was.
    ApplySettings(holder, nlohmann::json::parse(R"({"curve": [[1]]})"), NoContext{});
    EXPECT_TRUE(log.Contains(LogType::Error, "Test.CurveHolder.curve"));
    EXPECT_EQ(holder.curve, copy.curve);
}

}  // namespace
}  // namespace vanta::test

#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/anim/Animation.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "tests/support/EngineHarness.h"

namespace vanta::test {
namespace {

class EventLog : public Behaviour {
public:
    std::vector<std::string> calls;
    void Hit(const std::string& tag) { calls.push_back(tag); }
    void Count(int n) { calls.push_back("count " + std::to_string(n)); }
};

class AnimationTest : public EngineHarness {
protected:
    AnimationTest() {
        static bool registered = false;
        if (!registered) {
            ComponentRegistry::Register<EventLog>("Test.EventLog").Method("Hit", &EventLog::Hit).Method("Count", &EventLog::Count);
            registered = true;
        }
        clock().setDelta(0.125);
    }
    static std::shared_ptr<AnimationClip> Clip(const std::string& wrap) {
        return AnimationClip::FromJson(nlohmann::json::parse(R"({"name": "Wave", "length": 1, "wrapMode": ")" + wrap + R"(",
            "curves": [{"path": "", "property": "localPosition.y", "keys": [[0, 0, 2, 2], [1, 2, 2, 2]]}],
            "events": [{"time": 0.5, "functionName": "Hit", "stringParameter": "mid"},
                       {"time": 0, "functionName": "Hit", "stringParameter": "start"},
                       {"time": 1, "functionName": "Hit", "stringParameter": "end"},
                       {"time": 0.5, "functionName": "Count", "intParameter": 3},
                       {"time": 0.75, "functionName": "Missing"}]})"));
    }
};

TEST_F(AnimationTest, OnceClipFiresEachEventOnceAndDrivesItsCurve) {
    auto& object = SceneObject::Create("Actor");
    auto& events = object.AddComponent<EventLog>();
    auto& animation = object.AddComponent<Animation>();
    animation.clip = Clip("Once");
    Step(4);
    EXPECT_NEAR(object.transform().localPosition().y, 1.0f, 1e-5f);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"start", "mid", "count 3"}));
    EXPECT_TRUE(animation.isPlaying());
    Step(4);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"start", "mid", "count 3", "end"}));
    EXPECT_FALSE(animation.isPlaying());
    EXPECT_FLOAT_EQ(animation.GetState("Wave")->time, 0.0f);
    Step(8);
    EXPECT_EQ(events.calls.size(), 4u);
}

TEST_F(AnimationTest, LoopingClipFiresAgainEachCycleNeverTwicePerCrossing) {
    auto& object = SceneObject::Create("Actor");
    auto& events = object.AddComponent<EventLog>();
    auto& animation = object.AddComponent<Animation>();
    animation.clip = Clip("Loop");
    Step(8);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"start", "mid", "count 3", "end"}));
    Step();
    EXPECT_EQ(events.calls.back(), "start");
    EXPECT_EQ(events.calls.size(), 5u);
    // A frame spanning two cycles crosses each event twice.
    events.calls.clear();
    animation.Advance(2.0f);
    EXPECT_EQ(std::count(events.calls.begin(), events.calls.end(), "mid"), 2);
}

TEST_F(AnimationTest, StatesByNameWithNormalizedTimeInClipSeconds) {
    auto& object = SceneObject::Create("Actor");
    auto& animation = object.AddComponent<Animation>();
    animation.playAutomatically = false;
    auto clip = Clip("Once");
    clip->length = 2;
    animation.AddClip(clip, "Wave");
    auto* state = animation["Wave"];
    ASSERT_NE(state, nullptr);
    EXPECT_FLOAT_EQ(state->length(), 2.0f);
    state->setNormalizedTime(0.5f);
    EXPECT_FLOAT_EQ(state->time, 1.0f);
    state->time = 1.5f;
    EXPECT_FLOAT_EQ(state->normalizedTime(), 0.75f);
    EXPECT_EQ(animation["Nope"], nullptr);
    EXPECT_FALSE(animation.Play("Nope"));
    Step();
    EXPECT_FALSE(animation.isPlaying());
    EXPECT_TRUE(animation.Play("Wave"));
    state->speed = 2;
    Step();
    EXPECT_FLOAT_EQ(state->time, 1.75f);
    animation.Stop();
    EXPECT_FALSE(animation.IsPlaying("Wave"));
    EXPECT_FLOAT_EQ(state->time, 0.0f);
}

TEST_F(AnimationTest, RotationPartsAreSetTogetherNormalisedAndStepKeysHold) {
    auto& object = SceneObject::Create("Turner");
    auto& animation = object.AddComponent<Animation>();
    animation.playAutomatically = false;
    // A quarter turn about y as quaternion parts at 1 s, with a step key on x of the position.
    auto clip = AnimationClip::FromJson(nlohmann::json::parse(R"({"name": "Turn", "length": 1, "curves": [
        {"property": "localRotation.y", "keys": [[0, 0, 0, 0], [1, 0.7071068, 0, 0]]},
        {"property": "localRotation.w", "keys": [[0, 1, 0, 0], [1, 0.7071068, 0, 0]]},
        {"property": "localPosition.x", "keys": [[0, 5, 0, 3.4028235e38], [1, 9, 0, 0]]}]})"));
    animation.Sample(*clip, 1.0f);
    EXPECT_NEAR(object.transform().localEulerAngles().y, 90.0f, 1e-3f);
    animation.Sample(*clip, 0.5f);
    EXPECT_NEAR(glm::length(object.transform().localRotation()), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(object.transform().localPosition().x, 5.0f);  // the step holds until the next key
    EXPECT_TRUE(std::isinf(clip->curves[2].curve.keys()[0].outTangent));
}

TEST(AnimationClipTest, MalformedClipsAreRefusedWithTheReason) {
    const char* bad[] = {
        R"([1, 2])",
        R"({"wrapMode": "Sideways"})",
        R"({"curves": [{"property": "colour.r", "keys": []}]})",
        R"({"events": [{"time": 1}]})",
        R"({"length": -1})",
    };
    for (const char* text : bad) EXPECT_THROW(AnimationClip::FromJson(nlohmann::json::parse(text)), std::invalid_argument) << text;
    auto clip = AnimationClip::FromJson(nlohmann::json::parse(R"({"events": [{"time": 2.5, "functionName": "F"}]})"), "Named");
    EXPECT_EQ(clip->name(), "Named");
    EXPECT_FLOAT_EQ(clip->length, 2.5f);
    auto again = AnimationClip::FromJson(clip->ToJson());
    EXPECT_EQ(again->events().size(), 1u);
    EXPECT_EQ(again->events()[0].functionName, "F");
}

}  // namespace
}  // namespace vanta::test

/*
 * Plays small clips built from JSON on scene objects and checks the pose, the events, the root
 * motion and the listener passes that result. The fixture fixes the frame at an eighth of a
 * second, so eight steps are one second of clip time and expected values can be worked out by
 * hand. Two helper behaviours record what the player calls: one the clip's events, the other the
 * move and IK passes. The last test parses clips alone, without scene or clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/anim/Animation.h"
#include "engine/anim/RegisterAnim.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "tests/support/EngineHarness.h"

namespace vanta::test {
namespace {

// Clip events find these methods by the names given at registration, not through C++ calls. The
// string or int parameter of the event becomes the argument.
class EventLog : public Behaviour {
public:
    std::vector<std::string> calls;
    void Hit(const std::string& tag) { calls.push_back(tag); }
    void Count(int n) { calls.push_back("count " + std::to_string(n)); }
};

class AnimationTest : public EngineHarness {
protected:
    AnimationTest() {
        // The fixture is constructed anew for each test while the registration outlives it, so the
        // flag has to be static to register the type only once.
        static bool registered = false;
        if (!registered) {
            ComponentRegistry::Register<EventLog>("Test.EventLog").Method("Hit", &EventLog::Hit).Method("Count", &EventLog::Count);
            registered = true;
        }
        // An eighth is exact in binary, so eight steps add up to exactly 1 and events at 0.5 or 1
        // are hit without rounding.
        clock().setDelta(0.125);
    }
    // A key is time, value, incoming and outgoing tangent; with both slopes at 2 the curve is the
    // straight line y = 2t. The events are deliberately not in time order, and the two at 0.5 must
    // keep the order in which they are listed. "Missing" has no method behind it and must not
    // disturb the others.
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
    // Reaches 0.5 s, where y is 1 and the events lying exactly on that time have already fired.
    Step(4);
    EXPECT_NEAR(object.transform().localPosition().y, 1.0f, 1e-5f);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"start", "mid", "count 3"}));
    EXPECT_TRUE(animation.isPlaying());
    // Lands exactly on the clip's length. The event at the very end still fires before the player
    // stops and rewinds to 0.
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
    // Stops exactly at the end of the first cycle. "end" has fired, but "start" of the next cycle
    // belongs to the following frame, so the shared moment does not count twice.
    Step(8);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"start", "mid", "count 3", "end"}));
    Step();
    EXPECT_EQ(events.calls.back(), "start");
    EXPECT_EQ(events.calls.size(), 5u);
    // A frame spanning two cycles crosses each event twice.
    events.calls.clear();
    // Nine steps have brought the clip to 1.125 s, so this goes to 3.125 s and crosses "mid" at
    // 1.5 and at 2.5.
    animation.Advance(2.0f);
    EXPECT_EQ(std::count(events.calls.begin(), events.calls.end(), "mid"), 2);
}

TEST_F(AnimationTest, StatesByNameWithNormalizedTimeInClipSeconds) {
    auto& object = SceneObject::Create("Actor");
    auto& animation = object.AddComponent<Animation>();
    animation.playAutomatically = false;
    auto clip = Clip("Once");
    // With a length other than 1, normalized time and seconds differ: 0.5 becomes 1 s, and 1.5 s
    // becomes 0.75.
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
    // A frame without automatic play must not start the clip, even though its state has a time
    // set.
    Step();
    EXPECT_FALSE(animation.isPlaying());
    EXPECT_TRUE(animation.Play("Wave"));
    state->speed = 2;
    // Play went on from the time set by hand: 1.5 s plus 0.125 at double speed gives 1.75.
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
    // Sample poses the object from a clip that was neither added nor played. At 1 s both parts are
    // 0.7071, a quarter turn about y.
    animation.Sample(*clip, 1.0f);
    EXPECT_NEAR(object.transform().localEulerAngles().y, 90.0f, 1e-3f);
    // Halfway the parts are about 0.354 and 0.854, a quaternion of length 0.92. Written as it is,
    // or one part at a time, it would not be a pure rotation, so it has to be normalised as a
    // whole.
    animation.Sample(*clip, 0.5f);
    EXPECT_NEAR(glm::length(object.transform().localRotation()), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(object.transform().localPosition().x, 5.0f);  // the step holds until the next key
    // The largest float in the JSON stands for an infinite tangent, which marks the step key, and
    // is turned into infinity on loading.
    EXPECT_TRUE(std::isinf(clip->curves[2].curve.keys()[0].outTangent));
}

// Hears the player's passes and notes what the object's pose was at each.
class PassLog : public Behaviour, public AnimatorListener {
public:
    // Returned from the move pass: true tells the player that the listener deals with the motion
    // itself.
    bool takeMotion = false;
    std::vector<std::string> calls;
    std::vector<glm::vec3> deltas;
    bool OnAnimatorMove() override {
        auto* animation = GetComponent<Animation>();
        calls.push_back("move");
        deltas.push_back(animation->deltaPosition());
        return takeMotion;
    }
    // Two decimals make the height comparable as text and show whether the pose was applied before
    // the pass.
    void OnAnimatorIK(int layer) override {
        char y[32];
        std::snprintf(y, sizeof y, "%.2f", transform().localPosition().y);
        calls.push_back("ik " + std::to_string(layer) + " y=" + y);
    }
};

std::shared_ptr<AnimationClip> RootWalk() {
    // Two units forward (+z) per second and a quarter turn about y per second, as root motion.
    return AnimationClip::FromJson(nlohmann::json::parse(R"({"name": "Walk", "length": 1, "wrapMode": "Loop", "curves": [
        {"property": "localPosition.z", "keys": [[0, 0, 2, 2], [1, 2, 2, 2]]},
        {"property": "localEulerAngles.y", "keys": [[0, 0, 0, 0], [1, 0, 0, 0]]}]})"));
}

TEST_F(AnimationTest, RootMotionMovesTheObjectInItsOwnFrameUnlessAListenerTakesIt) {
    auto& object = SceneObject::Create("Walker");
    object.transform().setPosition({1, 0, 0});
    object.transform().setLocalEulerAngles({0, 90, 0});  // forward is +x
    auto& animation = object.AddComponent<Animation>();
    animation.applyRootMotion = true;
    animation.clip = RootWalk();
    auto& listener = object.AddComponent<PassLog>();
    Step(12);  // 1.5 s: the loop wraps once on the way
    // From x = 1 the walk covers 1.5 s at 2 units per second. The object faces +x, so the clip's z
    // becomes the world's x and ends at 4. A wrap taken for a jump back from 2 to 0 would lose two
    // units.
    EXPECT_NEAR(object.transform().position().x, 4.0f, 1e-4f);
    EXPECT_NEAR(object.transform().position().z, 0.0f, 1e-4f);
    // Both angle keys of the clip are 0, so the object keeps its heading.
    EXPECT_NEAR(object.transform().localEulerAngles().y, 90.0f, 1e-3f);
    ASSERT_EQ(listener.deltas.size(), 12u);
    EXPECT_NEAR(listener.deltas.back().x, 0.25f, 1e-4f);

    // A listener that takes the motion moves the object itself: the player leaves it.
    listener.takeMotion = true;
    Step(4);
    EXPECT_NEAR(object.transform().position().x, 4.0f, 1e-4f);
    // The motion is still computed and offered, 2 units per second over an eighth of a second,
    // though the player no longer applies it.
    EXPECT_NEAR(animation.deltaPosition().x, 0.25f, 1e-4f);

    // Without root motion the curves write the pose again and no move pass runs.
    animation.applyRootMotion = false;
    listener.calls.clear();
    Step();
    EXPECT_TRUE(listener.calls.empty());
    // After 17 steps, or 2.125 s, the state's time lies 0.125 s into the cycle and z is 0.25. The
    // pose is absolute again and discards the position reached by walking.
    EXPECT_NEAR(object.transform().localPosition().z, 2.0f * animation.GetState("Walk")->time, 1e-4f);
    EXPECT_EQ(animation.deltaPosition(), glm::vec3(0.0f));
}

TEST_F(AnimationTest, TurningClipEndsWhereTheClipEndsSeenFromTheStartPose) {
    auto& object = SceneObject::Create("Turner");
    object.transform().setLocalEulerAngles({0, 90, 0});
    auto& animation = object.AddComponent<Animation>();
    animation.applyRootMotion = true;
    // In its own space the clip walks one unit along z while it turns a quarter about y.
    animation.clip = AnimationClip::FromJson(nlohmann::json::parse(R"({"name": "Arc", "length": 1, "curves": [
        {"property": "localPosition.z", "keys": [[0, 0, 1, 1], [1, 1, 1, 1]]},
        {"property": "localEulerAngles.y", "keys": [[0, 0, 90, 90], [1, 90, 90, 90]]}]})"));
    // Plays the whole second. Walking each frame's share along the already turned heading would
    // trace a curve; the motion has to be taken in the clip's own space so that the end lies one
    // unit straight ahead of the start.
    Step(8);
    // Started facing +x: one unit along x, facing -z.
    EXPECT_NEAR(object.transform().position().x, 1.0f, 1e-4f);
    EXPECT_NEAR(object.transform().position().z, 0.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(object.transform().forward(), glm::vec3(0, 0, -1)), 1.0f, 1e-4f);
}

TEST_F(AnimationTest, LayersPlayTogetherAndRaiseTheirIKPassAfterThePose) {
    RegisterAnimComponents();
    // Built inactive so that the clips and the listener are in place before the player first
    // wakes. The layers refer to clips by names that are added only later.
    auto built = BuildTemplate(nlohmann::json::parse(R"({"name": "Dancer", "active": false, "components": [
        {"type": "VantaEngine.Animation", "fields": {"playAutomatically": false, "layers": [
            {"name": "Base", "iKPass": true}, {"name": "Arms", "clips": ["Wave"]}, {"name": "Face", "iKPass": true, "clips": ["Blink"]}]}}]})"));
    ASSERT_TRUE(built) << built.error;
    SceneObject& object = *built.roots.front();
    auto& animation = *object.GetComponent<Animation>();
    ASSERT_EQ(animation.layers.size(), 3u);
    animation.AddClip(Clip("Loop"), "Wave");
    auto blink = Clip("Loop");
    blink->setName("Blink");
    // Without curves Blink does not touch the pose, so the height seen by the listener comes from
    // Wave alone.
    blink->curves.clear();
    animation.AddClip(blink, "Blink");
    auto& listener = object.AddComponent<PassLog>();
    object.SetActive(true);

    EXPECT_EQ(animation.GetState("Wave")->layer, 1);
    EXPECT_TRUE(animation.Play("Wave"));
    EXPECT_TRUE(animation.Play("Blink"));
    EXPECT_TRUE(animation.IsPlaying("Wave"));  // another layer: still playing
    Step(4);
    // Once per flagged layer per frame, in layer order, with the frame's pose already applied.
    ASSERT_EQ(listener.calls.size(), 8u);
    EXPECT_EQ(listener.calls[6], "ik 0 y=1.00");
    EXPECT_EQ(listener.calls[7], "ik 2 y=1.00");

    // A broken layer list in scene data is refused with the field named; the defaults stay.
    log.Clear();
    auto bad = BuildTemplate(nlohmann::json::parse(R"({"name": "Bad", "components": [
        {"type": "VantaEngine.Animation", "fields": {"layers": [{"iKPass": "yes"}]}}]})"));
    ASSERT_TRUE(bad.roots.size() == 1u);
    EXPECT_TRUE(bad.roots.front()->GetComponent<Animation>()->layers.empty());
    EXPECT_TRUE(log.Contains("layers"));
}

class RudeListener : public Behaviour, public AnimatorListener {
public:
    bool destroyOnMove = false;
    // Destroys its own object in the middle of the player's pass and then returns without touching
    // a member. The player has to notice that its object is gone before it goes on.
    bool OnAnimatorMove() override {
        if (destroyOnMove) DestroyImmediate(&gameObject());
        return true;
    }
    void OnAnimatorIK(int) override { throw std::runtime_error("ik went wrong"); }
};

TEST_F(AnimationTest, AListenerThatRaisesIsLoggedAndOneThatDestroysTheObjectEndsThePasses) {
    auto& object = SceneObject::Create("Rude");
    auto& animation = object.AddComponent<Animation>();
    animation.clip = RootWalk();
    animation.applyRootMotion = true;
    animation.layers = {AnimationLayer{"Base", true, {}}};
    // Added before the polite listener and so heard first. Its exception must not keep the pass
    // from the one behind it.
    auto& rude = object.AddComponent<RudeListener>();
    auto& polite = object.AddComponent<PassLog>();
    Step();
    EXPECT_TRUE(log.Contains("ik went wrong"));
    EXPECT_EQ(polite.calls.back(), "ik 0 y=0.00");  // the next listener still heard the pass

    rude.destroyOnMove = true;
    // The reference turns false once the object is destroyed, whereas the plain C++ references
    // above must no longer be used after that.
    Ref<SceneObject> alive(&object);
    // The object goes in the first of these frames; the second shows that later updates do not
    // reach for it.
    Step(2);
    EXPECT_FALSE(alive);
}

TEST(AnimationClipTest, MalformedClipsAreRefusedWithTheReason) {
    // In order: not an object, an unknown wrap mode, an unsupported property, an event without a
    // function name and a negative length.
    const char* bad[] = {
        R"([1, 2])",
        R"({"wrapMode": "Sideways"})",
        R"({"curves": [{"property": "colour.r", "keys": []}]})",
        R"({"events": [{"time": 1}]})",
        R"({"length": -1})",
    };
    for (const char* text : bad) EXPECT_THROW(AnimationClip::FromJson(nlohmann::json::parse(text)), std::invalid_argument) << text;
    // The JSON gives neither name nor length. The name falls back to the second argument, and the
    // length stretches to the last event at 2.5 s.
    auto clip = AnimationClip::FromJson(nlohmann::json::parse(R"({"events": [{"time": 2.5, "functionName": "F"}]})"), "Named");
    EXPECT_EQ(clip->name(), "Named");
    EXPECT_FLOAT_EQ(clip->length, 2.5f);
    // A clip written out and read back must keep its events, so ToJson has to produce what
    // FromJson accepts.
    auto again = AnimationClip::FromJson(clip->ToJson());
    EXPECT_EQ(again->events().size(), 1u);
    EXPECT_EQ(again->events()[0].functionName, "F");
}

}  // namespace
}  // namespace vanta::test

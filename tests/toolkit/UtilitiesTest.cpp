/*
 * Checks rectangle overlap and shuffling, the one-component transform setters, the same helpers
 * called from Lua, and the components that react to animation and particle events. The math tests
 * are plain function calls; the rest run on ToolkitHarness, which supplies the scene and the
 * clock. The Lua fixture adds an interpreter, so a script and the C++ assertions look at the same
 * scene objects. The animation tests let time pass through Step, 0.125 s a frame, and read the
 * outcome from component state or from counters raised by delegates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/anim/Animation.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/RectTransform.h"
#include "script/EngineBindings.h"
#include "script/LuaCall.h"
#include "tests/script/LuaTestSupport.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/anim/AnimationController.h"
#include "toolkit/util/D3FoodUtilsTransformExtension.h"
#include "toolkit/util/MathUtil.h"
#include "toolkit/lua/ToolkitBindings.h"

namespace toolkit::test {
namespace {

using D3GM_Utils::D3FoodUtilsTransformExtension;
using D3GM_Utils::MathUtil;
using vanta::Rect;

TEST(MathUtilTest, IntersectNeedsOverlapAndNormalisesBothRects) {
    struct Case {
        Rect a, b;
        bool hit;
    };
    const Case cases[] = {
        {{0, 0, 2, 2}, {1, 1, 2, 2}, true},
        {{0, 0, 2, 2}, {2, 0, 2, 2}, false},     // sharing the right edge
        {{0, 0, 2, 2}, {0, 2, 2, 2}, false},     // sharing the top edge
        {{0, 0, 2, 2}, {2, 2, 1, 1}, false},     // touching at a corner
        {{2, 2, -2, -2}, {1, 1, 0.5f, 0.5f}, true},  // negative size: the box [0, 2]²
        {{0, 0, 1, 1}, {3, 3, 1, 1}, false},
    };
    for (const auto& c : cases) {
        // Intersect takes its rects by reference and rewrites them, so each const case is copied
        // first and the sizes are checked on the copies. {2, 2, -2, -2} becomes {0, 0, 2, 2}.
        Rect a = c.a, b = c.b;
        EXPECT_EQ(MathUtil::Intersect(a, b), c.hit) << c.a.x << "," << c.a.y << " / " << c.b.x << "," << c.b.y;
        EXPECT_GE(a.width, 0);
        EXPECT_GE(a.height, 0);
    }
    // The origin moves by the negative size and the size changes sign: x = 5 - 3 = 2 with width 3,
    // y = 5 - 4 = 1 with height 4.
    Rect r{5, 5, -3, -4};
    MathUtil::FlipNegative(r);
    EXPECT_EQ(r, (Rect{2, 1, 3, 4}));
}

TEST(MathUtilTest, RandomSortIsAPermutationInVaryingOrders) {
    std::vector<int> items(50);
    for (int i = 0; i < 50; ++i) items[i] = i * 3;
    // One generator with a fixed seed serves the five rounds, so its state moves on between them;
    // two distinct orders in the set are enough to pass.
    vanta::Random random(42);
    std::set<std::vector<int>> orders;
    for (int round = 0; round < 5; ++round) {
        auto sorted = MathUtil::RandomSort(items, random);
        auto check = sorted;
        std::sort(check.begin(), check.end());
        EXPECT_EQ(check, items);
        orders.insert(sorted);
    }
    EXPECT_GT(orders.size(), 1u);
    EXPECT_TRUE(MathUtil::RandomSort(std::vector<int>{}).empty());
    EXPECT_EQ(MathUtil::RandomSort(std::vector<int>{7}), std::vector<int>{7});
}

using TransformSetterTest = ToolkitHarness;

TEST_F(TransformSetterTest, EachSetterChangesExactlyOneComponent) {
    auto& parent = vanta::SceneObject::Create("Parent");
    // Moves world and local space apart: a world x of 2.75 is a local x of -7.25, so a setter that
    // writes the wrong space fails.
    parent.transform().setPosition({10, 20, 30});
    auto& object = vanta::SceneObject::Create("Box");
    object.transform().SetParent(&parent.transform(), false);
    auto& box = vanta::RectTransform::Of(object);
    using X = D3FoodUtilsTransformExtension;
    struct Case {
        const char* name;
        std::function<void(float)> set;
        std::function<glm::vec3()> read;
        int axis;
    };
    auto& t = object.transform();
    // Two-part values get a z of 0, so one loop over three axes serves the rect cases too.
    auto v2 = [](glm::vec2 v) { return glm::vec3(v, 0); };
    const Case cases[] = {
        {"SetPosX", [&](float v) { X::SetPosX(t, v); }, [&] { return t.position(); }, 0},
        {"SetPosY", [&](float v) { X::SetPosY(t, v); }, [&] { return t.position(); }, 1},
        {"SetPosZ", [&](float v) { X::SetPosZ(t, v); }, [&] { return t.position(); }, 2},
        {"SetLocalPosX", [&](float v) { X::SetLocalPosX(t, v); }, [&] { return t.localPosition(); }, 0},
        {"SetLocalPosY", [&](float v) { X::SetLocalPosY(t, v); }, [&] { return t.localPosition(); }, 1},
        {"SetLocalPosZ", [&](float v) { X::SetLocalPosZ(t, v); }, [&] { return t.localPosition(); }, 2},
        {"SetLocalScaleX", [&](float v) { X::SetLocalScaleX(t, v); }, [&] { return t.localScale(); }, 0},
        {"SetLocalScaleY", [&](float v) { X::SetLocalScaleY(t, v); }, [&] { return t.localScale(); }, 1},
        {"SetLocalScaleZ", [&](float v) { X::SetLocalScaleZ(t, v); }, [&] { return t.localScale(); }, 2},
        {"SetAnchoredPosX", [&](float v) { X::SetAnchoredPosX(box, v); }, [&] { return v2(box.anchoredPosition()); }, 0},
        {"SetAnchoredPosY", [&](float v) { X::SetAnchoredPosY(box, v); }, [&] { return v2(box.anchoredPosition()); }, 1},
        {"SetWidth", [&](float v) { X::SetWidth(box, v); }, [&] { return v2(box.sizeDelta()); }, 0},
        {"SetHeight", [&](float v) { X::SetHeight(box, v); }, [&] { return v2(box.sizeDelta()); }, 1},
    };
    // Grows by 1.25 before each case (2.75, 4, 5.25 and so on), so a setter that does nothing
    // can't pass on a value left by an earlier case. The cases share one object, which is why the
    // old value is read afresh each time.
    float value = 1.5f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::vec3 before = c.read();
        value += 1.25f;
        c.set(value);
        const glm::vec3 after = c.read();
        for (int axis = 0; axis < 3; ++axis) {
            if (axis == c.axis) EXPECT_NEAR(after[axis], value, 1e-4f);
            else EXPECT_NEAR(after[axis], before[axis], 1e-4f);
        }
    }
}

class ToolkitLuaTest : public ToolkitHarness {
protected:
    ToolkitLuaTest() {
        vanta::script::OpenEngineBindings(state);
        toolkit::RegisterToolkitBindings(state);
    }
    vanta::script::LuaState state;
};

TEST_F(ToolkitLuaTest, UtilitiesFromLua) {
    auto& object = vanta::SceneObject::Create("Box");
    vanta::RectTransform::Of(object);
    auto& plain = vanta::SceneObject::Create("Plain");
    // The script's rect a spans [0, 2] once its negative width is turned round, and Intersect
    // writes that back into the Lua table, which is how a.x returns 0 and a.width 2. Sorting the
    // shuffled letters makes the joined string independent of the order drawn.
    auto result = vanta::script::DoString(state, R"(
        local a, b = {x = 2, y = 0, width = -2, height = 2}, {x = 2, y = 0, width = 1, height = 1}
        local hit = D3GM_Utils.MathUtil.Intersect(a, b)
        local sorted = D3GM_Utils.MathUtil.RandomSort({'a', 'b', 'c', 'd'})
        table.sort(sorted)
        D3GM_Utils.D3FoodUtilsTransformExtension.SetLocalPosY(VantaEngine.SceneObject.Find('Plain').transform, 4)
        D3GM_Utils.D3FoodUtilsTransformExtension.SetWidth(VantaEngine.SceneObject.Find('Box').transform, 321)
        return hit, a.x, a.width, table.concat(sorted)
    )");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(result[0].AsBool());  // [0, 2] and [2, 3] share an edge only
    EXPECT_EQ(result[1].AsNumber(), 0);
    EXPECT_EQ(result[2].AsNumber(), 2);
    EXPECT_EQ(result[3].AsString(), "abcd");
    EXPECT_FLOAT_EQ(plain.transform().localPosition().y, 4.0f);
    EXPECT_FLOAT_EQ(vanta::RectTransform::Of(object).sizeDelta().x, 321.0f);

    // Bad arguments come back as a failed result with a message: the first table has x but no y,
    // and Plain was given no RectTransform, so it has no width to set.
    auto bad = vanta::script::DoString(state, "D3GM_Utils.MathUtil.Intersect({x = 1}, {})");
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.error.find("a rect needs a number 'y'"), std::string::npos) << bad.error;
    auto noBox = vanta::script::DoString(state, "D3GM_Utils.D3FoodUtilsTransformExtension.SetWidth(VantaEngine.SceneObject.Find('Plain').transform, 3)");
    EXPECT_FALSE(noBox.ok);
    EXPECT_NE(noBox.error.find("has no interface box"), std::string::npos) << noBox.error;
}

class AnimationControllerTest : public ToolkitHarness {};

TEST_F(AnimationControllerTest, PlaysOnEnableDeactivatesAtTheEndEventAndResetsTime) {
    auto& object = vanta::SceneObject::Create("Popup");
    // Held inactive while the fields are filled in, because the controller plays
    // AnimationStateName as soon as it is enabled.
    object.SetActive(false);
    auto& animation = object.AddComponent<vanta::Animation>();
    animation.playAutomatically = false;
    animation.clip = vanta::AnimationClip::FromJson(nlohmann::json::parse(
        R"({"name": "Pop", "length": 1, "events": [{"time": 1, "functionName": "CompleteTool"}]})"));
    auto& controller = object.AddComponent<AnimationController>();
    controller.m_animation = &animation;
    controller.AnimationStateName = "Pop";
    int disabled = 0;
    controller.onDisable.Add(vanta::Delegate<>(vanta::DelegateKey{&disabled}, [&] { ++disabled; }));
    // A leftover time of 0.5 shows that enabling rewinds the state: it must read 0 afterwards,
    // before a frame has run.
    animation.GetState("Pop")->time = 0.5f;
    object.SetActive(true);
    EXPECT_TRUE(animation.isPlaying());
    EXPECT_FLOAT_EQ(controller.GetTime("Pop"), 0.0f);
    Step(4);
    EXPECT_FLOAT_EQ(controller.GetTime("Pop"), 0.5f);
    // The normalised time is a share of the clip's length, here 1 s, so 0.75 lands at 0.75 s. Two
    // more frames reach 1.0, where the CompleteTool event switches the object off, stops playback
    // and rewinds.
    controller.SetNormalizeTime("Pop", 0.75f);
    EXPECT_FLOAT_EQ(controller.GetTime("Pop"), 0.75f);
    Step(2);
    EXPECT_FALSE(object.activeSelf());
    EXPECT_EQ(disabled, 1);
    EXPECT_FALSE(animation.isPlaying());
    EXPECT_FLOAT_EQ(controller.GetTime("Pop"), 0.0f);
    EXPECT_FLOAT_EQ(controller.GetTime("Unknown"), 0.0f);
}

TEST_F(AnimationControllerTest, ParticleActionRelaysTheStopAndDestroyCallbackDestroys) {
    auto& object = vanta::SceneObject::Create("Puff");
    auto& system = object.AddComponent<vanta::ParticleSystem>();
    system.loop = false;
    system.duration = 0.25f;
    system.startLifetime = 0.25f;
    auto& action = object.AddComponent<ParticleAction>();
    int stops = 0;
    action.onStop.Add(vanta::Delegate<>(vanta::DelegateKey{&stops}, [&] { ++stops; }));
    // A full second, while emission ends at 0.25 s and the last particle is gone by about 0.5 s.
    // The spare frames would reveal a stop reported twice.
    Step(8);
    EXPECT_EQ(stops, 1);

    auto& doomed = vanta::SceneObject::Create("Doomed");
    auto& animation = doomed.AddComponent<vanta::Animation>();
    animation.clip = vanta::AnimationClip::FromJson(nlohmann::json::parse(
        R"({"name": "Die", "length": 0.25, "events": [{"time": 0.25, "functionName": "AnimationCallback_Destroy"}]})"));
    doomed.AddComponent<DestroyAnimCallback>();
    vanta::Ref<vanta::SceneObject> ref(&doomed);
    // Three frames make 0.375 s, one past the event at 0.25 s. The Ref turns false once its object
    // is destroyed, where a plain reference would dangle.
    Step(3);
    EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace toolkit::test

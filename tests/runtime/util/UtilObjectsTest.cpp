/*
 * Checks the object helpers of Util and the int-carrying scene event against a small scene tree.
 * The fixture registers a Counter component, builds Root with Panel/Button and Side from JSON, and
 * keeps the root so that tests can look objects up by path. Side's onPick already points at Button
 * and at Side itself, so one Invoke shows in the fields of two components. Registration has to
 * come before the build, since the JSON names the component type, its field and its methods as
 * strings.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneData.h"
#include "runtime/Util.h"
#include "runtime/VantaEventWithInt.h"
#include "tests/support/EngineHarness.h"

namespace {

using LuaFramework::Util;
using vanta::SceneObject;

// Records what reached it: picked starts at -1, so a pick of 0 would still be visible, and pokes
// counts calls that carry no argument.
class Counter : public vanta::Behaviour {
public:
    int picked = -1;
    int pokes = 0;
    VantaEventWithInt onPick;
    vanta::Event<int> changed;
    vanta::Callback<> done;
    void Pick(int index) { picked = index; }
    void Poke() { ++pokes; }
};

class UtilObjectsTest : public vanta::test::EngineHarness {
protected:
    UtilObjectsTest() {
        vanta::ComponentRegistry::Register<Counter>("Test.Counter")
            .Field("onPick", &Counter::onPick)
            .Event("changed", &Counter::changed)
            .Event("done", &Counter::done)
            .Method("Pick", &Counter::Pick)
            .Method("Poke", &Counter::Poke);
        auto built = vanta::BuildTemplate(nlohmann::json::parse(R"({
          "name": "Root", "children": [
            {"name": "Panel", "children": [{"name": "Button", "components": [{"type": "Test.Counter"}]}]},
            {"name": "Side", "components": [{"type": "Test.Counter", "fields": {"onPick": [
               {"target": "Panel/Button", "component": "Test.Counter", "method": "Pick"},
               {"target": "Side", "component": "Test.Counter", "method": "Poke"}]}}]}
          ]})"));
        root = built.roots.front();
    }
    SceneObject* root = nullptr;
};

TEST_F(UtilObjectsTest, ChildPeerAndGetFollowPaths) {
    auto* button = Util::Child(root, "Panel/Button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->name(), "Button");
    EXPECT_EQ(Util::Child(root, "Panel/Missing"), nullptr);
    EXPECT_EQ(Util::Peer(Util::Child(root, "Panel"), "Side")->name(), "Side");
    EXPECT_EQ(Util::Peer(root, "Side"), nullptr) << "a root has no parent to start from";
    EXPECT_NE(Util::Get<Counter>(root, "Panel/Button"), nullptr);
    EXPECT_EQ(Util::Get<Counter>(root, "Panel"), nullptr);
    EXPECT_EQ(Util::Child(static_cast<SceneObject*>(nullptr), "x"), nullptr);
}

TEST_F(UtilObjectsTest, AddReplacesComponentsOfTheKind) {
    auto* button = Util::Child(root, "Panel/Button");
    auto* old = button->GetComponent<Counter>();
    // A nonzero value marks the old component, so pokes == 0 below proves that Add made a new one
    // instead of handing back the existing one.
    old->pokes = 5;
    auto* fresh = Util::Add<Counter>(button);
    // No Step comes in between: the old component must be out of the lookup as soon as Add
    // returns.
    EXPECT_EQ(button->GetComponents<Counter>().size(), 1u);
    EXPECT_EQ(fresh->pokes, 0);
    EXPECT_EQ(Util::Add<Counter>(nullptr), nullptr);
}

TEST_F(UtilObjectsTest, ClearChildDestroysEveryChild) {
    Util::ClearChild(&root->transform());
    Step();
    EXPECT_EQ(root->transform().childCount(), 0);
    Util::ClearChild(nullptr);
}

// Pick receives the int and Poke takes none, so Invoke(3) must give picked 3 on Button, pokes 1 on
// Side and one runtime call with 3.
TEST_F(UtilObjectsTest, EventWithIntCallsSceneListenersThenRuntimeOnes) {
    auto* side = Util::Get<Counter>(root, "Side");
    std::vector<int> runtime;
    side->onPick.AddListener(vanta::Delegate<int>({}, [&](int v) { runtime.push_back(v); }));
    side->onPick.Invoke(3);
    EXPECT_EQ(Util::Get<Counter>(root, "Panel/Button")->picked, 3);
    EXPECT_EQ(side->pokes, 1);
    EXPECT_EQ(runtime, std::vector<int>{3});

    auto& copy = vanta::Instantiate(*root);
    auto* copiedSide = Util::Get<Counter>(&copy, "Side");
    copiedSide->onPick.Invoke(7);
    EXPECT_EQ(Util::Get<Counter>(&copy, "Panel/Button")->picked, 7) << "scene listeners are remapped to the copy";
    EXPECT_EQ(Util::Get<Counter>(root, "Panel/Button")->picked, 3);
}

TEST_F(UtilObjectsTest, ClearEventsDropsSubscribersOfTheNamedEventOnly) {
    auto* counter = Util::Get<Counter>(root, "Side");
    int changed = 0, done = 0;
    counter->changed.Add(vanta::Delegate<int>({}, [&](int) { ++changed; }));
    counter->done = [&] { ++done; };
    Util::ClearEvents(counter, "changed");
    Util::ClearEvents(counter, "nothing");
    counter->changed.Raise(1);
    counter->done();
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(done, 1);
    Util::ClearAllEvents(counter);
    // The callback is empty by now and calling it must do nothing, so done stays at 1.
    counter->done();
    EXPECT_EQ(done, 1);
    Util::ClearEvents(nullptr, "changed");
}

// From 0.2 the end value is 1 - 0.2 = 0.8. Stepping 0.6 seconds goes past the end of the run, and
// more than 20 values show that it moved gradually.
TEST_F(UtilObjectsTest, DOVlaueRunsFromTheStartToItsComplementInHalfASecond) {
    std::vector<float> values;
    Util::DOVlaue(0.2f, [&](float v) { values.push_back(v); });
    StepSeconds(0.6);
    ASSERT_FALSE(values.empty());
    EXPECT_NEAR(values.back(), 0.8f, 1e-5f);
    EXPECT_GT(values.size(), 20u);
}

}  // namespace

/*
 * Checks the order in which the engine calls a behaviour's lifecycle hooks, from waking through
 * frame updates to teardown. A probe behaviour appends its label and the hook's name to one shared
 * list. The tests build objects, clear the list, advance frames with Step or change state
 * directly, and then compare the list with an expected sequence or search it. Clearing matters
 * because creating and waking objects records calls too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"

namespace vanta {
namespace {

// Shared by all probes, so one sequence shows how calls on different objects interleave.
std::vector<std::string> calls;

// The label is read when a hook runs, so relabelling a probe affects later entries only.
class Probe : public Behaviour {
public:
    std::string label = "probe";
    // Runs after Update has recorded its own entry, so whatever the callback triggers appears
    // behind that entry.
    std::function<void(Probe&)> onUpdate;

protected:
    void Awake() override { calls.push_back(label + ".Awake"); }
    void OnEnable() override { calls.push_back(label + ".OnEnable"); }
    void Start() override { calls.push_back(label + ".Start"); }
    void FixedUpdate() override { calls.push_back(label + ".FixedUpdate"); }
    void Update() override {
        calls.push_back(label + ".Update");
        // Most probes set no callback, and calling an empty std::function would throw.
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { calls.push_back(label + ".LateUpdate"); }
    void OnDisable() override { calls.push_back(label + ".OnDisable"); }
    void OnDestroy() override { calls.push_back(label + ".OnDestroy"); }
    void OnApplicationPause(bool paused) override { calls.push_back(label + (paused ? ".Pause" : ".Resume")); }
};

class LifecycleTest : public test::EngineHarness {
protected:
    LifecycleTest() {
        // The list outlives the fixture, so entries from an earlier test in the same process would
        // still be there.
        calls.clear();
        clock().setDelta(0.02);  // exactly one fixed step per frame
    }
    // On an active object the probe wakes inside AddComponent, before its label is set, and
    // records "probe.Awake" and "probe.OnEnable"; tests then clear the list again. On an inactive
    // object the list stays empty and the later Awake carries the given label.
    Probe& Add(SceneObject& object, std::string label) {
        calls.clear();
        auto& probe = object.AddComponent<Probe>();
        probe.label = std::move(label);
        return probe;
    }
};

using Calls = std::vector<std::string>;

TEST_F(LifecycleTest, ActiveObjectWakesAtOnceAndStartsBeforeTheFirstUpdate) {
    auto& object = SceneObject::Create("A");
    calls.clear();
    object.AddComponent<Probe>();
    EXPECT_EQ(calls, (Calls{"probe.Awake", "probe.OnEnable"}));
    calls.clear();
    Step();
    EXPECT_EQ(calls, (Calls{"probe.Start", "probe.FixedUpdate", "probe.Update", "probe.LateUpdate"}));
}

TEST_F(LifecycleTest, InactiveObjectWakesWhenActivated) {
    auto& object = SceneObject::Create("A");
    object.SetActive(false);
    Add(object, "p");
    // Two frames pass to show that an inactive object gets no hook at all, Start included.
    Step(2);
    EXPECT_TRUE(calls.empty());
    object.SetActive(true);
    EXPECT_EQ(calls, (Calls{"p.Awake", "p.OnEnable"}));
    calls.clear();
    // No frame runs between these switches, so neither Start nor any update hook shows up in the
    // expected list.
    object.SetActive(false);
    object.SetActive(true);
    EXPECT_EQ(calls, (Calls{"p.OnDisable", "p.OnEnable"})) << "Awake happens only once";
}

TEST_F(LifecycleTest, ChildOfInactiveParentWakesWithTheParent) {
    auto& parent = SceneObject::Create("P");
    auto& child = SceneObject::Create("C");
    child.transform().SetParent(&parent.transform());
    // The child's own flag is untouched; it is inactive only through its parent, which must
    // already hold when the probe is added.
    parent.SetActive(false);
    Add(child, "c");
    EXPECT_TRUE(calls.empty());
    parent.SetActive(true);
    EXPECT_EQ(calls, (Calls{"c.Awake", "c.OnEnable"}));
}

TEST_F(LifecycleTest, DisabledBehaviourStartsOnlyOnceEnabled) {
    auto& object = SceneObject::Create("A");
    auto& probe = Add(object, "p");
    // The probe woke and was enabled in Add, so this records an OnDisable, which the next line
    // drops. Start has not run yet and stays pending.
    probe.setEnabled(false);
    calls.clear();
    Step(2);
    EXPECT_TRUE(calls.empty());
    probe.setEnabled(true);
    Step();
    EXPECT_EQ(calls, (Calls{"p.OnEnable", "p.Start", "p.FixedUpdate", "p.Update", "p.LateUpdate"}));
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsOnTheNextFrame) {
    auto& object = SceneObject::Create("A");
    auto& probe = Add(object, "first");
    bool added = false;
    probe.onUpdate = [&](Probe& self) {
        // Without this guard the second frame would add a third probe.
        if (added) return;
        added = true;
        self.gameObject().AddComponent<Probe>().label = "second";
    };
    calls.clear();
    Step();
    Step();
    // The added probe wakes inside first.Update, still under its default label because "second" is
    // assigned after AddComponent returns. It gets no LateUpdate in that frame, since its Start
    // has not run.
    Calls expected{"first.Start", "first.FixedUpdate", "first.Update", "probe.Awake", "probe.OnEnable",
                   "first.LateUpdate",
                   // The new one starts in the next frame, before its first fixed step and update.
                   "second.Start", "first.FixedUpdate", "second.FixedUpdate", "first.Update", "second.Update",
                   "first.LateUpdate", "second.LateUpdate"};
    EXPECT_EQ(calls, expected);
}

TEST_F(LifecycleTest, DestroyTakesEffectAtTheEndOfTheFrame) {
    auto& object = SceneObject::Create("A");
    auto& probe = Add(object, "p");
    // The Ref turns false once the object is gone, whereas the plain reference must not be used
    // after the frame.
    Ref<SceneObject> ref(&object);
    probe.onUpdate = [](Probe& self) { Destroy(&self.gameObject()); };
    calls.clear();
    Step();
    // LateUpdate still arrives although Destroy was called in Update; teardown follows it.
    EXPECT_EQ(calls, (Calls{"p.Start", "p.FixedUpdate", "p.Update", "p.LateUpdate", "p.OnDisable", "p.OnDestroy"}));
    EXPECT_FALSE(ref);
    calls.clear();
    Step();
    EXPECT_TRUE(calls.empty());
}

TEST_F(LifecycleTest, DestroyImmediateTearsDownTheWholeTreeAtOnce) {
    auto& parent = SceneObject::Create("P");
    auto& child = SceneObject::Create("C");
    child.transform().SetParent(&parent.transform());
    Add(parent, "p");
    Add(child, "c");
    Ref<SceneObject> childRef(&child);
    calls.clear();
    DestroyImmediate(&parent);
    // Teardown makes two passes, parent before child in each: the whole tree is disabled before
    // the first OnDestroy.
    EXPECT_EQ(calls, (Calls{"p.OnDisable", "c.OnDisable", "p.OnDestroy", "c.OnDestroy"}));
    EXPECT_FALSE(childRef);
    EXPECT_EQ(SceneObject::Find("C"), nullptr);
}

TEST_F(LifecycleTest, DestroyedMidFrameByAnotherBehaviourGetsNoMoreCalls) {
    auto& killer = SceneObject::Create("K");
    auto& victim = SceneObject::Create("V");
    auto& k = Add(killer, "k");
    Add(victim, "v");
    // The callback may run only once, because victim no longer refers to a live object afterwards;
    // hence the single frame below.
    k.onUpdate = [&](Probe&) { DestroyImmediate(&victim); };
    calls.clear();
    Step();
    // The victim has had its fixed step but is destroyed before its turn in the update pass, so it
    // has no Update or LateUpdate entry.
    Calls expected{"k.Start", "v.Start", "k.FixedUpdate", "v.FixedUpdate", "k.Update", "v.OnDisable", "v.OnDestroy",
                   "k.LateUpdate"};
    EXPECT_EQ(calls, expected);
}

TEST_F(LifecycleTest, DestroyingAComponentLeavesItsObject) {
    auto& object = SceneObject::Create("A");
    auto& probe = Add(object, "p");
    Step();
    calls.clear();
    Destroy(&probe);
    Step();
    EXPECT_EQ(object.GetComponent<Probe>(), nullptr);
    EXPECT_TRUE(object.IsAlive());
}

TEST_F(LifecycleTest, ReparentingUnderAnInactiveParentDisables) {
    auto& parent = SceneObject::Create("P");
    // The parent is inactive before the child is attached, so SetParent alone is what disables the
    // child.
    parent.SetActive(false);
    auto& child = SceneObject::Create("C");
    Add(child, "c");
    calls.clear();
    child.transform().SetParent(&parent.transform());
    EXPECT_EQ(calls, (Calls{"c.OnDisable"}));
}

TEST_F(LifecycleTest, PauseReachesAwakeBehaviours) {
    auto& object = SceneObject::Create("A");
    Add(object, "p");
    calls.clear();
    engine().SetApplicationPaused(true);
    engine().SetApplicationPaused(false);
    EXPECT_EQ(calls, (Calls{"p.Pause", "p.Resume"}));
}

TEST_F(LifecycleTest, AnErrorInUpdateIsLoggedAndTheFrameGoesOn) {
    auto& object = SceneObject::Create("A");
    auto& thrower = Add(object, "t");
    // The throwing object is created first, so that its error comes before the other probe's turn.
    thrower.onUpdate = [](Probe&) { throw std::runtime_error("boom"); };
    auto& other = SceneObject::Create("B");
    Add(other, "b");
    calls.clear();
    Step();
    // An unregistered type is named as in the code, not by its mangled name.
    EXPECT_TRUE(log.Contains(LogType::Exception, "Update of vanta::(anonymous namespace)::Probe on A failed: boom"));
    EXPECT_NE(std::find(calls.begin(), calls.end(), "b.Update"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "t.LateUpdate"), calls.end());
}

TEST_F(LifecycleTest, FixedStepsFollowAccumulatedTime) {
    clock().setDelta(0.05);
    auto& object = SceneObject::Create("A");
    Add(object, "p");
    calls.clear();
    Step(2);  // 0.1 s = five fixed steps of 0.02 s
    // The first frame of 0.05 s gives two steps and leaves 0.01 s; the second starts from 0.06 s
    // and gives three.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "p.FixedUpdate"), 5);
}

TEST_F(LifecycleTest, EngineShutdownDestroysEverything) {
    auto& object = SceneObject::Create("A");
    Add(object, "p");
    calls.clear();
    // No frame follows, so the teardown hooks must run within Quit itself.
    engine().Quit();
    EXPECT_EQ(calls, (Calls{"p.OnDisable", "p.OnDestroy"}));
    EXPECT_EQ(engine().liveObjectCount(), 0u);
}

}  // namespace
}  // namespace vanta

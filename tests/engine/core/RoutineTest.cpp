/*
 * Runs coroutines on an engine harness and checks when each kind of wait resumes and what ends a
 * routine. Tests start routines on a host behaviour, advance frames with Step, and read what the
 * routines wrote through references. Those variables belong to the test and must outlive the last
 * resume of the routine.
 */
#include <gtest/gtest.h>

#include "engine/core/Routine.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/core/Time.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"

namespace vanta {
namespace {

class Host : public Behaviour {};

class RoutineTest : public test::EngineHarness {
protected:
    // With 0.1 s per frame, step counts stand for time: ten steps are one second.
    RoutineTest() : host(SceneObject::Create("Host").AddComponent<Host>()) { clock().setDelta(0.1); }
    Host& host;
};

Routine WaitThenMark(float seconds, bool real, int& frameDone) {
    if (real) {
        co_await WaitRealSeconds(seconds);
    } else {
        co_await WaitSeconds(seconds);
    }
    frameDone = Time::frameCount();
}

TEST_F(RoutineTest, ScaledSecondsFollowTheTimeScaleAndRealSecondsDoNot) {
    Time::setTimeScale(0.5f);
    int scaledDone = -1, realDone = -1;
    host.StartRoutine(WaitThenMark(0.5f, false, scaledDone));
    host.StartRoutine(WaitThenMark(0.5f, true, realDone));
    Step(5);  // 0.5 s real, 0.25 s scaled
    EXPECT_EQ(realDone, 5);
    EXPECT_EQ(scaledDone, -1);
    Step(5);
    // At half speed 0.5 scaled seconds take 1 s of real time, which is 10 frames of 0.1 s.
    EXPECT_EQ(scaledDone, 10);
}

Routine Sequence(std::vector<std::string>& trace) {
    trace.push_back("start");
    co_await NextFrame{};
    trace.push_back("frame " + std::to_string(Time::frameCount()));
    co_await WaitFixedStep{};
    trace.push_back(std::string("fixed ") + (Time::inFixedTimeStep() ? "inside" : "outside"));
    co_await WaitEndOfFrame{};
    trace.push_back("end of frame");
    co_await WaitFrames(2);
    trace.push_back("two frames later " + std::to_string(Time::frameCount()));
}

TEST_F(RoutineTest, EachWaitResumesInItsPhase) {
    std::vector<std::string> trace;
    host.StartRoutine(Sequence(trace));
    EXPECT_EQ(trace, (std::vector<std::string>{"start"})) << "a routine runs at once up to its first wait";
    // The last mark falls in frame 4, so five steps are enough for the whole sequence.
    Step(5);
    EXPECT_EQ(trace, (std::vector<std::string>{"start", "frame 1", "fixed inside", "end of frame", "two frames later 4"}));
}

class CountingWait : public WaitObject {
public:
    int asked = 0;
    int answerFalseAfter = 3;
    // Counts before it compares: with 3, the first three calls say to keep waiting and the fourth
    // lets the routine go on.
    bool keepWaiting() override { return ++asked <= answerFalseAfter; }
};

Routine WaitOn(CountingWait& wait, bool& done) {
    co_await Wait(wait);
    done = true;
}

TEST_F(RoutineTest, AWaitObjectIsAskedOncePerFrame) {
    CountingWait wait;
    bool done = false;
    host.StartRoutine(WaitOn(wait, done));
    // The first question comes at the start, before any frame, so three steps bring the count to
    // 4.
    EXPECT_EQ(wait.asked, 1);
    Step();
    EXPECT_EQ(wait.asked, 2);
    Step();
    EXPECT_EQ(wait.asked, 3);
    Step();
    EXPECT_EQ(wait.asked, 4);
    EXPECT_TRUE(done);
    Step(3);
    EXPECT_EQ(wait.asked, 4);
}

Routine Inner(bool& innerDone, bool& innerStarted) {
    innerStarted = true;
    co_await WaitSeconds(1.0f);
    innerDone = true;
}

Routine Outer(bool& innerDone, bool& innerStarted, bool& outerDone) {
    // Inner runs at once up to its own first wait, so innerStarted is set before any Step.
    co_await Inner(innerDone, innerStarted);
    outerDone = true;
}

TEST_F(RoutineTest, OuterResumesWhenInnerEnds) {
    bool innerDone = false, innerStarted = false, outerDone = false;
    host.StartRoutine(Outer(innerDone, innerStarted, outerDone));
    EXPECT_TRUE(innerStarted);
    Step(10);
    EXPECT_TRUE(innerDone);
    EXPECT_TRUE(outerDone);
}

TEST_F(RoutineTest, StoppingTheOuterStopsTheInner) {
    bool innerDone = false, innerStarted = false, outerDone = false;
    auto handle = host.StartRoutine(Outer(innerDone, innerStarted, outerDone));
    // 0.2 s is well inside Inner's wait of 1 s, and the 20 steps after the stop would be enough
    // for both to finish if either still ran.
    Step(2);
    handle.Stop();
    Step(20);
    EXPECT_FALSE(innerDone);
    EXPECT_FALSE(outerDone);
    EXPECT_EQ(engine().routines().runningCount(), 0u);
}

// Counts once at the start and once per frame, so n steps give n + 1.
Routine Forever(int& ticks) {
    for (;;) {
        ++ticks;
        co_await NextFrame{};
    }
}

TEST_F(RoutineTest, RoutinesEndWithTheirOwnerDestroyedOrDeactivated) {
    int destroyedTicks = 0, deactivatedTicks = 0;
    auto& other = SceneObject::Create("Other").AddComponent<Host>();
    host.StartRoutine(Forever(destroyedTicks));
    other.StartRoutine(Forever(deactivatedTicks));
    Step(2);
    // Both counts are 3 here. Destroy allows one more frame, giving 4, while SetActive(false)
    // stops the other routine before its next tick.
    Destroy(&host.gameObject());
    other.gameObject().SetActive(false);
    Step(3);
    EXPECT_EQ(destroyedTicks, 4) << "a deferred Destroy lets the routine run until the end of that frame";
    EXPECT_EQ(deactivatedTicks, 3);
    other.gameObject().SetActive(true);
    Step(3);
    EXPECT_EQ(deactivatedTicks, 3) << "reactivating does not restart a stopped routine";
}

Routine SelfDestroying(Host& host, bool& after) {
    co_await NextFrame{};
    // The routine is itself running at this point. It goes on to its next wait and must not come
    // back from it.
    DestroyImmediate(&host.gameObject());
    co_await NextFrame{};
    after = true;
}

TEST_F(RoutineTest, ARoutineThatDestroysItsOwnerEndsCleanly) {
    bool after = false;
    host.StartRoutine(SelfDestroying(host, after));
    Step(3);
    EXPECT_FALSE(after);
}

Routine Throwing() {
    co_await NextFrame{};
    // Thrown after a wait, so the error comes up while a frame runs and not inside StartRoutine.
    throw std::runtime_error("routine failed on purpose");
}

TEST_F(RoutineTest, AnErrorEndsTheRoutineAndIsLogged) {
    host.StartRoutine(Throwing());
    Step(2);
    EXPECT_TRUE(log.Contains(LogType::Exception, "routine failed on purpose"));
    EXPECT_EQ(engine().routines().runningCount(), 0u);
}

Routine UntilFlag(bool& flag, bool& done) {
    // A named local lives in the coroutine's own frame, so it is still there each time the wait
    // calls it.
    auto raised = [&] { return flag; };
    co_await WaitUntil(raised);
    done = true;
}

TEST_F(RoutineTest, PredicateWaitIsCheckedEachFrame) {
    bool flag = false, done = false;
    host.StartRoutine(UntilFlag(flag, done));
    Step(3);
    EXPECT_FALSE(done);
    flag = true;
    Step();
    EXPECT_TRUE(done);
}

TEST_F(RoutineTest, StartingOnAnInactiveObjectIsRefused) {
    int ticks = 0;
    host.gameObject().SetActive(false);
    auto handle = host.StartRoutine(Forever(ticks));
    EXPECT_FALSE(handle.IsRunning());
    // Not even the part before the first wait ran, or this would be 1.
    EXPECT_EQ(ticks, 0);
}

}  // namespace
}  // namespace vanta

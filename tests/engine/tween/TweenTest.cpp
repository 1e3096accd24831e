/*
 * Drives the shared TweenManager by hand, one frame at a time, and checks the values, callbacks
 * and lifetimes of tweens and sequences. A test builds a tween from a getter and a setter lambda,
 * Frame writes the time deltas and calls Update, and the setter puts the result into a variable
 * the test then compares. The manager and the clock are global, so the fixture resets them around
 * each test. Most lambdas capture locals by reference, so a tween must be finished or killed
 * before a frame runs outside the scope of those locals.
 */
#include "engine/tween/Tween.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace vanta {
namespace {

class TweenTest : public ::testing::Test {
protected:
    // The log subscription captures this fixture, so its id is kept for the destructor to cancel.
    TweenTest() {
        // Only the presence of the variable counts: getenv returns a non-null pointer even when
        // the value is empty.
        if (std::getenv("VANTA_TEST_QUIET")) Log::SetEchoToStderr(false);
        Time::Reset();
        logId_ = Log::Subscribe([this](const LogLine& line) { logLines.push_back(line); });
    }
    ~TweenTest() override {
        // Tweens still running hold lambdas that point at this fixture or at the finished test's
        // locals. They have to go before another test calls Update on the same manager.
        TweenManager::Instance().KillEverything();
        // Without this, a later log line would be pushed into the logLines of a destroyed fixture.
        Log::Unsubscribe(logId_);
        Time::Reset();
    }

    // One frame: the engine writes the scaled and unscaled deltas, then steps the tweens.
    static void Frame(float scaled, float unscaled) {
        // Both deltas must be in place before Update, because a tween may follow either clock and
        // reads it during that call.
        Time::Mutable().deltaTime = scaled;
        Time::Mutable().unscaledDeltaTime = unscaled;
        TweenManager::Instance().Update();
    }
    // Equal deltas stand for a time scale of 1.
    static void Frame(float seconds) { Frame(seconds, seconds); }
    static void Frames(int count, float seconds) {
        for (int i = 0; i < count; ++i) Frame(seconds);
    }

    // A float the tests animate, with getter and setter.
    float value = 0.0f;
    // Counts setter calls, so a test can tell "not written" from "written again with the same
    // value".
    int writes = 0;
    // Animates the fixture's own value from whatever it holds when the tween starts. No ease is
    // set here, so a caller that doesn't chain SetEase gets the manager's default curve. Tweens
    // made by this helper share one value and one write counter, so a test that loops over cases
    // has to reset value itself.
    TweenPtr FloatTo(float end, float duration) {
        return Tween::To([this] { return value; },
                         [this](float v) {
                             value = v;
                             ++writes;
                         },
                         end, duration);
    }

    std::vector<LogLine> logLines;

private:
    Log::SubscriptionId logId_ = 0;
};

TEST_F(TweenTest, LinearFloatPassesMidpointAndLandsOnEndOnce) {
    int completions = 0;
    auto tween = FloatTo(10.0f, 1.0f)->SetEase(Ease::Linear)->OnComplete([&] { ++completions; });

    // Half of the 1 s duration on a linear curve from 0 to 10 gives 5.
    Frame(0.5f);
    EXPECT_FLOAT_EQ(value, 5.0f);
    EXPECT_TRUE(tween->IsActive());
    EXPECT_FLOAT_EQ(tween->Elapsed(), 0.5f);

    Frame(0.7f);  // overshooting frame still lands exactly on the end
    // Compared exactly on purpose: 0.5 + 0.7 = 1.2 s is past the end, and the tween must write the
    // end value itself, not an interpolation that comes close to it.
    EXPECT_EQ(value, 10.0f);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(tween->IsActive());
    EXPECT_TRUE(tween->IsComplete());

    // A finished tween must leave the manager, so three more frames may add neither writes nor
    // completions.
    const int writesAtEnd = writes;
    Frames(3, 0.5f);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(writes, writesAtEnd);
    EXPECT_EQ(TweenManager::Instance().ActiveCount(), 0);
}

TEST_F(TweenTest, EveryEaseCodeStartsAtZeroAndEndsAtOne) {
    // The range includes kLastEaseCode, so a curve added at the end is covered as soon as that
    // constant moves. Both ends are compared exactly, since a tween's first and last values depend
    // on them.
    for (int code = 0; code <= kLastEaseCode; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(EvaluateEase(code, 0.0f), 0.0f);
        EXPECT_EQ(EvaluateEase(code, 1.0f), 1.0f);
        // Samples the inside of the curve. The limits of -1 and 2 leave room for curves that
        // overshoot 0..1 but still catch one that runs away or yields NaN.
        for (float t = 0.05f; t < 1.0f; t += 0.05f) {
            const float eased = EvaluateEase(code, t);
            EXPECT_TRUE(std::isfinite(eased));
            EXPECT_GT(eased, -1.0f);
            EXPECT_LT(eased, 2.0f);
        }
    }
}

TEST_F(TweenTest, EaseCurvesHaveTheirKnownShapes) {
    struct Case {
        Ease ease;
        float t;
        float expected;
    };
    // Expected values follow from the curve formulas. InQuad at 0.5 is 0.5 * 0.5 = 0.25 and
    // OutQuad mirrors it as 1 - 0.25 = 0.75. InOutQuad at 0.25 is 2 * 0.0625 = 0.125. InCirc at
    // 0.6 is 1 - sqrt(1 - 0.36) = 0.2. OutBounce first touches 1 at 1 / 2.75, and InBounce is its
    // mirror image, so it touches 0 at 1 - 1 / 2.75.
    const Case cases[] = {
        {Ease::Linear, 0.3f, 0.3f},        {Ease::InSine, 0.5f, 0.29289322f}, {Ease::OutSine, 0.5f, 0.70710678f},
        {Ease::InOutSine, 0.5f, 0.5f},     {Ease::InQuad, 0.5f, 0.25f},       {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},  {Ease::InCubic, 0.5f, 0.125f},     {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.5f, 0.5f},    {Ease::InQuart, 0.5f, 0.0625f},    {Ease::OutQuart, 0.5f, 0.9375f},
        {Ease::InQuint, 0.5f, 0.03125f},   {Ease::OutQuint, 0.5f, 0.96875f},  {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutExpo, 0.5f, 0.96875f},   {Ease::InOutExpo, 0.5f, 0.5f},     {Ease::InCirc, 0.6f, 0.2f},
        {Ease::OutCirc, 0.4f, 0.8f},       {Ease::InOutCirc, 0.5f, 0.5f},     {Ease::OutBounce, 1.0f / 2.75f, 1.0f},
        {Ease::InBounce, 1.0f - 1.0f / 2.75f, 0.0f}, {Ease::InOutBounce, 0.5f, 0.5f},
        {Ease::InOutElastic, 0.5f, 0.5f},  {Ease::InOutBack, 0.5f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        EXPECT_NEAR(EvaluateEase(c.ease, c.t), c.expected, 1e-5f);
    }
    // The overshooting curves leave the 0..1 range on their way.
    EXPECT_LT(EvaluateEase(Ease::InBack, 0.2f), 0.0f);
    EXPECT_GT(EvaluateEase(Ease::OutBack, 0.7f), 1.0f);
    EXPECT_GT(EvaluateEase(Ease::OutElastic, 0.1f), 1.0f);
    // An unknown code eases linearly.
    EXPECT_FLOAT_EQ(EvaluateEase(99, 0.3f), 0.3f);
}

TEST_F(TweenTest, UnsetEaseUsesTheManagersDefault) {
    // The range 0 to 1 over 1 s makes value equal to the eased fraction. The expectation asks the
    // manager for its default, so this test holds whichever curve that is.
    FloatTo(1.0f, 1.0f);
    Frame(0.5f);
    EXPECT_FLOAT_EQ(value, EvaluateEase(TweenManager::Instance().DefaultEase(), 0.5f));
}

TEST_F(TweenTest, RotationGoesTheShortWayAndEndsOnTarget) {
    // glm takes w first, so this is the identity rotation.
    glm::quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
    const glm::quat end = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    Tween::To([&] { return rotation; }, [&](const glm::quat& q) { rotation = q; }, end, 1.0f)->SetEase(Ease::Linear);

    Frame(0.5f);
    // Halfway through a linear 90 degree turn is 45 degrees, and the axis has to stay on +Y.
    EXPECT_NEAR(glm::degrees(glm::angle(rotation)), 45.0f, 1e-3f);
    EXPECT_NEAR(glm::dot(glm::axis(rotation), glm::vec3(0, 1, 0)), 1.0f, 1e-5f);
    Frame(0.5f);
    // A quaternion and its negation describe the same rotation, so only the size of the dot
    // product matters: 1 means equal.
    EXPECT_NEAR(std::abs(glm::dot(rotation, end)), 1.0f, 1e-6f);

    // From +170 to -170 degrees about Y is 20 degrees, not 340.
    rotation = glm::angleAxis(glm::radians(170.0f), glm::vec3(0, 1, 0));
    const glm::quat across = glm::angleAxis(glm::radians(-170.0f), glm::vec3(0, 1, 0));
    Tween::To([&] { return rotation; }, [&](const glm::quat& q) { rotation = q; }, across, 1.0f)->SetEase(Ease::Linear);
    Frame(0.5f);
    // The short way runs from 170 through 180 to 190, which is -170, so the midpoint is 180. The
    // long way would pass through 0 instead.
    EXPECT_NEAR(std::abs(glm::dot(rotation, glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0)))), 1.0f, 1e-5f);
}

TEST_F(TweenTest, VectorsAndColoursInterpolateAndRelativeAddsToStart) {
    glm::vec2 size(0.0f);
    glm::vec3 position(1.0f, 2.0f, 3.0f);
    glm::vec4 colour(1.0f, 1.0f, 1.0f, 1.0f);
    Tween::To([&] { return size; }, [&](const glm::vec2& v) { size = v; }, glm::vec2(4.0f, 8.0f), 1.0f)
        ->SetEase(Ease::Linear);
    // With SetRelative the given end is an offset: (1, 2, 3) plus (1, 1, 1) ends at (2, 3, 4), and
    // a quarter of the way adds 0.25 to each part.
    Tween::To([&] { return position; }, [&](const glm::vec3& v) { position = v; }, glm::vec3(1.0f), 1.0f)
        ->SetEase(Ease::Linear)
        ->SetRelative();
    Tween::To([&] { return colour; }, [&](const glm::vec4& v) { colour = v; }, glm::vec4(1.0f, 1.0f, 1.0f, 0.0f), 1.0f)
        ->SetEase(Ease::Linear);

    Frame(0.25f);
    // Exact comparison works here because quarters and these small whole numbers have exact float
    // representations.
    EXPECT_EQ(size, glm::vec2(1.0f, 2.0f));
    EXPECT_EQ(position, glm::vec3(1.25f, 2.25f, 3.25f));
    EXPECT_EQ(colour, glm::vec4(1.0f, 1.0f, 1.0f, 0.75f));
    Frame(0.75f);
    EXPECT_EQ(size, glm::vec2(4.0f, 8.0f));
    EXPECT_EQ(position, glm::vec3(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(colour.a, 0.0f);
}

TEST_F(TweenTest, LoopsRestartOrYoyoAndCountSteps) {
    // Each loop lasts 1 s. At 1.25 s Restart is 0.25 into a fresh run, while Yoyo is 0.25 into the
    // way back, at 1 - 0.25 = 0.75. After two loops Restart rests on the end value and Yoyo is
    // back at the start.
    struct Case {
        LoopType type;
        float at1_25;  // value 1.25 s in
        float atEnd;   // value after both loops
    };
    for (const Case c : {Case{LoopType::Restart, 0.25f, 1.0f}, Case{LoopType::Yoyo, 0.75f, 0.0f}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // Both cases animate the same fixture value, and the tween takes its start from there.
        value = 0.0f;
        int steps = 0;
        int completions = 0;
        auto tween = FloatTo(1.0f, 1.0f)
                         ->SetEase(Ease::Linear)
                         ->SetLoops(2, c.type)
                         ->OnStepComplete([&] { ++steps; })
                         ->OnComplete([&] { ++completions; });
        Frame(0.5f);
        EXPECT_FLOAT_EQ(value, 0.5f);
        // This frame crosses the loop boundary at 1 s; the remaining 0.25 s must carry over into
        // the second loop and not be dropped.
        Frame(0.75f);
        EXPECT_FLOAT_EQ(value, c.at1_25);
        EXPECT_EQ(steps, 1);
        EXPECT_TRUE(tween->IsActive());
        // The total is now 2.25 s, past both loops. The last loop counts as a step too, so two
        // steps come with a single completion.
        Frame(1.0f);
        EXPECT_FLOAT_EQ(value, c.atEnd);
        EXPECT_EQ(steps, 2);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(tween->IsActive());
    }
}

TEST_F(TweenTest, EndlessLoopKeepsRunningAfterManyCycles) {
    int completions = 0;
    // A loop count of -1 never runs out, so OnComplete can only come from an explicit Complete.
    auto tween = FloatTo(1.0f, 0.3f)->SetEase(Ease::Linear)->SetLoops(-1, LoopType::Yoyo)->OnComplete([&] {
        ++completions;
    });
    // 10000 * 0.07 = 700 s, and 700 / 0.3 is about 2333 loops. The frame length does not divide
    // the loop length, so boundaries fall in the middle of frames; the check for 2000 leaves a
    // margin for rounding.
    Frames(10000, 0.07f);  // about 2300 loops
    EXPECT_TRUE(tween->IsActive());
    EXPECT_GT(tween->CompletedLoops(), 2000);
    EXPECT_GE(value, 0.0f);
    EXPECT_LE(value, 1.0f);
    EXPECT_EQ(completions, 0);

    // Completing an endless tween ends the loop it is in, on an end value.
    tween->Complete();
    EXPECT_FALSE(tween->IsActive());
    EXPECT_EQ(completions, 1);
    // Which end it lands on depends on whether the interrupted loop was running forwards or
    // backwards, so either is accepted.
    EXPECT_TRUE(value == 0.0f || value == 1.0f);
}

TEST_F(TweenTest, DelayWaitsAndStartValueIsReadWhenItEnds) {
    int starts = 0;
    FloatTo(10.0f, 1.0f)->SetEase(Ease::Linear)->SetDelay(0.5f)->OnStart([&] { ++starts; });
    // Still inside the delay: neither the setter nor OnStart may run, or the tween would overwrite
    // what others do with the value meanwhile.
    Frame(0.3f);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(starts, 0);
    value = 4.0f;  // moved by someone else during the delay
    // 0.3 + 0.4 = 0.7 s, less the 0.5 s delay, leaves 0.2 s. Starting from 4 and going to 10 gives
    // 4 + 6 * 0.2 = 5.2; a start value read at creation would give 2 instead.
    Frame(0.4f);   // 0.2 s into the tween
    EXPECT_EQ(starts, 1);
    EXPECT_FLOAT_EQ(value, 4.0f + 6.0f * 0.2f);
}

TEST_F(TweenTest, TimeScaleIsHonouredUnlessTheTweenIgnoresIt) {
    float unscaledValue = 0.0f;
    FloatTo(1.0f, 1.0f)->SetEase(Ease::Linear);
    // SetUpdate(true) puts this tween on the unscaled delta, while the one above stays on the
    // scaled delta.
    Tween::To([&] { return unscaledValue; }, [&](float v) { unscaledValue = v; }, 1.0f, 1.0f)
        ->SetEase(Ease::Linear)
        ->SetUpdate(true);

    Frame(0.0f, 0.5f);  // time scale 0: the game is paused
    EXPECT_EQ(value, 0.0f);
    EXPECT_FLOAT_EQ(unscaledValue, 0.5f);
    // The unscaled tween has now had 0.5 + 0.5 = 1 s and is at its end; the scaled one has had
    // only 0.25 s.
    Frame(0.25f, 0.5f);  // time scale 0.5
    EXPECT_FLOAT_EQ(value, 0.25f);
    EXPECT_FLOAT_EQ(unscaledValue, 1.0f);
}

TEST_F(TweenTest, KillAllOfATargetSkipsOnCompleteUnlessAskedToComplete) {
    for (const bool complete : {false, true}) {
        SCOPED_TRACE(complete);
        int target = 0;
        int other = 0;
        int completions = 0;
        int kills = 0;
        value = 0.0f;
        float otherValue = 0.0f;
        auto first = FloatTo(1.0f, 1.0f)->SetTarget(&target)->OnComplete([&] { ++completions; })->OnKill([&] {
            ++kills;
        });
        // The getter and setter do nothing useful because only this tween's completion count
        // matters.
        auto second = Tween::To([&] { return 0.0f; }, [&](float) {}, 1.0f, 1.0f)->SetTarget(&target)->OnComplete([&] {
            ++completions;
        });
        auto untouched = Tween::To([&] { return otherValue; }, [&](float v) { otherValue = v; }, 1.0f, 1.0f)
                             ->SetEase(Ease::Linear)
                             ->SetTarget(&other);
        Frame(0.25f);
        EXPECT_TRUE(TweenManager::Instance().IsTweening(&target));

        // The return value counts the tweens that matched the target, whether or not they were
        // completed first.
        EXPECT_EQ(TweenManager::Instance().KillAll(&target, complete), 2);
        EXPECT_FALSE(first->IsActive());
        EXPECT_FALSE(second->IsActive());
        EXPECT_FALSE(TweenManager::Instance().IsTweening(&target));
        EXPECT_EQ(completions, complete ? 2 : 0);
        // OnKill is set on the first tween only, and fires once in both modes, even when
        // OnComplete ran just before it.
        EXPECT_EQ(kills, 1);
        // A plain kill leaves value where the last frame put it. No ease was set, so this expects
        // OutQuad as the manager's default: 1 - 0.75 * 0.75 = 0.4375 at a quarter of the way.
        // Changing the default means changing this line.
        EXPECT_EQ(value, complete ? 1.0f : EvaluateEase(Ease::OutQuad, 0.25f));

        Frame(0.25f);
        EXPECT_TRUE(untouched->IsActive());
        EXPECT_FLOAT_EQ(otherValue, 0.5f);
        // otherValue lives for one pass of the loop only, so this tween must end before the next
        // pass runs a frame.
        untouched->Kill();
    }
}

TEST_F(TweenTest, SequenceRunsItemsIntervalsAndCallbacksInOrder) {
    std::vector<std::string> events;
    float a = 0.0f;
    float b = 0.0f;
    auto first = Tween::To([&] { return a; }, [&](float v) { a = v; }, 1.0f, 1.0f)->SetEase(Ease::Linear)->OnComplete([&] {
        events.push_back("first");
    });
    auto second = Tween::To([&] { return b; }, [&](float v) { b = v; }, 1.0f, 0.5f)->SetEase(Ease::Linear)->OnComplete([&] {
        events.push_back("second");
    });
    // The timeline is: begin at 0, first from 0 to 1, a pause until 1.5, callback at 1.5, second
    // from 1.5 to 2. Each Append starts where the previous item ended, which gives the duration of
    // 2.
    auto sequence = Sequence::Create()
                        ->AppendCallback([&] { events.push_back("begin"); })
                        ->Append(first)
                        ->AppendInterval(0.5f)
                        ->AppendCallback([&] { events.push_back("callback"); })
                        ->Append(second);
    sequence->OnComplete([&] { events.push_back("sequence"); });
    EXPECT_FLOAT_EQ(sequence->Duration(), 2.0f);
    EXPECT_EQ(TweenManager::Instance().ActiveCount(), 1);  // the children belong to the sequence

    Frame(0.5f);
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_EQ(events, (std::vector<std::string>{"begin"}));
    Frame(0.9f);  // 1.4 s: inside the interval
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "first"}));
    // 1.75 s is 0.25 s into the second tween, which lasts 0.5 s, so b is halfway. The callback at
    // 1.5 s must have run by then.
    Frame(0.35f);  // 1.75 s
    EXPECT_FLOAT_EQ(b, 0.5f);
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "first", "callback"}));
    // 2.25 s passes the end at 2 s. The child reports its completion before the sequence reports
    // its own.
    Frame(0.5f);
    EXPECT_EQ(b, 1.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "first", "callback", "second", "sequence"}));
    EXPECT_FALSE(sequence->IsActive());
    EXPECT_FALSE(first->IsActive());
}

TEST_F(TweenTest, SequenceJoinAndInsertOverlapItems) {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    // Join starts b together with a at 0, and Insert places c at 0.5 s. They end at 1, 2 and 1.5
    // s, and the latest end sets the duration. At 1 s, b is halfway through its 2 s and c halfway
    // through its 1 s.
    auto sequence = Sequence::Create()
                        ->Append(Tween::To([&] { return a; }, [&](float v) { a = v; }, 1.0f, 1.0f)->SetEase(Ease::Linear))
                        ->Join(Tween::To([&] { return b; }, [&](float v) { b = v; }, 1.0f, 2.0f)->SetEase(Ease::Linear))
                        ->Insert(0.5f, Tween::To([&] { return c; }, [&](float v) { c = v; }, 1.0f, 1.0f)->SetEase(Ease::Linear));
    EXPECT_FLOAT_EQ(sequence->Duration(), 2.0f);
    Frame(1.0f);
    EXPECT_EQ(a, 1.0f);
    EXPECT_FLOAT_EQ(b, 0.5f);
    EXPECT_FLOAT_EQ(c, 0.5f);
}

TEST_F(TweenTest, SequenceLoopsReplayOrReverseTheirItems) {
    struct Case {
        LoopType type;
        float at1_5;  // value 1.5 s in (the second pass)
        float atEnd;
        int childCompletions;
    };
    // At 1.5 s both types read 0.5, one on the way up and one on the way down, so the end value
    // and the counts tell them apart. A backward pass fires neither the child's OnComplete nor the
    // sequence callback, hence 1 instead of 2 for Yoyo.
    for (const Case c : {Case{LoopType::Restart, 0.5f, 1.0f, 2}, Case{LoopType::Yoyo, 0.5f, 0.0f, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        value = 0.0f;
        int childCompletions = 0;
        int passes = 0;
        auto sequence = Sequence::Create()
                            ->Append(FloatTo(1.0f, 1.0f)->SetEase(Ease::Linear)->OnComplete([&] { ++childCompletions; }))
                            ->AppendCallback([&] { ++passes; });
        sequence->SetLoops(2, c.type);
        Frame(0.5f);
        EXPECT_FLOAT_EQ(value, 0.5f);
        Frame(1.0f);
        EXPECT_FLOAT_EQ(value, c.at1_5);
        Frame(0.5f);
        EXPECT_FLOAT_EQ(value, c.atEnd);
        EXPECT_EQ(childCompletions, c.childCompletions);
        EXPECT_EQ(passes, c.type == LoopType::Restart ? 2 : 1);
        EXPECT_FALSE(sequence->IsActive());
    }
}

TEST_F(TweenTest, ChildCallbackMayKillItsOwnSequence) {
    SequencePtr sequence;
    int kills = 0;
    // The lambda captures the pointer by reference, so it can be written before the sequence
    // exists, as long as the sequence is assigned before the first frame.
    auto child = FloatTo(1.0f, 1.0f)->OnUpdate([&] { sequence->Kill(); })->OnKill([&] { ++kills; });
    sequence = Sequence::Create()->Append(child)->AppendCallback([] { FAIL() << "ran after the kill"; });
    sequence->OnKill([&] { ++kills; });
    child.reset();  // the sequence is the only owner left

    // 1.5 s also reaches the callback appended at 1 s. The kill arrives from inside the child's
    // step, so the sequence has to notice it and drop the rest of the same frame.
    Frame(1.5f);
    EXPECT_FALSE(sequence->IsActive());
    // One kill comes from the child and one from the sequence. The setter ran once, before
    // OnUpdate, and never again.
    EXPECT_EQ(kills, 2);
    Frame(1.0f);
    EXPECT_EQ(writes, 1);
    sequence.reset();
}

TEST_F(TweenTest, EndlessSequenceRepeatsItsPassAndIsKilledAsAWhole) {
    // A loading caption: the prefix, then a dot every 0.8 s, over and over.
    std::string caption;
    // The dots fall at 0.1, 0.9 and 1.7 s, and the pass ends at 0.1 + 3 * 0.8 = 2.5 s. The first
    // callback assigns the caption where the others append, which clears the old dots on every
    // pass.
    auto sequence = Sequence::Create()
                        ->AppendCallback([&] { caption = "Loading"; })
                        ->AppendInterval(0.1f)
                        ->AppendCallback([&] { caption += "."; })
                        ->AppendInterval(0.8f)
                        ->AppendCallback([&] { caption += "."; })
                        ->AppendInterval(0.8f)
                        ->AppendCallback([&] { caption += "."; })
                        ->AppendInterval(0.8f);
    sequence->SetLoops(-1);
    EXPECT_FLOAT_EQ(sequence->Duration(), 2.5f);

    Frame(0.05f);
    EXPECT_EQ(caption, "Loading");
    Frame(0.1f);
    EXPECT_EQ(caption, "Loading.");
    // A single long frame jumps over the callbacks at 0.9 and 1.7 s; both must run, not just the
    // later one.
    Frame(1.65f);  // 1.8 s
    EXPECT_EQ(caption, "Loading...");
    Frame(0.8f);  // 2.6 s: the second pass has begun
    EXPECT_EQ(caption, "Loading");

    // 4000 * 0.05 = 200 s, and 200 / 2.5 = 80 passes. The prefix check below accepts any number of
    // dots.
    Frames(4000, 0.05f);  // 80 passes later
    EXPECT_TRUE(sequence->IsActive());
    EXPECT_GT(sequence->CompletedLoops(), 70);
    EXPECT_EQ(caption.rfind("Loading", 0), 0u);

    sequence->Kill();
    const std::string last = caption;
    Frames(100, 0.05f);
    EXPECT_EQ(caption, last);
}

TEST_F(TweenTest, CallbacksMayKillAndCreateTweensDuringUpdate) {
    int updates = 0;
    // Declared before the tween is made so that OnUpdate can refer to it; it is read only once a
    // frame runs.
    TweenPtr self;
    self = FloatTo(1.0f, 1.0f)->OnUpdate([&] {
        ++updates;
        self->Kill();
    });

    float other = 0.0f;
    auto victim = Tween::To([&] { return other; }, [&](float v) { other = v; }, 1.0f, 1.0f);
    TweenPtr created;
    float createdValue = 0.0f;
    Tween::DelayedCall(0.0f, [&] {
        victim->Kill();
        // No tween here has this target, so the call matches nothing and only checks that a sweep
        // may run while Update is stepping the tweens.
        TweenManager::Instance().KillAll(&updates);
        created = Tween::To([&] { return createdValue; }, [&](float v) { createdValue = v; }, 1.0f, 0.0f);
    });

    Frame(0.1f);
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(self->IsActive());
    // Asserted, because the pointer is dereferenced below and would be null if the delayed call
    // had not run.
    ASSERT_TRUE(created);
    EXPECT_FALSE(victim->IsActive());
    EXPECT_EQ(createdValue, 0.0f);  // created during an Update: first step on the next one
    EXPECT_TRUE(created->IsActive());
    Frame(0.1f);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(createdValue, 1.0f);  // zero duration: done on its first step
    EXPECT_FALSE(created->IsActive());
    self.reset();
}

TEST_F(TweenTest, ZeroDurationTweenCompletesOnTheNextUpdate) {
    int completions = 0;
    FloatTo(3.0f, 0.0f)->OnComplete([&] { ++completions; });
    EXPECT_EQ(value, 0.0f);
    // A zero delta is enough: the tween finishes on its first step, not at creation and not after
    // some time has passed.
    Frame(0.0f);
    EXPECT_EQ(value, 3.0f);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, DeadLinkKillsSilently) {
    bool alive = true;
    int completions = 0;
    int kills = 0;
    // The link is a predicate the tween checks while it runs. Once it returns false the tween ends
    // without a last write and without OnKill, unlike an explicit Kill.
    auto tween = FloatTo(1.0f, 1.0f)
                     ->SetLink([&] { return alive; })
                     ->OnComplete([&] { ++completions; })
                     ->OnKill([&] { ++kills; });
    Frame(0.25f);
    const int writesBefore = writes;
    alive = false;
    Frame(0.25f);
    EXPECT_FALSE(tween->IsActive());
    EXPECT_EQ(writes, writesBefore);
    Frame(1.0f);
    // Completing a tween that has already ended must do nothing, or it would write to an object
    // that is gone.
    tween->Complete();
    EXPECT_EQ(writes, writesBefore);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(kills, 0);
}

TEST_F(TweenTest, ThrowingCallbackIsLoggedAndKillsOnlyItsTween) {
    float other = 0.0f;
    // One exception comes from a callback and one, further down, from a setter; each ends its own
    // tween, and the healthy one between them still gets its full 0.5 s.
    auto thrower = FloatTo(1.0f, 1.0f)->OnUpdate([] { throw std::runtime_error("bad handler"); });
    auto healthy = Tween::To([&] { return other; }, [&](float v) { other = v; }, 1.0f, 1.0f)->SetEase(Ease::Linear);
    auto throwingSetter = Tween::To([] { return 0.0f; }, [](float) { throw std::runtime_error("bad setter"); }, 1.0f, 1.0f);

    Frame(0.5f);
    EXPECT_FALSE(thrower->IsActive());
    EXPECT_FALSE(throwingSetter->IsActive());
    EXPECT_TRUE(healthy->IsActive());
    EXPECT_FLOAT_EQ(other, 0.5f);
    int exceptions = 0;
    for (const auto& line : logLines) {
        // Filtering by type and text keeps unrelated log lines out of the count.
        if (line.type == LogType::Exception &&
            (line.text.find("bad handler") != std::string::npos || line.text.find("bad setter") != std::string::npos)) {
            ++exceptions;
        }
    }
    EXPECT_EQ(exceptions, 2);
}

TEST_F(TweenTest, PausedTweenHoldsAndSequenceRefusesLateItems) {
    auto tween = FloatTo(1.0f, 1.0f)->SetEase(Ease::Linear);
    Frame(0.25f);
    tween->Pause();
    EXPECT_FALSE(tween->IsPlaying());
    // The paused 0.5 s is not made up later: after Play the tween goes on from 0.25 and reaches
    // 0.5.
    Frame(0.5f);
    EXPECT_FLOAT_EQ(value, 0.25f);
    tween->Play();
    Frame(0.25f);
    EXPECT_FLOAT_EQ(value, 0.5f);

    auto sequence = Sequence::Create()->AppendInterval(1.0f);
    // This frame starts the sequence, and from then on its list of items is closed.
    Frame(0.1f);
    float late = 0.0f;
    auto lateTween = Tween::To([&] { return late; }, [&](float v) { late = v; }, 1.0f, 0.1f);
    sequence->Append(lateTween);
    EXPECT_FLOAT_EQ(sequence->Duration(), 1.0f);
    // The late tween needs 0.1 s, so this frame finishes it. It stayed with the manager because
    // the sequence never took it over.
    Frame(0.2f);
    EXPECT_EQ(late, 1.0f);  // refused by the sequence, so it ran on its own
}

}  // namespace
}  // namespace vanta

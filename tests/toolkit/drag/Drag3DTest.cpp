// Drag3D driven by scripted pointer input on the manual clock, against real physics queries and
// the real event system.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "tests/toolkit/ToolkitFixture.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialTweens.h"
#include "engine/render/Renderer.h"
#include "toolkit/drag/Drag3D.h"

namespace toolkit_test {
namespace {

// The tests share one recorder that keeps event names in the order they were raised. Tests that
// loop over cases reuse the same fixture, so each pass has to clear the recorded lines and destroy
// its cube, or the next pass would count old events and find the old cube under the pointer.
class Drag3DTest : public ToolkitTest {
protected:
    // A unit cube at `position` with a Drag3D whose every event is recorded.
    Drag3D& Draggable(const glm::vec3& position = glm::vec3(0.0f)) {
        auto& cube = Cube("cube", position);
        auto& drag = cube.AddComponent<Drag3D>();
        record.Listen(drag.OnPrevBeginDragAction, "prevBegin");
        record.Listen(drag.OnBeginDragAction, "begin");
        record.Listen(drag.OnDragAction, "drag");
        record.Listen(drag.OnHoverColliderAction, std::function<void(Drag3D*, std::vector<Collider*>)>(
                                                       [this](Drag3D*, std::vector<Collider*> found) {
                                                           // The colliders' names are appended in the order
                                                           // they arrive, so a hit on two objects reads "hover
                                                           // cube target". Expected strings therefore fix the
                                                           // order as well as the set.
                                                           std::string line = "hover";
                                                           for (auto* c : found) line += " " + c->name();
                                                           record.lines.push_back(line);
                                                       }));
        record.Listen(drag.OnHoverColliderOutAction, "hoverOut");
        record.Listen(drag.OnPrevEndDragAction, "prevEnd");
        record.Listen(drag.OnEndDragAction, "end");
        record.Listen(drag.OnTweenBackAction, "tweenBack");
        return drag;
    }

    // Press on the point, then `held` frames holding it still.
    void PressAndHold(glm::vec2 at, int held = 1) {
        // The press needs a frame of its own because it raises no event. The drag can begin on the
        // first held frame, so the default of one is enough to start it.
        In().Press(at);
        Step();
        Step(held);
    }
    // The pointer jumps before the first frame and then rests, so with more than one frame only
    // the first sees it move.
    void MoveTo(glm::vec2 at, int frames = 1) {
        In().MoveMouse(at);
        Step(frames);
    }
    void ReleaseAt(glm::vec2 at) {
        In().Release(at);
        Step();
    }

    Recorder record;
};

// One finger moved by 40 pixels gives the full chain from prevBegin to end. A second finger, put
// down in the same frame 200 pixels away, must suppress all of it and leave the cube exactly where
// it was.
TEST_F(Drag3DTest, TwoTouchesDoNothingWhileOneDrags) {
    for (int fingers : {1, 2}) {
        auto& drag = Draggable();
        const glm::vec2 at = ScreenOf(glm::vec3(0.0f));
        In().TouchDown(0, at);
        if (fingers == 2) In().TouchDown(1, at + glm::vec2(200, 0));
        Step();
        In().TouchMove(0, at + glm::vec2(40, 0));
        Step();
        In().TouchUp(0, at + glm::vec2(40, 0));
        if (fingers == 2) In().TouchUp(1, at + glm::vec2(200, 0));
        Step();
        if (fingers == 1) {
            EXPECT_EQ(record.lines, (std::vector<std::string>{"prevBegin", "begin", "drag", "prevEnd", "end"}));
        } else {
            EXPECT_TRUE(record.lines.empty());
            EXPECT_EQ(drag.transform().position(), glm::vec3(0.0f));
        }
        record.lines.clear();
        DestroyImmediate(&drag.gameObject());
        Step();
    }
}

TEST_F(Drag3DTest, OnlyTheFirstHitStartsAPressUnlessIgnoreTopIsOff) {
    struct Case {
        float blockerZ;
        bool ignoreTop;
        bool begins;
    };
    // The blocker at z = -3 stands between camera and cube, and at z = 3 behind the cube. In front
    // it stops the press while dragIgnoreTop is on, and is ignored when that is off. Behind, the
    // cube is the first hit and the drag begins either way.
    const Case cases[] = {{-3.0f, true, false}, {-3.0f, false, true}, {3.0f, true, true}};
    for (const Case& c : cases) {
        auto& drag = Draggable();
        drag.dragIgnoreTop = c.ignoreTop;
        auto& blocker = Cube("blocker", {0, 0, c.blockerZ}, 0.5f);
        PressAndHold(ScreenOf(glm::vec3(0.0f)));
        EXPECT_EQ(record.Count("begin"), c.begins ? 1 : 0) << c.blockerZ << " " << c.ignoreTop;
        EXPECT_EQ(drag.isDragging(), c.begins);
        ReleaseAt(ScreenOf(glm::vec3(0.0f)));
        record.lines.clear();
        DestroyImmediate(&drag.gameObject());
        DestroyImmediate(&blocker);
    }
}

// Beginning and dragging are separate: the hold alone raises prevBegin and begin, and a drag event
// needs pointer movement. The single 10 pixel move gives one drag event, and three more still
// frames add none.
TEST_F(Drag3DTest, HoldingStillBeginsWithoutADragStepUntilThePointerMoves) {
    Draggable();
    const glm::vec2 at = ScreenOf(glm::vec3(0.0f));
    In().Press(at);
    Step();
    EXPECT_TRUE(record.lines.empty());  // the press frame raises nothing
    Step(5);
    EXPECT_EQ(record.lines, (std::vector<std::string>{"prevBegin", "begin"}));
    MoveTo(at + glm::vec2(10, 0));
    EXPECT_EQ(record.Count("drag"), 1);
    Step(3);
    EXPECT_EQ(record.Count("drag"), 1);
}

// The follow factor is the share of the remaining distance the cube covers in one frame. It grows
// by 0.01 a frame from 0.31, so index 39, the 40th frame, gives 0.31 + 0.39 = 0.70, and 1.0 is
// reached at 0.31 + 0.69, index 69.
TEST_F(Drag3DTest, FollowFactorStartsAt031AndReachesOneAroundTheSeventiethFrame) {
    auto& drag = Draggable();
    drag.isDragOriginPoint = true;  // chases the pointer itself, so the first frame shows the factor
    Transform& cube = drag.transform();
    glm::vec2 pointer = ScreenOf(glm::vec3(0.0f));
    In().Press(pointer);
    Step();
    std::vector<float> factors;
    for (int frame = 1; frame <= 75; ++frame) {
        // The pointer moves on every frame, so the goal stays ahead of the cube and the division
        // below does not meet a zero distance, even once the factor is 1.
        pointer.x += 4.0f;
        const float before = cube.position().x;
        MoveTo(pointer);
        const float goal = camera().ScreenToWorldPoint(glm::vec3(pointer, 10.0f)).x;
        factors.push_back((cube.position().x - before) / (goal - before));
    }
    EXPECT_NEAR(factors[0], 0.31f, 1e-3f);
    EXPECT_NEAR(factors[1], 0.32f, 1e-3f);
    EXPECT_NEAR(factors[39], 0.70f, 1e-3f);
    // Index 67 should be about 0.98, so this catches a factor that reaches one too early. The
    // checks at 71 and 74 lie past the turning point and show that it then stays at one.
    EXPECT_LT(factors[67], 0.995f);
    EXPECT_NEAR(factors[71], 1.0f, 1e-4f);
    EXPECT_NEAR(factors[74], 1.0f, 1e-4f);
}

TEST_F(Drag3DTest, AxisLocksKeepTheirCoordinateAndTheLiftComesOffOnRelease) {
    struct Case {
        int lockX, lockY;
        glm::vec3 lift;
    };
    // Locks Y, then X, then neither but with a lift of -2 in z. The first two show that a lock
    // holds one coordinate while the other still follows, the third that the lift does not disturb
    // x and y.
    const Case cases[] = {{0, 1, glm::vec3(0.0f)}, {1, 0, glm::vec3(0.0f)}, {0, 0, glm::vec3(0, 0, -2)}};
    for (const Case& c : cases) {
        auto& drag = Draggable({0, 1, 0});
        drag.m_Axis_X = c.lockX;
        drag.m_Axis_Y = c.lockY;
        drag.dragOffsetZ = c.lift;
        glm::vec2 pointer = ScreenOf({0, 1, 0});
        PressAndHold(pointer);
        // The lift is already complete after the single held frame, before the pointer has moved.
        EXPECT_NEAR(drag.transform().position().z, c.lift.z, 1e-4f);
        for (int i = 0; i < 30; ++i) {
            // A diagonal step, so an axis that stays still does so because of its lock and not for
            // want of input.
            pointer += glm::vec2(3, 2);
            MoveTo(pointer);
            if (c.lockY) {
                ASSERT_NEAR(drag.transform().position().y, 1.0f, 1e-5f);
            }
            if (c.lockX) {
                ASSERT_NEAR(drag.transform().position().x, 0.0f, 1e-5f);
            }
        }
        const glm::vec3 dragged = drag.transform().position();
        if (!c.lockX) {
            EXPECT_GT(dragged.x, 0.5f);
        }
        if (!c.lockY) {
            // The cube starts at y = 1, so this asks for a gain of 0.3, whereas x above starts
            // from 0.
            EXPECT_GT(dragged.y, 1.3f);
        }
        ReleaseAt(pointer);
        EXPECT_NEAR(drag.transform().position().z, 0.0f, 1e-4f);
        // Only the lift is taken back on release. The x reached by dragging must survive it.
        EXPECT_NEAR(drag.transform().position().x, dragged.x, 1e-4f);
        DestroyImmediate(&drag.gameObject());
    }
}

// The handler counts its calls and first answers true on the fourth. The press frame does not ask,
// so three held frames bring the count to 3 and the drag has not begun. The next frame makes it 4,
// which starts the drag. The other handler says true from the start, so a rule that took the first
// answer, or one true answer among several, would begin too soon.
TEST_F(Drag3DTest, AValidityCheckThatTurnsTrueStartsTheDragMidPress) {
    auto& drag = Draggable();
    int asked = 0;
    drag.DragValidCheckEvent.Add(ResultDelegate<bool>(DelegateKey{&asked, {1, 0}}, [] { return true; }));
    // The last handler's answer counts.
    drag.DragValidCheckEvent.Add(ResultDelegate<bool>(DelegateKey{&asked, {2, 0}}, [&asked] { return ++asked > 3; }));
    PressAndHold(ScreenOf(glm::vec3(0.0f)), 3);
    EXPECT_EQ(record.Count("begin"), 0);
    EXPECT_FALSE(drag.canDrag());
    Step();
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(record.Count("begin"), 1);
    EXPECT_TRUE(drag.canDrag());
    Step();
    EXPECT_EQ(asked, 4);  // asked only until the drag begins
}

TEST_F(Drag3DTest, EachHoverKindFindsTheDropTarget) {
    struct Case {
        Drag3D::TriggerType type;
        glm::vec3 targetAt;
        std::string expected;
    };
    // Circle and Box look sideways, so their target is 2 units along x, within the radius and
    // range of 2 set below. Line and TriggerScreen look into the depth and need it behind the
    // cube, at z = 4.
    const Case cases[] = {
        {Drag3D::TriggerType::Circle, {2, 0, 0}, "hover target"},
        {Drag3D::TriggerType::Box, {2, 0, 0}, "hover target"},
        {Drag3D::TriggerType::Line, {0, 0, 4}, "hover target"},
        {Drag3D::TriggerType::TriggerScreen, {0, 0, 4}, "hover cube target"},
    };
    for (const Case& c : cases) {
        auto& drag = Draggable();
        drag.sendHoverEvent = true;
        drag.triggerType = c.type;
        drag.triggerRadius = 2.0f;
        drag.triggerRange = {2.0f, 0.2f, 0.2f};
        auto& target = Cube("target", c.targetAt);
        target.setLayer(8);
        // 1 << 8 selects layer 8 alone, which leaves the dragged cube out of the result. The
        // screen kind keeps its default mask, which is why its expected line also names the cube.
        if (c.type != Drag3D::TriggerType::TriggerScreen) drag.dropRayCastMask = 1 << 8;
        glm::vec2 pointer = ScreenOf(glm::vec3(0.0f));
        PressAndHold(pointer);
        MoveTo(pointer + glm::vec2(1, 0));
        EXPECT_EQ(record.lines.back(), "drag");
        // The hover line comes just before the drag line of the same frame, so it is the last but
        // one.
        EXPECT_EQ(record.lines[record.lines.size() - 2], c.expected) << static_cast<int>(c.type);
        // Moved off the target: nothing found raises the out event on every reported frame (the
        // screen ray still meets the dragged cube itself: the array is not filtered).
        target.transform().setPosition({50, 50, 50});
        MoveTo(pointer + glm::vec2(2, 0));
        MoveTo(pointer + glm::vec2(3, 0));
        if (c.type == Drag3D::TriggerType::TriggerScreen) {
            // Count has to match whole lines here: the earlier "hover cube target" would otherwise
            // make it three.
            EXPECT_EQ(record.Count("hover cube"), 2);
        } else {
            EXPECT_EQ(record.Count("hoverOut"), 2) << static_cast<int>(c.type);
        }
        ReleaseAt(pointer);
        record.lines.clear();
        DestroyImmediate(&drag.gameObject());
        DestroyImmediate(&target);
    }
}

TEST_F(Drag3DTest, EachBackEffectEndsInItsStateWithItsCallback) {
    struct Case {
        Drag3D::DragBackEffect effect;
        bool destroyed;
        bool atStart;
        int tweenBacks;
    };
    using E = Drag3D::DragBackEffect;
    // Columns are effect, destroyed, back at the start, and number of tweenBack calls.
    // ScaleDestroy still reports its tween although the object goes away, while FadeOutDestroy
    // does not. For destroyed objects the third column is not read.
    const Case cases[] = {
        {E::None, false, true, 0},        {E::Immediately, false, true, 0}, {E::TweenPosition, false, true, 1},
        {E::TweenScale, false, true, 1},  {E::ScaleDestroy, true, false, 1}, {E::FadeOutDestroy, true, false, 0},
        {E::Destroy, true, false, 0},     {E::Keep, false, false, 0},
    };
    for (const Case& c : cases) {
        auto& drag = Draggable();
        drag.releaseAutoBack = true;
        drag.backEffect = c.effect;
        drag.dragChangeScale = 1.5f;
        // The reference turns empty when the object is destroyed, while drag would then dangle. So
        // drag is used after the release only inside the check on cube.
        Ref<SceneObject> cube(&drag.gameObject());
        glm::vec2 pointer = ScreenOf(glm::vec3(0.0f));
        PressAndHold(pointer);
        for (int i = 0; i < 20; ++i) MoveTo(pointer += glm::vec2(5, 0));
        const glm::vec3 dropped = cube->transform().position();
        ReleaseAt(pointer);
        // One second leaves room for a tween or fade to finish before the outcome is read.
        StepSeconds(1.0);
        const int effect = static_cast<int>(c.effect);
        EXPECT_EQ(!cube, c.destroyed) << effect;
        EXPECT_EQ(record.Count("tweenBack"), c.tweenBacks) << effect;
        EXPECT_EQ(record.Count("end"), 1) << effect;
        if (cube) {
            const glm::vec3 expected = c.atStart ? glm::vec3(0.0f) : dropped;
            EXPECT_NEAR(glm::distance(cube->transform().position(), expected), 0.0f, 1e-4f) << effect;
            // The drag enlarged the cube by 1.5, and that has to be undone for every survivor,
            // also for Keep, which leaves the position alone.
            EXPECT_NEAR(cube->transform().localScale().x, 1.0f, 1e-4f) << effect;
            EXPECT_TRUE(drag.enabled()) << effect;
            EXPECT_TRUE(drag.canDrag()) << effect;
            DestroyImmediate(cube.get());
        }
        record.lines.clear();
    }
}

// Clearing canDrag is a cancel, not a release. It raises neither prevEnd nor end, and the back
// effect does not run although releaseAutoBack is on, so the cube stays where it was. The later
// moves and the real release must not wake the drag again.
TEST_F(Drag3DTest, WritingCanDragFalseEndsTheDragSilently) {
    auto& drag = Draggable();
    drag.releaseAutoBack = true;
    drag.backEffect = Drag3D::DragBackEffect::Immediately;
    glm::vec2 pointer = ScreenOf(glm::vec3(0.0f));
    PressAndHold(pointer);
    MoveTo(pointer += glm::vec2(30, 0), 5);
    ASSERT_TRUE(drag.isDragging());
    const glm::vec3 where = drag.transform().position();
    drag.setCanDrag(false);
    EXPECT_FALSE(drag.isDragging());
    MoveTo(pointer += glm::vec2(30, 0), 3);
    ReleaseAt(pointer);
    EXPECT_EQ(record.Count("prevEnd"), 0);
    EXPECT_EQ(record.Count("end"), 0);
    EXPECT_EQ(drag.transform().position(), where);
}

TEST_F(Drag3DTest, LosingFocusReleasesTheDrag) {
    auto& drag = Draggable();
    drag.dragOffsetZ = {0, 0, -1};
    PressAndHold(ScreenOf(glm::vec3(0.0f)));
    // No frame is stepped after this call, so both end events and the removal of the lift must
    // happen inside it.
    engine().SetApplicationFocused(false);
    EXPECT_EQ(record.Count("prevEnd"), 1);
    EXPECT_EQ(record.Count("end"), 1);
    EXPECT_FALSE(drag.isDragging());
    EXPECT_NEAR(drag.transform().position().z, 0.0f, 1e-5f);
    engine().SetApplicationFocused(true);
}

TEST_F(Drag3DTest, InterfaceUnderThePointerBlocksThePress) {
    struct Case {
        bool image;
        bool isOnUI;
        bool checkUGUI;
        bool begins;
    };
    // Columns are image, isOnUI, checkUGUI, begins. An image under the pointer blocks the press
    // only while dragCheckUGUI is on. The isOnUI flag in the last row blocks it even with that
    // check off.
    const Case cases[] = {
        {false, false, true, true}, {true, false, true, false}, {true, false, false, true}, {false, true, false, false},
    };
    auto& canvas = MakeCanvas();
    const glm::vec2 at = ScreenOf(glm::vec3(0.0f));
    for (const Case& c : cases) {
        auto& drag = Draggable();
        drag.dragCheckUGUI = c.checkUGUI;
        // This flag is static and outlives the cube, so it is set back to false before the next
        // case.
        D3GM_Utils::InputUtil::isOnUI = c.isOnUI;
        Image* image = c.image ? &MakeImage(canvas.transform(), "button", at, {100, 100}) : nullptr;
        MoveTo(at);  // the event system sees the pointer over the image first
        PressAndHold(at);
        EXPECT_EQ(record.Count("begin"), c.begins ? 1 : 0) << c.image << c.isOnUI << c.checkUGUI;
        ReleaseAt(at);
        D3GM_Utils::InputUtil::isOnUI = false;
        record.lines.clear();
        DestroyImmediate(&drag.gameObject());
        if (image) DestroyImmediate(&image->gameObject());
    }
}

TEST_F(Drag3DTest, TheHoldRingFillsOverTotalTimeAndDragEventsWaitForIt) {
    struct Case {
        float totalTime;
        int framesToFull;  // at 60 frames a second
    };
    // Two seconds at 60 frames a second make 120 frames, 3 degrees each. Zero and negative times
    // have no meaningful rate and must count as full on the first frame.
    const Case cases[] = {{2.0f, 120}, {0.0f, 1}, {-1.0f, 1}};
    for (const Case& c : cases) {
        auto& ring = SceneObject::Create("ring");
        ring.AddComponent<MeshRenderer>();
        auto& drag = Draggable();
        drag.circleProgress = &ring.transform();
        drag.totalTime = c.totalTime;
        // With this off a resting pointer also produces drag events, which lets the test count one
        // per frame without moving.
        drag.checkToolIsMoving = false;
        glm::vec2 pointer = ScreenOf(glm::vec3(0.0f));
        In().Press(pointer);
        Step();
        auto material = drag.progressMaterial();
        ASSERT_NE(material, nullptr);
        // A tween someone left on the ring material is killed by the drag step.
        DOFloat(*material, Drag3D::PROGRESS_ID(), -50.0f, 10.0f);
        std::vector<float> angles;
        for (int frame = 1; frame <= 130; ++frame) {
            Step();
            angles.push_back(material->GetFloat(Drag3D::PROGRESS_ID()));
        }
        EXPECT_FALSE(TweenManager::Instance().IsTweening(material.get()));
        if (c.framesToFull > 1) {
            EXPECT_NEAR(angles[0], 360.0f / 120.0f, 0.05f);
            EXPECT_NEAR(angles[59], 180.0f, 0.5f);
            // Index 117 is the 118th frame, at about 354 degrees, so the ring must not be full
            // yet.
            EXPECT_LT(angles[c.framesToFull - 3], 360.0f);
        }
        EXPECT_NEAR(angles[c.framesToFull], 360.0f, 1e-3f) << c.totalTime;  // full, never NaN
        EXPECT_NEAR(angles.back(), 360.0f, 1e-3f);
        // No drag event before the ring is full, one per frame after.
        EXPECT_GE(record.Count("drag"), 125 - c.framesToFull);
        // Of 130 held frames, those before the ring is full raise nothing. For 120 frames that
        // allows 5 to 11 events, for an instant ring 124 to 130, which leaves slack for the frame
        // on which it fills.
        EXPECT_LE(record.Count("drag"), 131 - c.framesToFull);
        ReleaseAt(pointer);
        EXPECT_EQ(material->GetFloat(Drag3D::PROGRESS_ID()), 0.0f);
        record.lines.clear();
        DestroyImmediate(&drag.gameObject());
        DestroyImmediate(&ring);
    }
}

// A factor of 0 cannot be undone by dividing it out again, so the release has to return to a
// remembered scale. Each change gets half a second to finish.
TEST_F(Drag3DTest, AZeroScaleFactorShrinksTheObjectAndTheReleaseRestoresIt) {
    auto& drag = Draggable();
    drag.dragChangeScale = 0.0f;
    glm::vec2 pointer = ScreenOf(glm::vec3(0.0f));
    PressAndHold(pointer);
    StepSeconds(0.5);
    EXPECT_NEAR(drag.transform().localScale().x, 0.0f, 1e-5f);
    ReleaseAt(pointer);
    StepSeconds(0.5);
    EXPECT_NEAR(drag.transform().localScale().x, 1.0f, 1e-5f);
}

}  // namespace
}  // namespace toolkit_test

/*
 * Plays scripted input through the engine and checks what the polling functions report frame by
 * frame. Input::Script() queues events, NextFrame() separates those of one frame from the next,
 * and each Step() advances the engine so that the next group takes effect. Input state is static,
 * so a test that changes a setting has to put it back.
 */
#include "engine/input/Input.h"

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "tests/support/EngineHarness.h"

namespace vanta::test {
namespace {

using InputTest = EngineHarness;

TEST_F(InputTest, MouseButtonStatesLastOneFrameEach) {
    Input::Script().Press({10, 20}).NextFrame().MoveMouse({30, 40}).NextFrame().Release({50, 60});
    EXPECT_FALSE(Input::GetMouseButton(0)) << "nothing applies before the next frame";
    Step();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::mousePosition(), glm::vec2(10, 20));
    Step();
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::mousePosition(), glm::vec2(30, 40));
    Step();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
    Step();
    EXPECT_FALSE(Input::GetMouseButtonUp(0));

    // A click presses and releases within one frame, so both edges are reported together while the
    // button never reads as held.
    Input::Script().Click({1, 1}, 1);
    Step();
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_TRUE(Input::GetMouseButtonUp(1));
    EXPECT_FALSE(Input::GetMouseButton(1));
    EXPECT_FALSE(Input::GetMouseButtonDown(7)) << "unknown buttons read as up";
}

TEST_F(InputTest, TouchesGoThroughTheirPhasesAndDriveTheMouse) {
    // The finger lifts in the frame it landed: it still shows Began once first.
    Input::Script().TouchDown(5, {100, 100}).TouchUp(5, {100, 100});
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    // An ended touch is reported for one frame and then leaves the list.
    Step();
    EXPECT_EQ(Input::touchCount(), 0);

    // The first step lands finger 1. The second moves it and lands finger 2, so one frame shows a
    // moved and a new touch side by side, and the delta is (5, 7) - (0, 0).
    Input::Script().TouchDown(1, {0, 0}).NextFrame().TouchMove(1, {5, 7}).TouchDown(2, {50, 50}).NextFrame();
    Step(2);
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, glm::vec2(5, 7));
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
    EXPECT_EQ(Input::mousePosition(), glm::vec2(5, 7)) << "the first finger is the mouse";
    Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, glm::vec2(0, 0));
    EXPECT_EQ(Input::GetTouch(9).fingerId, 0) << "out of range gives a default touch";
}

TEST_F(InputTest, SecondFingerIsIgnoredWithoutMultiTouch) {
    Input::setMultiTouchEnabled(false);
    // The release of the ignored finger is scripted too: it must not end the first touch or bring
    // up a second one.
    Input::Script().TouchDown(1, {0, 0}).TouchDown(2, {9, 9}).NextFrame().TouchUp(2, {9, 9});
    Step(2);
    EXPECT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
    // Reached even when a check above fails, since those are EXPECTs, so later tests get
    // multi-touch back.
    Input::setMultiTouchEnabled(true);
}

TEST_F(InputTest, KeysReportDownHeldAndUp) {
    // The two NextFrame calls leave a frame without events between press and release. In it the
    // key must still read as held but no longer as just pressed.
    Input::Script().KeyDown(KeyCode::Escape).NextFrame().NextFrame().KeyUp(KeyCode::Escape);
    Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    Step();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
    Step();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_FALSE(Input::anyKey());
}

}  // namespace
}  // namespace vanta::test

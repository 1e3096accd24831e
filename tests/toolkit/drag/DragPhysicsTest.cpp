// DragPhysics and CameraFocus on the manual clock, with real bodies and scripted pointer input.
#include <gtest/gtest.h>

#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Primitives.h"
#include "tests/toolkit/ToolkitFixture.h"
#include "toolkit/drag/CameraFocus.h"
#include "toolkit/drag/DragPhysics.h"

namespace toolkit_test {
namespace {

class DragPhysicsTest : public ToolkitTest {
protected:
    // Gravity is switched off so that a body's velocity shows only what the drag did to it. The
    // dragged arm is kinematic, while bodies meant to react to forces are not.
    Rigidbody& BodyOn(SceneObject& object, bool kinematic) {
        auto& body = object.AddComponent<Rigidbody>();
        body.setUseGravity(false);
        body.setIsKinematic(kinematic);
        return body;
    }
};

// The list starts with the arm's own body, so child1 has index 1, child2 index 2 and child3 index
// 3. Indices 0 and 1 get no push. The others are pushed against the drag direction by an amount
// that grows with the index, hence the ratio 3 / 2 = 1.5 at the end.
TEST_F(DragPhysicsTest, PushesChildBodiesFromTheThirdOnInProportionToTheirIndex) {
    auto& arm = Cube("arm", {0, 0, 0});
    BodyOn(arm, true);
    std::vector<Rigidbody*> children;
    for (int i = 1; i <= 3; ++i) {
        auto& child = SceneObject::Create("child" + std::to_string(i));
        child.transform().SetParent(&arm.transform(), false);
        child.transform().setLocalPosition({0, -1.0f * i, 0});
        children.push_back(&BodyOn(child, false));
    }
    auto& drag = arm.AddComponent<DragPhysics>();
    // This mode changes velocity without regard to mass, so the velocities can be compared
    // directly as pushes.
    drag.forceMode = ForceMode::VelocityChange;
    ASSERT_EQ(drag.childRigidbody.size(), 4u);
    EXPECT_EQ(drag.childRigidbody[0].get(), arm.GetComponent<Rigidbody>());

    int drags = 0;
    drag.OnDragAction.Add(Delegate<>(DelegateKey{&drags, {1, 0}}, [&drags] { ++drags; }));
    glm::vec2 pointer = ScreenOf(glm::vec3(0.0f));
    In().Press(pointer);
    Step(2);
    for (int i = 0; i < 20; ++i) {
        pointer.x += 8.0f;
        In().MoveMouse(pointer);
        Step();
    }
    EXPECT_GT(drags, 15);
    EXPECT_GT(arm.transform().position().x, 0.5f);
    EXPECT_NEAR(arm.transform().position().y, 0.0f, 1e-5f);  // y is locked by default
    EXPECT_NEAR(children[0]->velocity().x, 0.0f, 1e-6f);
    EXPECT_LT(children[1]->velocity().x, -0.1f);
    EXPECT_NEAR(children[2]->velocity().x / children[1]->velocity().x, 1.5f, 1e-3f);
}

TEST_F(DragPhysicsTest, LeavingTheTargetBoxNudgesTheBodyBackAndEndsTheDrag) {
    auto& parent = SceneObject::Create("parent");
    auto& arm = Cube("arm", {0, 0, 0}, 0.2f);
    arm.transform().SetParent(&parent.transform(), false);
    arm.transform().setLocalPosition({0.5f, 0, 0});
    auto& body = BodyOn(arm, true);
    auto& drag = arm.AddComponent<DragPhysics>();
    // Centre 0 and size 2 span -1 to 1 on each axis. The arm starts at 0.5, so it has half a unit
    // to travel before it leaves.
    drag.targetBound = Bounds(glm::vec3(0.0f), glm::vec3(2.0f));
    int ends = 0;
    drag.OnEndDragAction.Add(Delegate<>(DelegateKey{&ends, {1, 0}}, [&ends] { ++ends; }));

    glm::vec2 pointer = ScreenOf({0.5f, 0, 0});
    In().Press(pointer);
    Step(2);
    // Stops at the first end event, and the cap of 60 keeps a drag that never ends from hanging
    // the test.
    for (int i = 0; i < 60 && ends == 0; ++i) {
        pointer.x += 6.0f;
        In().MoveMouse(pointer);
        Step();
    }
    ASSERT_EQ(ends, 1);
    EXPECT_FALSE(drag.isDragging());
    // It left the box just past x = 1 (a point, having no mesh) and went back 0.1 toward the parent.
    const float nudged = body.position().x;
    EXPECT_GT(nudged, 0.9f);
    EXPECT_LT(nudged, 1.0f);
    // The button is still down, so this checks that more movement neither restarts the ended drag
    // nor moves the body.
    In().MoveMouse(pointer + glm::vec2(100, 0));
    Step(5);
    EXPECT_EQ(ends, 1);
    EXPECT_NEAR(body.position().x, nudged, 1e-5f);
}

TEST_F(DragPhysicsTest, TheParentMeshBoundsTheDragByDefault) {
    auto& parent = SceneObject::Create("parent");
    parent.AddComponent<MeshFilter>().sharedMesh = CreatePrimitiveMesh(PrimitiveType::Cube);
    parent.transform().setLocalScale({2, 2, 2});
    auto& arm = Cube("arm", {0, 0, 0}, 0.2f);
    arm.transform().SetParent(&parent.transform(), true);
    BodyOn(arm, true);
    auto& drag = arm.AddComponent<DragPhysics>();
    glm::vec2 pointer = ScreenOf(glm::vec3(0.0f));
    In().Press(pointer);
    Step(2);
    // The test never sets a box, so by now the drag has to have filled it in from the parent's
    // mesh.
    ASSERT_TRUE(drag.targetBound.has_value());
    // The cube's unit box, centred on the parent; the half-height doubles as the half-depth.
    EXPECT_EQ(drag.targetBound->center, glm::vec3(0.0f));
    // The size stays 1 although the parent is scaled by 2: the box is in the mesh's own units. The
    // drag therefore ends near x = 0.5, which the last check bounds at 0.55.
    EXPECT_EQ(drag.targetBound->size, glm::vec3(1.0f));
    for (int i = 0; i < 40 && drag.isDragging(); ++i) {
        In().MoveMouse(pointer += glm::vec2(6, 0));
        Step();
    }
    EXPECT_FALSE(drag.isDragging());
    EXPECT_LT(arm.transform().position().x, 0.55f);
}

// The target is at z = 5 and turned to face the camera, so a distance of 4 puts the camera at z =
// 1, looking along +z. It starts turned by 90 degrees, so the rotation has to be carried out too.
TEST_F(DragPhysicsTest, CameraFocusReachesItsPoseAtDuringTime) {
    auto& look = SceneObject::Create("look");
    look.transform().setPosition({0, 0, 5});
    look.transform().setRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0)));
    Transform& eye = camera().transform();
    eye.setRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    auto& focus = camera().gameObject().AddComponent<CameraFocus>();
    focus.distance = 4.0f;
    focus.SetLookAndFollow(&look.transform(), &look.transform());
    int frames = 0;
    while (focus.enabled() && frames < 100) {
        Step();
        ++frames;
        if (focus.enabled()) {
            // While the component is enabled the clock may not have passed one second. The checks
            // after the loop allow at most two frames beyond it.
            ASSERT_LT(clock().Elapsed(), 1.0 + 1e-6) << frames;
        }
    }
    EXPECT_GE(clock().Elapsed(), 1.0 - 1e-6);
    EXPECT_LE(clock().Elapsed(), 1.0 + 2.0 / 60.0);
    EXPECT_NEAR(glm::distance(eye.position(), glm::vec3(0, 0, 1)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(eye.forward(), glm::vec3(0, 0, 1)), 1.0f, 1e-4f);
    EXPECT_FALSE(focus.canUpdate);

    // Only a followed target: the camera keeps its direction to it and stops `distance` away; no
    // duration means it is there in one frame.
    const glm::vec3 forward = eye.forward();
    eye.setPosition({0, 0, -10});
    auto& follow = SceneObject::Create("follow");
    focus.duringTime = 0.0f;
    focus.distance = 3.0f;
    focus.offsets = {0, 1, 0};
    // The follow object is at the origin, so the goal is the offset (0, 1, 0) less 3 units along
    // the forward direction +z, which gives (0, 1, -3).
    focus.SetLookAndFollow(nullptr, &follow.transform());
    Step();
    EXPECT_NEAR(glm::distance(eye.position(), glm::vec3(0, 1, -3)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(eye.forward(), forward), 1.0f, 1e-5f);
    EXPECT_FALSE(focus.enabled());
}

TEST_F(DragPhysicsTest, TwoTouchesOneOverAButtonCountAsOnTheInterface) {
    auto& canvas = MakeCanvas();
    MakeImage(canvas.transform(), "button", {100, 100}, {80, 80});
    // The first finger is on empty screen and only the second is on the button, so looking at the
    // first touch alone would give the wrong answer.
    In().TouchDown(0, {600, 400}).TouchDown(1, {100, 100});
    Step();
    EXPECT_TRUE(D3GM_Utils::InputUtil::CheckMouseOnUI());
    In().TouchUp(1, {100, 100});
    Step();
    EXPECT_FALSE(D3GM_Utils::InputUtil::CheckMouseOnUI());
    EXPECT_TRUE(D3GM_Utils::InputUtil::IsPointerOverGameObject(&canvas, {100, 100}));
    // The button covers 60 to 140 on both axes, so 300 lies outside it.
    EXPECT_FALSE(D3GM_Utils::InputUtil::IsPointerOverGameObject(&canvas, {300, 300}));
    // Nothing is under a pointer now, so the flag alone has to give the answer.
    D3GM_Utils::InputUtil::isOnUI = true;
    EXPECT_TRUE(D3GM_Utils::InputUtil::CheckMouseOnUI());
}

}  // namespace
}  // namespace toolkit_test

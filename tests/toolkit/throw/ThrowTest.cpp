// ObjectShooter and ObjectThrower with real bodies, scripted pointer input and the main camera.
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "tests/toolkit/ToolkitFixture.h"
#include "toolkit/throw/ObjectShooter.h"
#include "toolkit/throw/ObjectThrower.h"

namespace toolkit_test {
namespace {

class ThrowTest : public ToolkitTest {};

TEST_F(ThrowTest, ShooterPreviewsTheCurveAndShootsAlongThePull) {
    auto& dot = SceneObject::Create("dot");
    dot.SetActive(false);
    auto& stone = Cube("stone", {0, 0, 0});
    stone.transform().setRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));  // forward +x
    auto& body = stone.AddComponent<Rigidbody>();
    // Without gravity the stone stays put until it is shot. The shooter turns gravity on at
    // release, which is checked below.
    body.setUseGravity(false);
    auto& shooter = stone.AddComponent<ObjectShooter>();
    shooter.node = &dot;
    shooter.nodeCount = 5;
    Step();
    ASSERT_EQ(shooter.Dots().size(), 5u);

    glm::vec2 pointer = ScreenOf({0, 0, 0});
    In().Press(pointer);
    Step();
    In().MoveMouse(pointer + glm::vec2(0, -80));  // pulled down: the aim stays in the horizontal plane
    Step();
    const glm::vec3 direction = shooter.pullDirection();
    EXPECT_EQ(direction.y, 0.0f);
    // Normalising a zero vector would give NaN and hide the real failure, so the test stops here
    // first.
    ASSERT_GT(glm::length(direction), 0.1f);
    const glm::vec3 unit = glm::normalize(direction);
    auto dots = shooter.Dots();
    for (int i = 0; i < 5; ++i) {
        const float t = 0.1f * i;
        // The launch speed is 2 and the dots are 0.1 s apart. Dot 0 sits at the origin; dot 4, at
        // t = 0.4, lies 0.8 along the pull plus 0.08 * gravity.
        const glm::vec3 expected = unit * 2.0f * t + t * t * 0.5f * Physics::gravity();
        EXPECT_NEAR(glm::distance(dots[i]->transform().position(), expected), 0.0f, 1e-4f) << i;
    }
    EXPECT_NEAR(glm::dot(stone.transform().up(), -unit), 1.0f, 1e-4f);

    In().Release(pointer + glm::vec2(0, -80));
    Step();
    EXPECT_TRUE(body.useGravity());
    EXPECT_NEAR(glm::distance(body.velocity(), unit * 2.0f), 0.0f, 0.05f);
    Step();  // destroyed dots are gone and forgotten
    EXPECT_TRUE(shooter.Dots().empty());
    // A second grab, aimed at where the stone is now. It must bring no new dots, since this stone
    // has already been shot.
    In().Press(ScreenOf(stone.transform().position()));
    Step();
    In().MoveMouse(pointer + glm::vec2(50, 0));
    Step();
    EXPECT_TRUE(shooter.Dots().empty());
}

TEST_F(ThrowTest, ShooterIgnoresAGrabOnAnotherColliderInFront) {
    auto& stone = Cube("stone", {0, 0, 0});
    stone.AddComponent<Rigidbody>().setUseGravity(false);
    auto& shooter = stone.AddComponent<ObjectShooter>();
    // Stands between the camera and the stone, so a press on the stone's screen position meets the
    // wall first. Gravity still being off at the end shows that the release shot nothing.
    Cube("wall", {0, 0, -3}, 0.5f);
    glm::vec2 pointer = ScreenOf({0, 0, 0});
    In().Press(pointer);
    Step();
    In().MoveMouse(pointer + glm::vec2(40, 0));
    Step();
    EXPECT_EQ(shooter.pullDirection(), glm::vec3(0.0f));
    In().Release(pointer);
    Step();
    EXPECT_FALSE(stone.GetComponent<Rigidbody>()->useGravity());
}

TEST_F(ThrowTest, ThrowerKeepsItsRateAndPushesAlongItsAim) {
    struct Case {
        int rate;
        std::vector<int> throwFrames;  // frames (from 1) in the first 130 held frames
    };
    // The expected frames fit a timer that must pass 1 / rate and then restarts at zero, at 60
    // frames a second. Rate 1 reaches one second after 60 frames and passes it on the next: 61,
    // then 122. Rate 30 throws on every third frame, 130 / 3 = 43 times. The interval of rate 61
    // is shorter than a frame, so all 130 frames throw.
    const Case cases[] = {{1, {61, 122}}, {61, {}}, {30, {3, 6, 9}}};
    for (const Case& c : cases) {
        auto& wall = Cube("wall", {0, 0, 20}, 10.0f);
        auto& ball = SceneObject::Create("ball");
        auto& ballShape = ball.AddComponent<SphereCollider>();
        ballShape.radius = 0.1f;
        ballShape.isTrigger = true;  // throws spawn on top of each other
        ball.AddComponent<Rigidbody>().setUseGravity(false);
        ball.AddComponent<MeshRenderer>();
        ball.transform().setPosition({100, 100, 100});  // the template stays out of the way
        auto& thrower = SceneObject::Create("thrower").AddComponent<ObjectThrower>();
        thrower.throwable = &ball;
        thrower.throwRate = c.rate;
        In().Press(ScreenOf({0, 0, 15}) + glm::vec2(30, 20));
        std::vector<int> frames;
        for (int frame = 1; frame <= 130; ++frame) {
            // There may be no container before the thrower's first Step, which counts as zero
            // throws.
            const int before = thrower.container() ? thrower.container()->transform().childCount() : 0;
            Step();
            if (thrower.container()->transform().childCount() > before) frames.push_back(frame);
        }
        if (c.rate == 61) {
            EXPECT_EQ(frames.size(), 130u);
        } else if (c.rate == 1) {
            EXPECT_EQ(frames, c.throwFrames);
        } else {
            EXPECT_EQ(frames.size(), 130u / 3);
        }
        EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 0.01f);
        // The newest throw: aimed at the hit point, pushed by throwforce over one 0.01 s step.
        auto* newest = thrower.container()->transform().GetChild(thrower.container()->transform().childCount() - 1);
        ASSERT_NE(newest, nullptr);
        // Gives physics time to turn the force into velocity. The ball has no gravity, so its
        // speed is the push alone: 5 * 0.01 = 0.05.
        Step(2);
        const glm::vec3 v = newest->gameObject().GetComponent<Rigidbody>()->velocity();
        EXPECT_NEAR(glm::length(v), 5.0f * 0.01f, 1e-4f);
        EXPECT_NEAR(glm::dot(glm::normalize(v), newest->forward()), 1.0f, 1e-3f);
        auto* renderer = newest->gameObject().GetComponent<Renderer>();
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->sharedMaterial()->color().a, 1.0f);
        // Let go before the cleanup, so the held button does not carry over into the next rate.
        In().Release(glm::vec2(0.0f));
        Step();
        DestroyImmediate(&wall);
        // The container is reached through the thrower, so it has to be destroyed before the
        // thrower is.
        DestroyImmediate(thrower.container());
        DestroyImmediate(&thrower.gameObject());
        DestroyImmediate(&ball);
    }
}

}  // namespace
}  // namespace toolkit_test

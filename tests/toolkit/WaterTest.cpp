/*
 * Drives a thrown water ball, a scrolling water surface and a wobbling liquid frame by frame and
 * checks what they leave in the scene and in their materials. A throw moves the ball along its
 * speed curve until it is near the target or its progress reaches 1, then drops a clone of the
 * splash and, depending on the approach angle, one of the spill. Throw makes the first move itself
 * and the others follow one per frame. The surface and wobble tests read material properties
 * instead.
 */
#include <gtest/gtest.h>

#include "engine/anim/ParticleSystem.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneObject.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/water/WaterBall.h"
#include "toolkit/water/WaterWave.h"
#include "toolkit/water/WaterWobble.h"

namespace toolkit::test {
namespace {

class WaterBallTest : public ToolkitHarness {
protected:
    // Both prefabs are inactive scene objects whose copies carry a (Clone) suffix, so tests tell a
    // copy from its template by name. The trail is a child with its own particle system: a splash
    // stops and empties the ball's system but leaves this one emitting.
    WaterBall& MakeBall(const glm::vec3& at) {
        splash = &vanta::SceneObject::Create("Splash");
        splash->SetActive(false);
        spill = &vanta::SceneObject::Create("Spill");
        spill->SetActive(false);
        auto& object = vanta::SceneObject::Create("Ball");
        object.transform().setPosition(at);
        auto& ball = object.AddComponent<WaterBall>();
        system = &object.AddComponent<vanta::ParticleSystem>();
        auto& trail = vanta::SceneObject::Create("Trail");
        trail.transform().SetParent(&object.transform());
        child = &trail.AddComponent<vanta::ParticleSystem>();
        ball._WaterBallParticleSystem = system;
        ball._SplashPrefab = splash;
        ball._SpillPrefab = spill;
        return ball;
    }
    vanta::SceneObject* splash = nullptr;
    vanta::SceneObject* spill = nullptr;
    vanta::ParticleSystem* system = nullptr;
    vanta::ParticleSystem* child = nullptr;
};

TEST_F(WaterBallTest, FlatThrowArrivesWithinTheRadiusSplashesFacingAlongAndSpills) {
    auto& ball = MakeBall({0, 0, 0});
    ball._SpeedCurve = vanta::AnimationCurve::Linear(0, 0, 0.5f, 1);  // at the target by t = 0.5
    ball._Speed = 1;
    Step();
    // Throw moves at t = 0 and adds 0.125. The next three frames move at 0.125, 0.25 and 0.375,
    // where the curve gives 0.75 of the 10 units, and the fourth moves at 0.5 and arrives. Arrival
    // ends the loop before progress is advanced, so it stays at 0.5.
    ball.Throw({10, 0, 0});
    EXPECT_FLOAT_EQ(ball.progress(), 0.125f);
    Step(3);
    EXPECT_NEAR(ball.transform().position().x, 7.5f, 1e-4f);  // moved at t = 0.375
    EXPECT_FALSE(vanta::SceneObject::Find("Splash(Clone)"));
    Step();
    EXPECT_FLOAT_EQ(ball.progress(), 0.5f);  // within 0.4: no further step
    auto* splashCopy = vanta::SceneObject::Find("Splash(Clone)");
    ASSERT_TRUE(splashCopy);
    EXPECT_NEAR(glm::distance(splashCopy->transform().position(), glm::vec3(10, 0, 0)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(splashCopy->transform().forward(), glm::vec3(1, 0, 0)), 0.0f, 1e-5f);
    EXPECT_TRUE(vanta::SceneObject::Find("Spill(Clone)"));
    EXPECT_FALSE(system->isEmitting());
    EXPECT_EQ(system->particleCount(), 0);
    EXPECT_TRUE(child->isEmitting());

    // The ball outlives its splash for a while: still there after three frames, gone after five
    // (0.625 s). The Ref can be asked about a destroyed object, which the reference can't.
    vanta::Ref<vanta::SceneObject> ballObject(&ball.gameObject());
    Step(3);  // 0.375 s after the splash
    EXPECT_TRUE(ballObject);
    Step(2);
    EXPECT_FALSE(ballObject);
}

TEST_F(WaterBallTest, ThrowFromAboveMakesNoSpillAndAShortCurveSplashesAtProgressOne) {
    auto& ball = MakeBall({0, 5, 0});
    ball._SpeedCurve = vanta::AnimationCurve::Linear(0, 0, 1, 0.5f);  // never nearer than half way
    ball._Speed = 2;
    Step();
    // At speed 2 each frame adds 0.25, so moves happen at t = 0, 0.25, 0.5 and 0.75, and progress
    // is 1 after the third step. The last move leaves the ball 0.375 of the way down, at height
    // 3.125, too far off to arrive by distance.
    ball.Throw({0, 0, 0});
    Step(2);
    EXPECT_FALSE(vanta::SceneObject::Find("Splash(Clone)"));
    Step();
    EXPECT_GE(ball.progress(), 1.0f);
    Step();  // the step that reached 1 waits a frame before the loop sees it
    auto* splashCopy = vanta::SceneObject::Find("Splash(Clone)");
    ASSERT_TRUE(splashCopy);
    EXPECT_NEAR(ball.transform().position().y, 5.0f - 5.0f * 0.375f, 1e-4f);  // where the curve left it (t = 0.75)
    const glm::quat r = splashCopy->transform().rotation();
    // The sign of w is dropped because q and -q are the same rotation.
    EXPECT_NEAR(std::abs(r.w), 1.0f, 1e-6f);  // straight down: no flat direction, no turn
    EXPECT_FALSE(vanta::SceneObject::Find("Spill(Clone)"));
}

TEST_F(WaterBallTest, ArrivalIsWithinPointFourOfTheTarget) {
    struct Case {
        float reach;  // the curve's constant travel fraction over a throw of length 10
        bool splashesAtOnce;
    };
    const Case cases[] = {{0.97f, true}, {0.95f, false}};  // 0.3 and 0.5 short of the target
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reach);
        auto& ball = MakeBall({0, 0, 0});
        ball._SpeedCurve = vanta::AnimationCurve::Constant(0, 1, c.reach);
        Step();
        // With a constant curve the first move inside Throw decides the case: 9.7 of 10 units is
        // near enough and progress stays 0, while 9.5 isn't and progress goes on to 0.125.
        ball.Throw({10, 0, 0});
        EXPECT_EQ(vanta::SceneObject::Find("Splash(Clone)") != nullptr, c.splashesAtOnce);
        EXPECT_FLOAT_EQ(ball.progress(), c.splashesAtOnce ? 0.0f : 0.125f);
        // The cases share one scene and look clones up by name, so leftovers would answer for the
        // next case. Destruction has to be immediate: an object that lingered until the end of the
        // frame could be found again and again by the while loop.
        for (auto* name : {"Splash(Clone)", "Spill(Clone)", "Splash", "Spill", "Ball"}) {
            while (auto* o = vanta::SceneObject::Find(name)) vanta::DestroyImmediate(o);
        }
    }
}

TEST_F(WaterBallTest, SpillOnlyPastThirtyDegreesFromUp) {
    struct Case {
        glm::vec3 start;
        bool spills;
    };
    // S − target at 20° and at 40° from world up.
    const Case cases[] = {{{std::sin(glm::radians(20.0f)), std::cos(glm::radians(20.0f)), 0}, false},
                          {{std::sin(glm::radians(40.0f)), std::cos(glm::radians(40.0f)), 0}, true}};
    for (const auto& c : cases) {
        // The starts are about (3.4, 9.4, 0) and (6.4, 7.7, 0), and the constant curve of 1 brings
        // the ball to the origin within Throw.
        auto& ball = MakeBall(c.start * 10.0f);
        ball._SpeedCurve = vanta::AnimationCurve::Constant(0, 1, 1);
        Step();
        ball.Throw({0, 0, 0});
        EXPECT_TRUE(vanta::SceneObject::Find("Splash(Clone)"));
        EXPECT_EQ(vanta::SceneObject::Find("Spill(Clone)") != nullptr, c.spills);
        for (auto* name : {"Splash(Clone)", "Spill(Clone)", "Splash", "Spill", "Ball"}) {
            while (auto* o = vanta::SceneObject::Find(name)) vanta::DestroyImmediate(o);
        }
    }
}

using WaterSurfaceTest = ToolkitHarness;

TEST_F(WaterSurfaceTest, WaveAddsItsOffsetEveryFrameWhateverTheFrameTime) {
    auto& object = vanta::SceneObject::Create("Sea");
    object.AddComponent<vanta::MeshFilter>();
    auto& renderer = object.AddComponent<vanta::MeshRenderer>();
    auto material = std::make_shared<vanta::Material>("Water");
    renderer.setSharedMaterial(material);
    auto& wave = object.AddComponent<WaterWave>();
    // Both parts are exact in binary, so their sums can be compared with ==. Frames of 0.125, 0.5
    // and 0 seconds each add the same offset: 3 x 0.5 = 1.5 and 3 x 0.25 = 0.75.
    wave.m_Offset = {0.5f, 0.25f};
    Step();
    EXPECT_EQ(material->GetTextureOffset("_MainTex"), glm::vec2(0.5f, 0.25f));
    clock().setDelta(0.5);
    Step();
    clock().setDelta(0.0);
    Step();
    EXPECT_EQ(material->GetTextureOffset("_MainTex"), glm::vec2(1.5f, 0.75f));
    EXPECT_EQ(renderer.sharedMaterial(), material);  // the shared material, no copy
}

class WaterWobbleTest : public ToolkitHarness {
protected:
    WaterWobble& MakeWobble() {
        auto& object = vanta::SceneObject::Create("Glass");
        object.AddComponent<vanta::MeshFilter>();
        auto& renderer = object.AddComponent<vanta::MeshRenderer>();
        renderer.setSharedMaterial(std::make_shared<vanta::Material>("Liquid"));
        auto& wobble = object.AddComponent<WaterWobble>();
        wobble.baseColor = {0.2f, 0.4f, 0.6f, 1.0f};
        wobble.faceColor = {0.1f, 0.1f, 0.9f, 1.0f};
        wobble.Intensity = 0.5f;
        return wobble;
    }
};

TEST_F(WaterWobbleTest, StartsWithItsColoursAndNoWobbleUntilEnabled) {
    auto& wobble = MakeWobble();
    wobble.transform().setPosition({3, 0, 0});
    Step();
    ASSERT_TRUE(wobble.Mat());
    // At Intensity 0.5 the base colour is multiplied by 1.25, alpha included; the face colour goes
    // in unscaled.
    EXPECT_EQ(wobble.Mat()->GetColor("_BaseColor"), wobble.baseColor * 1.25f);
    EXPECT_EQ(wobble.Mat()->GetColor("_FaceColor"), wobble.faceColor);
    EXPECT_FALSE(wobble.enabled());
    EXPECT_NE(wobble.gameObject().GetComponent<vanta::MeshRenderer>()->sharedMaterial()->name(), "Liquid");  // its own copy
    // Movement while the component is off must leave no trace: the wobble property isn't even
    // created.
    wobble.transform().setPosition({5, 0, 0});
    Step(3);
    EXPECT_FALSE(wobble.Mat()->HasFloat("_WobbleX"));
}

TEST_F(WaterWobbleTest, JoltIsCappedThenDecaysAsAnOscillationAndPausedFramesStayFinite) {
    auto& wobble = MakeWobble();
    Step();
    wobble.setEnabled(true);
    Step();
    EXPECT_FLOAT_EQ(wobble.wobbleAmountToAddX, 0.0f);
    // A fast jolt along −x: the added amount is capped at MaxWobble.
    wobble.transform().setPosition({-100, 0, 0});
    Step();
    EXPECT_FLOAT_EQ(wobble.wobbleAmountToAddX, wobble.MaxWobble);
    EXPECT_FLOAT_EQ(wobble.wobbleAmountToAddZ, 0.0f);
    // At rest: the amount decays and the wobble swings both ways.
    float lastAmount = wobble.wobbleAmountToAddX;
    bool positive = false, negative = false;
    // Shorter frames sample the swing more finely; 64 of them make 4 s. The amount must shrink in
    // every frame yet stay above 0, and swings under 1e-4 don't count as a sign.
    clock().setDelta(1.0 / 16.0);
    for (int i = 0; i < 64; ++i) {
        Step();
        EXPECT_LT(wobble.wobbleAmountToAddX, lastAmount);
        lastAmount = wobble.wobbleAmountToAddX;
        positive |= wobble.wobbleAmountX > 1e-4f;
        negative |= wobble.wobbleAmountX < -1e-4f;
    }
    EXPECT_TRUE(positive && negative);
    EXPECT_GT(wobble.wobbleAmountToAddX, 0.0f);
    // A paused frame (no time passing) with movement keeps every value finite.
    clock().setDelta(0.0);
    // A speed worked out as 107 units over zero seconds would be infinite, and such a value could
    // carry into later frames, so the check comes after two normal frames.
    wobble.transform().setPosition({7, 0, 0});
    Step();
    clock().setDelta(0.125);
    Step(2);
    EXPECT_TRUE(std::isfinite(wobble.wobbleAmountToAddX));
    EXPECT_TRUE(std::isfinite(wobble.Mat()->GetFloat("_WobbleX")));
}

}  // namespace
}  // namespace toolkit::test

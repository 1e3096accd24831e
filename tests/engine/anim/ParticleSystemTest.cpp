/*
 * Drives particle systems with a fixed time step and checks how many particles live, whether
 * emission and playback are on, and how often the stop notification arrives. The fixture sets the
 * step and gives each system the same small settings, so the expected counts follow from simple
 * arithmetic. A counting component on the same object records the notifications.
 */
#include <gtest/gtest.h>

#include "engine/anim/ParticleSystem.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "tests/support/EngineHarness.h"

namespace vanta::test {
namespace {

class StopCounter : public Behaviour {
public:
    int stops = 0;
    // Registered by name in the fixture and never called directly here, so the count moves only
    // when the engine delivers the notification.
    void OnParticleSystemStopped() { ++stops; }
};

class ParticleSystemTest : public EngineHarness {
protected:
    ParticleSystemTest() {
        static bool registered = false;
        if (!registered) {
            ComponentRegistry::Register<StopCounter>("Test.StopCounter").Method("OnParticleSystemStopped", &StopCounter::OnParticleSystemStopped);
            registered = true;
        }
        clock().setDelta(0.125);  // exact in binary: emission counts come out whole
    }
    // With steps of 0.125 s, a rate of 8 gives one particle per step, a duration of 1 lasts eight
    // steps and a lifetime of 0.5 lasts four. The fixed seed keeps runs repeatable.
    static ParticleSystem& MakeSystem(SceneObject& object, bool loop) {
        auto& system = object.AddComponent<ParticleSystem>();
        system.loop = loop;
        system.duration = 1;
        system.emissionRate = 8;
        system.startLifetime = 0.5f;
        system.SetRandomSeed(7);
        return system;
    }
};

TEST_F(ParticleSystemTest, EmitsAtItsRateAndStopsByItselfNotifyingOnce) {
    auto& object = SceneObject::Create("Burst");
    auto& counter = object.AddComponent<StopCounter>();
    auto& system = MakeSystem(object, false);
    // Longer than the whole emission period, so no particle dies while the births are being
    // counted.
    system.startLifetime = 5;
    Step(4);  // 0.5 s of emission at 8 per second
    EXPECT_TRUE(system.isPlaying());
    EXPECT_TRUE(system.isEmitting());
    EXPECT_EQ(system.particleCount(), 4);
    for (auto& p : system.particles()) EXPECT_NEAR(glm::length(p.velocity), system.startSpeed, 1e-4f);
    Step(4);
    EXPECT_EQ(system.particleCount(), 8);
    EXPECT_FALSE(system.isEmitting());
    EXPECT_TRUE(system.isPlaying());  // its particles still live
    EXPECT_EQ(counter.stops, 0);
    StepSeconds(5.0);
    EXPECT_EQ(system.particleCount(), 0);
    EXPECT_FALSE(system.isPlaying());
    // Extra steps after the end would expose a notification sent again on each update.
    Step(10);
    EXPECT_EQ(counter.stops, 1);
}

TEST_F(ParticleSystemTest, StopWithoutChildrenAndClearingTouchesOnlyItself) {
    auto& parent = SceneObject::Create("Ball");
    auto& counter = parent.AddComponent<StopCounter>();
    auto& system = MakeSystem(parent, true);
    auto& childObject = SceneObject::Create("Trail");
    childObject.transform().SetParent(&parent.transform());
    auto& childCounter = childObject.AddComponent<StopCounter>();
    auto& child = MakeSystem(childObject, true);
    Step(3);
    ASSERT_GT(system.particleCount(), 0);
    ASSERT_GT(child.particleCount(), 0);

    system.Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(system.particleCount(), 0);
    EXPECT_FALSE(system.isEmitting());
    EXPECT_TRUE(child.isEmitting());
    EXPECT_GT(child.particleCount(), 0);
    // Far longer than a particle's lifetime, so a system that was still emitting would show
    // particles again. The counter is read only after stepping, which leaves open whether Stop
    // itself sends the notification.
    Step(20);
    EXPECT_EQ(counter.stops, 1);
    EXPECT_EQ(system.particleCount(), 0);
    EXPECT_TRUE(child.isPlaying());
    EXPECT_EQ(childCounter.stops, 0);

    // With children and without clearing: emission ends, particles live out their lifetime.
    system.Play();
    Step(2);
    system.Stop();
    EXPECT_FALSE(child.isEmitting());
    EXPECT_GT(child.particleCount(), 0);
    // One second is twice the 0.5 s lifetime, so the particles left by Stop have all expired.
    Step(8);
    EXPECT_EQ(child.particleCount(), 0);
    EXPECT_EQ(childCounter.stops, 1);
    EXPECT_EQ(counter.stops, 2);
}

TEST_F(ParticleSystemTest, ClearKeepsEmittingAndCapHolds) {
    auto& object = SceneObject::Create("Fountain");
    auto& system = MakeSystem(object, true);
    system.emissionRate = 1000;
    system.maxParticles = 50;
    // 1000 per second times 0.125 s asks for 125 particles in a single step, so one step is enough
    // to reach the cap of 50, both here and after Clear.
    Step(2);
    EXPECT_EQ(system.particleCount(), 50);
    system.Clear();
    EXPECT_EQ(system.particleCount(), 0);
    EXPECT_TRUE(system.isEmitting());
    Step();
    EXPECT_EQ(system.particleCount(), 50);
}

}  // namespace
}  // namespace vanta::test

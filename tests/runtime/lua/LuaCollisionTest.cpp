// The 3D collision script component hears the physics world: a ball falling onto a floor and
// through a trigger reaches the Lua instance's contact and trigger functions.
#include "engine/physics/Collider.h"
#include "engine/physics/RegisterPhysics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/SceneObject.h"
#include "runtime/lua/LuaBehaviour.h"
#include "tests/runtime/lua/LuaHostFixture.h"

namespace LuaFramework::test {
namespace {

class LuaCollisionTest : public LuaHostFixture {
protected:
    LuaCollisionTest() {
        vanta::RegisterPhysicsComponents();
        // At 0.02 seconds a step, the two-second fall in the test takes 100 steps.
        clock().setDelta(0.02);
        // The note helper drops an entry equal to the one before it, so a ball resting for many
        // steps records a single 'stay'. The list lives on the class table, where the test can
        // read it through require.
        AddScript("Game/Ball.lua", R"(
            local Ball = { events = {} }
            Ball.__index = Ball
            function Ball.New() return setmetatable({}, Ball) end
            local function note(what) if Ball.events[#Ball.events] ~= what then table.insert(Ball.events, what) end end
            function Ball:OnCollisionEnter(c) note('enter ' .. c.gameObject.name .. ' ' .. c.contactCount) end
            function Ball:OnCollisionStay(c) note('stay') end
            function Ball:OnCollisionExit(c) note('exit ' .. c.collider.gameObject.name) end
            function Ball:OnTriggerEnter(other) note('trigger ' .. other.gameObject.name) end
            function Ball:OnTriggerExit(other) note('left ' .. other.gameObject.name) end
            return Ball)");
        StartHost();
    }
};

TEST_F(LuaCollisionTest, ContactsAndTriggersReachTheLuaInstance) {
    auto& floor = vanta::SceneObject::Create("floor");
    // A centre at -0.5 with height 1 puts the top face at y = 0. The zone, centred at 2 with
    // height 1, spans 1.5 to 2.5, so a ball dropped from 4 has to pass through it before landing.
    floor.transform().setPosition({0, -0.5f, 0});
    floor.AddComponent<vanta::BoxCollider>().size = {10, 1, 10};
    auto& zone = vanta::SceneObject::Create("zone");
    zone.transform().setPosition({0, 2, 0});
    auto& zoneShape = zone.AddComponent<vanta::BoxCollider>();
    zoneShape.size = {3, 1, 3};
    zoneShape.isTrigger = true;

    auto& ball = vanta::SceneObject::Create("ball");
    ball.transform().setPosition({0, 4, 0});
    // The collider, body and script path must all be in place before activation wakes the script
    // component.
    ball.SetActive(false);
    ball.AddComponent<vanta::SphereCollider>();
    ball.AddComponent<vanta::Rigidbody>();
    ball.AddComponent<LuaCollision3DComponent>().luaPath = "Game/Ball";
    ball.SetActive(true);
    StepSeconds(2.0);
    // A resting ball would not leave the floor by itself, so it is moved away by hand; the steps
    // that follow let physics find the contact gone and report the exit.
    ball.transform().setPosition({0, 8, 0});
    Step(2);
    const std::string events = Eval("table.concat(require('Game/Ball').events, ',')").AsString();
    // With position 0, rfind can match only at the start, which makes this a prefix test. The
    // prefix stops just before the contact count, so the test does not depend on how many points
    // touch.
    EXPECT_EQ(events.rfind("trigger zone,left zone,enter floor ", 0), 0u) << events;
    EXPECT_NE(events.find(",stay,exit floor"), std::string::npos) << events;
}

}  // namespace
}  // namespace LuaFramework::test

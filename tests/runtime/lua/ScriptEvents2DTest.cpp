// Every 2D physics event of the script components, raised by the real 2D world (Box2D) and heard by
// a LuaCollision2DComponent's Lua instance. One row per event: what happens, how the world is
// made to raise it, the Lua function that must be called and what its argument must show.
#include <functional>
#include <ostream>
#include <string>

#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/RegisterPhysics2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/scene/SceneObject.h"
#include "runtime/lua/LuaBehaviour.h"
#include "tests/runtime/lua/LuaHostFixture.h"

namespace LuaFramework::test {
namespace {

// EventRow::raise names the fixture, and the fixture takes EventRow as its parameter type, so one
// of them has to be declared ahead.
class ScriptEvents2DTest;

// One parameter of the suite. The event and source texts only feed the failure message, while
// luaFunction is both the key into the probe's seen table and the test's name suffix, so it has to
// be unique among the rows.
struct EventRow {
    const char* event;
    const char* source;
    // Holds a pointer to a member function of the fixture; the call passes the fixture as first
    // argument and the probe as second.
    std::function<void(ScriptEvents2DTest&, vanta::SceneObject& probe)> raise;
    const char* luaFunction;
    const char* argument;  // as the script describes it
};

// GoogleTest prints a parameter through this operator; without it the row would appear as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const EventRow& row) { return out << row.luaFunction; }

// The script keeps the first argument each function was given, described as text.
constexpr const char* kProbeScript = R"(
    local Probe = { seen = {} }
    Probe.__index = Probe
    function Probe.New() return setmetatable({}, Probe) end
    local function keep(name, text) if Probe.seen[name] == nil then Probe.seen[name] = text end end
    local function round(v) return string.format('%d,%d', math.floor(v.x + 0.5), math.floor(v.y + 0.5)) end
    local function collision(c)
        local first = c.contactCount > 0 and c.contacts[1] or nil
        return table.concat({
            c.collider.gameObject.name, c.otherCollider.gameObject.name, c.gameObject.name, c.transform.gameObject.name,
            c.rigidbody and 'other body' or 'no other body', c.otherRigidbody.gameObject.name,
            'normal ' .. round(c.normal), 'contacts ' .. c.contactCount,
            first and ('first at y ' .. math.floor(first.point.y + 0.5)) or 'none',
            c.relativeVelocity.y < -3 and 'impact' or 'resting'}, '|')
    end
    local function other(collider)
        return collider.gameObject.name .. '|' .. (collider.isTrigger and 'trigger' or 'solid')
    end
    function Probe:OnCollisionEnter2D(c) keep('OnCollisionEnter2D', collision(c)) end
    function Probe:OnCollisionStay2D(c) keep('OnCollisionStay2D', collision(c)) end
    function Probe:OnCollisionExit2D(c) keep('OnCollisionExit2D', collision(c)) end
    function Probe:OnTriggerEnter2D(o) keep('OnTriggerEnter2D', other(o)) end
    function Probe:OnTriggerStay2D(o) keep('OnTriggerStay2D', other(o)) end
    function Probe:OnTriggerExit2D(o) keep('OnTriggerExit2D', other(o)) end
    function Probe:OnJointBreak2D(j)
        keep('OnJointBreak2D', j.gameObject.name .. '|' .. j.connectedBody.gameObject.name .. '|breakForce ' .. j.breakForce)
    end
    return Probe)";

// Adds WithParamInterface and not TestWithParam, because LuaHostFixture already brings in the
// testing::Test base and a second one would be ambiguous. Each row gets a fresh fixture, and so
// its own world and Lua state.
class ScriptEvents2DTest : public LuaHostFixture, public ::testing::WithParamInterface<EventRow> {
protected:
    // The probe script has to be added before StartHost, which packs the bundles.
    ScriptEvents2DTest() {
        vanta::RegisterPhysics2DComponents();
        clock().setDelta(0.02);
        AddScript("Game/Probe2D.lua", kProbeScript);
        StartHost();
    }

public:
    // Public, like the raise functions after it, because kRows takes their addresses at namespace
    // scope. The box is centred on its position and gets no rigidbody, which is what the script
    // describes as 'no other body'.
    vanta::SceneObject& StaticBox(const std::string& name, glm::vec2 position, glm::vec2 size, bool trigger = false) {
        auto& object = vanta::SceneObject::Create(name);
        object.transform().setPosition({position, 0.0f});
        auto& box = object.AddComponent<vanta::BoxCollider2D>();
        box.size = size;
        box.isTrigger = trigger;
        return object;
    }

    // A body falls onto a static box, rests, and is then lifted away by code.
    void FallOntoGroundAndLift(vanta::SceneObject& probe) {
        // Centred at -0.5 and 1 high, the ground has its top at y 0, where the contact points are
        // expected.
        StaticBox("ground", {0, -0.5f}, {20, 1});
        // The time has to cover both the fall and the landing. The probe keeps only the first call
        // of each function, so the enter entry shows the impact and the stay entry the first
        // contact after it, already at rest.
        StepSeconds(1.0);
        // The jump separates the pair without any fall; the frames after it let the world notice
        // and report the exit.
        probe.transform().setPosition({0, 8, 0});
        Step(2);
    }
    // A body falls through a static trigger box.
    void FallThroughTrigger(vanta::SceneObject& probe) {
        // The zone spans y 4.5 to 5.5, so from y 8 the crate starts clear above it and has to
        // cross it completely for all three trigger functions to be called.
        probe.transform().setPosition({0, 8, 0});
        StaticBox("zone", {0, 5}, {3, 1}, true);
        StepSeconds(1.5);
    }
    // A body hangs on a distance joint far weaker than its weight.
    void HangOnWeakJoint(vanta::SceneObject& probe) {
        auto& anchor = StaticBox("anchor", {0, 5}, {0.2f, 0.2f});
        // The joint connects to a rigidbody, so the anchor needs one; static, it stays put under
        // the pull.
        anchor.AddComponent<vanta::Rigidbody2D>().setBodyType(vanta::RigidbodyType2D::Static);
        auto& joint = probe.AddComponent<vanta::DistanceJoint2D>();
        joint.breakForce = 5.0f;
        joint.setConnectedBody(anchor.GetComponent<vanta::Rigidbody2D>());
        StepSeconds(0.5);
    }
};

// Rows that share a raise function each replay the whole sequence and look at one function's
// entry. In a collision text the collider is the other party, here the ground, while otherCollider
// and otherRigidbody belong to the crate that listens. On exit no contacts are left, so the normal
// rounds to 0,0 and the first point reads 'none'.
const EventRow kRows[] = {
    {"a collision begins", "a body falls onto a static box", &ScriptEvents2DTest::FallOntoGroundAndLift,
     "OnCollisionEnter2D",
     "ground|crate|ground|ground|no other body|crate|normal 0,1|contacts 2|first at y 0|impact"},
    {"a collision continues", "the body rests on the box", &ScriptEvents2DTest::FallOntoGroundAndLift,
     "OnCollisionStay2D",
     "ground|crate|ground|ground|no other body|crate|normal 0,1|contacts 2|first at y 0|resting"},
    {"a collision ends", "the body is lifted off the box", &ScriptEvents2DTest::FallOntoGroundAndLift,
     "OnCollisionExit2D", "ground|crate|ground|ground|no other body|crate|normal 0,0|contacts 0|none|resting"},
    {"a collider enters a trigger", "a body falls into a trigger box", &ScriptEvents2DTest::FallThroughTrigger,
     "OnTriggerEnter2D", "zone|trigger"},
    {"a collider stays in a trigger", "the body falls through the trigger box", &ScriptEvents2DTest::FallThroughTrigger,
     "OnTriggerStay2D", "zone|trigger"},
    {"a collider leaves a trigger", "the body falls out of the trigger box", &ScriptEvents2DTest::FallThroughTrigger,
     "OnTriggerExit2D", "zone|trigger"},
    {"a 2D joint breaks", "a weight pulls a joint past its break force", &ScriptEvents2DTest::HangOnWeakJoint,
     "OnJointBreak2D", "crate|anchor|breakForce 5"},
};

TEST_P(ScriptEvents2DTest, TheWorldRaisesTheEventAndLuaReceivesItsArgument) {
    const EventRow& row = GetParam();
    auto& probe = vanta::SceneObject::Create("crate");
    probe.transform().setPosition({0, 2, 0});
    // Kept inactive until luaPath is set, so that the script component wakes with its script
    // known.
    probe.SetActive(false);
    probe.AddComponent<vanta::BoxCollider2D>();
    probe.AddComponent<vanta::Rigidbody2D>();
    probe.AddComponent<LuaCollision2DComponent>().luaPath = "Game/Probe2D";
    probe.SetActive(true);

    row.raise(*this, probe);
    // The seen table sits on the module and not on an instance, so requiring the name used as
    // luaPath reaches it. For a function that was never called, tostring yields "nil", which then
    // shows up in the mismatch.
    const std::string seen =
        Eval(std::string("tostring(require('Game/Probe2D').seen['") + row.luaFunction + "'])").AsString();
    EXPECT_EQ(seen, row.argument) << row.event << ", raised by: " << row.source;
}

// GoogleTest allows only letters, digits and underscores in these names and requires them to be
// unique; the Lua function names meet both.
INSTANTIATE_TEST_SUITE_P(Events2D, ScriptEvents2DTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<EventRow>& info) { return std::string(info.param.luaFunction); });

}  // namespace
}  // namespace LuaFramework::test

/*
 * Lua chunks run here against a live engine, and their effects are checked from both sides: Lua
 * globals are read back as numbers, and C++ objects are inspected directly. The fixture registers
 * a test component by name and then opens the engine bindings on a fresh state, so chunks can
 * reach scene objects, components, coroutines and time. Waiting coroutines move on while the test
 * steps frames, so a chunk that starts one returns before its later stages happen. Values that a
 * later chunk or check needs are kept in Lua globals, because locals end with their chunk.
 */
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneObject.h"
#include "script/EngineBindings.h"
#include "script/LuaCall.h"
#include "tests/script/LuaTestSupport.h"
#include "tests/support/EngineHarness.h"

namespace vanta::script {
namespace {

using test::ErrorOf;
using test::RunLua;

// Has one member for each kind of value the field tests pass through the registry: float, int,
// bool, string, vector, quaternion and object reference. The initial values are part of the test,
// since Lua asserts several of them before writing.
class Spinner : public Behaviour {
public:
    float speed = 1.5f;
    int turns = 0;
    bool clockwise = true;
    std::string label = "spin";
    glm::vec3 axis{0, 1, 0};
    // glm takes w first, so this is the identity rotation.
    glm::quat tilt{1, 0, 0, 0};
    Ref<SceneObject> target;
};

class LuaEngineTest : public vanta::test::EngineHarness {
protected:
    LuaEngineTest() {
        // The name given here is what Lua passes to GetComponent and AddComponent, and it also
        // prefixes field errors, as in 'VantaTest.Spinner.speed'. gtest builds a new fixture for
        // each test, so the same registration runs repeatedly in one process.
        ComponentRegistry::Register<Spinner>("VantaTest.Spinner")
            .Field("speed", &Spinner::speed)
            .Field("turns", &Spinner::turns)
            .Field("clockwise", &Spinner::clockwise)
            .Field("label", &Spinner::label)
            .Field("axis", &Spinner::axis)
            .Field("tilt", &Spinner::tilt)
            .Field("target", &Spinner::target);
        OpenEngineBindings(state);
    }
    // Runs before the members and the harness base are destroyed, so Lua lets go while the engine
    // still exists. One test has already closed the state by then, so a second Close must do no
    // harm.
    ~LuaEngineTest() override { state.Close(); }

    // Evaluates a Lua expression by putting return in front of it. The -1 handed to AsNumber is a
    // value that no check here expects.
    double Number(const char* expression) {
        auto result = DoString(state, std::string("return ") + expression);
        EXPECT_TRUE(result.ok) << result.error;
        return result[0].AsNumber(-1);
    }

    LuaState state;
};

TEST_F(LuaEngineTest, CoroutineWaitsSecondsOnTheEngineClock) {
    // Arguments after the function go to the coroutine, so a is 1 and Stage becomes 1 before start
    // returns. The second wait goes through the standard coroutine table, which shows that step is
    // available there too.
    RunLua(state, R"(
        Stage = 0
        local C = VantaEngine.Coroutine
        C.start(function(a)
            Stage = a
            C.wait(0.5)
            Stage = 2
            coroutine.step(3)
            Stage = 3
        end, 1)
    )");
    EXPECT_EQ(Number("Stage"), 1) << "start runs at once up to the first wait";
    StepSeconds(0.4);
    EXPECT_EQ(Number("Stage"), 1);
    // Stops at the first frame that sees Stage 2, so the engine time read next is the moment of
    // resumption: 0.5 seconds plus at most about a frame.
    ASSERT_TRUE(StepUntil([&] { return Number("Stage") == 2; }, 10));
    EXPECT_NEAR(Time::time(), 0.5, 0.02);
    // step(3) counts frames, not seconds: two frames leave the coroutine waiting and the third
    // resumes it.
    Step(2);
    EXPECT_EQ(Number("Stage"), 2);
    Step(1);
    EXPECT_EQ(Number("Stage"), 3);
}

TEST_F(LuaEngineTest, CoroutineErrorsAreLoggedWithTracebackAndWaitsOutsideOneRaise) {
    // The step(1) puts the error in a later frame, after the chunk has returned successfully. It
    // therefore cannot come back as the chunk's result and has to be found in the log.
    RunLua(state, R"(
        VantaEngine.Coroutine.start(function()
            VantaEngine.Coroutine.step(1)
            local function deep() error("inside coroutine") end
            deep()
        end)
    )");
    Step(2);
    // Must be an ASSERT: without a matching line the loop below would check nothing and still
    // pass.
    ASSERT_TRUE(log.Contains(LogType::Exception, "inside coroutine"));
    for (auto& line : log.lines()) {
        if (line.text.find("inside coroutine") != std::string::npos) {
            // Finding the local function's name shows that the trace is of the coroutine's own
            // stack.
            EXPECT_NE(line.stackTrace.find("deep"), std::string::npos);
        }
    }
    EXPECT_NE(ErrorOf(state, "VantaEngine.Coroutine.wait(1)").find("must be called inside a coroutine"), std::string::npos);
}

TEST_F(LuaEngineTest, StoppedOrClosedCoroutinesAreNotResumed) {
    // The two coroutines add different amounts, so the total tells which of them ran: 1 for the
    // stopped one, 10 for the other, 11 if stop had no effect.
    RunLua(state, R"(
        Resumed = 0
        Co = VantaEngine.Coroutine.start(function() VantaEngine.Coroutine.wait(0.1) Resumed = Resumed + 1 end)
        VantaEngine.Coroutine.start(function() VantaEngine.Coroutine.wait(0.1) Resumed = Resumed + 10 end)
        VantaEngine.Coroutine.stop(Co)
    )");
    StepSeconds(0.2);
    EXPECT_EQ(Number("Resumed"), 10);
    RunLua(state, "VantaEngine.Coroutine.start(function() VantaEngine.Coroutine.wait(0.1) Resumed = 99 end)");
    state.Close();
    StepSeconds(0.2);  // the pending wait ends without touching the closed state
}

TEST_F(LuaEngineTest, ComponentFieldsFromTheRegistryReadAndWriteFromLua) {
    SceneObject& object = SceneObject::Create("Wheel");
    SceneObject& other = SceneObject::Create("Axle");
    Spinner& spinner = object.AddComponent<Spinner>();
    // Reads are compared with the initial values of Spinner, then the fields are overwritten. The
    // checks after the chunk look at the C++ component, so a write that changed just a Lua-side
    // copy would fail.
    RunLua(state, R"(
        local obj = VantaEngine.SceneObject.Find("Wheel")
        local s = obj:GetComponent("VantaTest.Spinner")
        assert(s.speed == 1.5 and s.turns == 0 and s.clockwise == true and s.label == "spin")
        assert(s.axis.y == 1 and getmetatable(s.axis) == VantaEngine.Vector3)
        assert(s.target == nil)
        assert(s.gameObject == obj and s.enabled == true)
        s.speed = 4.25
        s.turns = 3
        s.clockwise = false
        s.label = "fast"
        s.axis = VantaEngine.Vector3(1, 2, 3)
        s.tilt = VantaEngine.Quaternion(0, 0, 0, 1)
        s.target = VantaEngine.SceneObject.Find("Axle")
        assert(s.target.name == "Axle")
    )");
    EXPECT_FLOAT_EQ(spinner.speed, 4.25f);
    EXPECT_EQ(spinner.turns, 3);
    EXPECT_FALSE(spinner.clockwise);
    EXPECT_EQ(spinner.label, "fast");
    EXPECT_EQ(spinner.axis, glm::vec3(1, 2, 3));
    EXPECT_EQ(spinner.target.get(), &other);
    // Pairs a wrongly typed assignment with the text its error must contain: component, field,
    // expected type and the type received.
    const std::pair<const char*, const char*> wrong[] = {
        {"s.speed = 'x'", "bad value for 'VantaTest.Spinner.speed' (number expected, got string)"},
        {"s.clockwise = 1", "bad value for 'VantaTest.Spinner.clockwise' (boolean expected, got number)"},
        {"s.axis = 5", "bad value for 'VantaTest.Spinner.axis' (Vector3 expected, got number)"},
    };
    // The earlier s was local to its chunk. It becomes a global here because ErrorOf runs each
    // assignment as a chunk of its own.
    RunLua(state, "s = VantaEngine.SceneObject.Find('Wheel'):GetComponent('VantaTest.Spinner')");
    for (auto& [code, message] : wrong) EXPECT_NE(ErrorOf(state, code).find(message), std::string::npos) << code;
    RunLua(state, R"(
        local added = VantaEngine.SceneObject.Find("Axle"):AddComponent("VantaTest.Spinner")
        added.turns = 9
        s.target = nil
    )");
    // The component added by name from Lua is found by its C++ type, so both sides share one
    // object.
    EXPECT_EQ(other.GetComponent<Spinner>()->turns, 9);
    EXPECT_FALSE(spinner.target);
}

TEST_F(LuaEngineTest, DestroyedObjectGivesClearErrorsNotCrashes) {
    // Every key is read once while alive, so the reads after the destruction are ones the classes
    // have resolved before: they must check liveness all the same.
    RunLua(state, R"(
        Obj = VantaEngine.SceneObject.Create("Doomed")
        Tr = Obj.transform
        assert(Obj.name == "Doomed" and Tr.position and Tr.childCount == 0 and Obj.isDestroyed == false)
        assert(Obj.SetActive and Tr.GetChild)
        VantaEngine.Object.DestroyImmediate(Obj)
    )");
    Step();
    // Covers property reads and method calls on both the object and its transform. Separate chunks
    // keep the first error from hiding the others.
    const char* uses[] = {"return Obj.name", "Obj:SetActive(true)", "return Tr.position", "Tr:GetChild(0)",
                          "return Obj:GetComponent('VantaEngine.Transform')"};
    for (const char* use : uses) {
        EXPECT_NE(ErrorOf(state, use).find("has been destroyed"), std::string::npos) << use;
    }
    // These queries must keep working on a destroyed object, since scripts use them to find out
    // whether it may still be touched.
    RunLua(state, R"(
        assert(Obj.isDestroyed and VantaEngine.IsNull(Obj) and VantaEngine.IsNull(nil))
        assert(tostring(Obj):find("destroyed"))
        local alive = VantaEngine.SceneObject.Create("Alive")
        assert(not VantaEngine.IsNull(alive) and alive.isDestroyed == false)
    )");
}

TEST_F(LuaEngineTest, SceneObjectsAndTransformsFromLua) {
    // The lua delimiter is needed because the chunk contains "Root(Clone)", whose closing
    // parenthesis and quote would end a plain raw string. The root at (1, 2, 3) with a child at
    // local (1, 0, 0) gives the child world position (2, 2, 3). Deactivating the root leaves the
    // child's own flag on, yet the child is inactive in the hierarchy and Find skips it.
    RunLua(state, R"lua(
        local V3 = VantaEngine.Vector3
        local root = VantaEngine.SceneObject.New("Root")
        local child = VantaEngine.SceneObject.Create("Child")
        child.transform:SetParent(root.transform, false)
        assert(root.transform.childCount == 1 and root.transform:GetChild(0) == child.transform)
        assert(root.transform:Find("Child").gameObject == child)
        assert(child.transform.parent == root.transform)
        root.transform.position = V3(1, 2, 3)
        child.transform.localPosition = V3(1, 0, 0)
        local p = child.transform.position
        assert(p.x == 2 and p.y == 2 and p.z == 3, tostring(p))
        child.tag = "Player"
        child.layer = 5
        assert(child:CompareTag("Player") and child.layer == 5)
        root:SetActive(false)
        assert(child.activeSelf and not child.activeInHierarchy)
        assert(VantaEngine.SceneObject.Find("Child") == nil)
        assert(rawequal(root, root.transform.gameObject), "one userdata per object")
        local copy = VantaEngine.Object.Instantiate(root)
        assert(copy.name == "Root(Clone)" and copy.transform.childCount == 1)
    )lua");
    // Scaled time has to run for deltaTime and time to come out above zero.
    Time::Mutable().timeScale = 1.0f;
    Step(3);
    EXPECT_EQ(Number("VantaEngine.Time.frameCount"), Time::frameCount());
    EXPECT_GT(Number("VantaEngine.Time.deltaTime"), 0);
    EXPECT_GT(Number("VantaEngine.Time.time"), 0);
    // Gives 1 for an empty name as well, so it proves that the active scene is reachable and has a
    // string name, not what the name is.
    EXPECT_EQ(Number("VantaEngine.SceneManager.GetActiveScene().name:len() >= 0 and 1"), 1);
}

}  // namespace
}  // namespace vanta::script

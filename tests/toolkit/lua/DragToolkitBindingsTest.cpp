// The toolkit's Lua surface on LuaJIT, driving a real Drag3D and CameraFocus.
#include <gtest/gtest.h>

#include "runtime/lua/bindings/HostBindings.h"
#include "script/EngineBindings.h"
#include "script/LuaCall.h"
#include "script/LuaState.h"
#include "tests/toolkit/ToolkitFixture.h"
#include "toolkit/drag/CameraFocus.h"
#include "toolkit/drag/Drag3D.h"
#include "toolkit/lua/ToolkitBindings.h"

namespace toolkit_test {
namespace {

class DragToolkitBindingsTest : public ToolkitTest {
protected:
    // The binder has to be added before RegisterHostBindings, which is given the state these tests
    // run on.
    DragToolkitBindingsTest() {
        LuaFramework::AddHostBinder(&toolkit::RegisterToolkitBindings);
        script::OpenEngineBindings(state_);
        LuaFramework::RegisterHostBindings(state_);
    }
    template <typename T>
    void SetGlobal(const char* name, T* object) {
        script::Stack<T*>::Push(state_.L(), object);
        lua_setglobal(state_.L(), name);
    }
    // A failed ASSERT returns from this helper only. The test that called it goes on.
    void Run(const std::string& code) {
        auto result = script::DoString(state_, code);
        ASSERT_TRUE(result.ok) << result.error;
    }
    // Returns a default value when the script fails or yields nothing, so a caller can chain
    // AsBool or AsInteger. EXPECT is used because ASSERT does not compile in a function with a
    // result.
    script::LuaValue Eval(const std::string& expression) {
        auto result = script::DoString(state_, "return " + expression);
        EXPECT_TRUE(result.ok) << result.error;
        return result.ok && !result.values.empty() ? std::move(result.values[0]) : script::LuaValue();
    }

    script::LuaState state_;
};

// The drag handler counts only when the object it receives equals the global, so passing the same
// component twice must give equal Lua values.
TEST_F(DragToolkitBindingsTest, LuaHandlesDragEventsEnumsBackEffectsAndCameraFocus) {
    auto& cube = Cube("cube", glm::vec3(0.0f));
    auto& drag = cube.AddComponent<Drag3D>();
    SetGlobal("drag", &drag);
    Run(R"(
        allow = false
        asked, drags = 0, 0
        drag.DragValidCheckEvent:Add(function() asked = asked + 1; return allow end)
        drag.OnDragAction:Add(function(d) if d == drag then drags = drags + 1 end end)
        keep = Drag3D.DragBackEffect.Keep
        screen = Drag3D.TriggerType.TriggerScreen)");
    EXPECT_EQ(Eval("keep").AsInteger(), 7);
    EXPECT_EQ(Eval("screen").AsInteger(), 3);

    glm::vec2 pointer = ScreenOf(glm::vec3(0.0f));
    In().Press(pointer);
    Step(3);
    // Three frames are the press frame, which does not ask, and two held ones that do.
    EXPECT_EQ(Eval("asked").AsInteger(), 2);
    EXPECT_FALSE(Eval("drag.isDragging").AsBool());
    EXPECT_FALSE(Eval("drag.canDrag").AsBool());
    Run("allow = true");
    In().MoveMouse(pointer + glm::vec2(20, 0));
    Step();
    EXPECT_TRUE(Eval("drag.isDragging").AsBool());
    // The drag begins and reports its first step in the same frame, once the check has turned true
    // and the pointer has moved.
    EXPECT_EQ(Eval("drags").AsInteger(), 1);
    In().Release(pointer + glm::vec2(20, 0));
    Step();

    // The argument takes precedence over the field: with Keep set, passing 6 still destroys the
    // cube, and backEffect reads 7 afterwards.
    Run("drag.backEffect = Drag3D.DragBackEffect.Keep; drag:BackPosition(6)");
    EXPECT_EQ(Eval("drag.backEffect").AsInteger(), 7);
    Ref<SceneObject> alive(&cube);
    Step();
    EXPECT_FALSE(alive);
    // The Lua global outlives the component, and isDestroyed must still be readable through it.
    EXPECT_TRUE(Eval("drag.isDestroyed").AsBool());

    auto& look = SceneObject::Create("look");
    look.transform().setPosition({0, 0, 5});
    auto& focus = camera().gameObject().AddComponent<CameraFocus>();
    SetGlobal("focus", &focus);
    SetGlobal("look", &look.transform());
    // With nil to look at, the camera keeps its direction +z and stops 2 units before the target,
    // at 5 - 2 = 3. The 0.6 seconds stepped below outlast the duration of 0.5.
    Run("focus.duringTime = 0.5; focus.distance = 2; focus:SetLookAndFollow(nil, look)");
    EXPECT_TRUE(Eval("focus.canUpdate").AsBool());
    StepSeconds(0.6);
    EXPECT_FALSE(focus.enabled());
    EXPECT_NEAR(glm::distance(camera().transform().position(), glm::vec3(0, 0, 3)), 0.0f, 1e-4f);
}

}  // namespace
}  // namespace toolkit_test

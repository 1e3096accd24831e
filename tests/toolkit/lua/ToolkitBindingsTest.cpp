/*
 * Runs short Lua scripts against the toolkit's bindings and reads the results back in C++. The
 * fixture registers the component types and fills one Lua state, Run executes statements in it and
 * Eval fetches a value. Globals set by one script stay in that state, so later calls in the same
 * test can inspect them.
 */
#include <gtest/gtest.h>

#include "engine/render/MeshFilter.h"
#include "engine/render/RegisterRender.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneObject.h"
#include "runtime/lua/bindings/HostBindings.h"
#include "script/EngineBindings.h"
#include "script/LuaCall.h"
#include "script/LuaState.h"
#include "tests/support/EngineHarness.h"
#include "toolkit/RegisterToolkit.h"
#include "toolkit/lua/ToolkitBindings.h"
#include "toolkit/mesh/MeshGenerate.h"

namespace {

// A Lua state set up the way the host sets up its own.
class ToolkitBindingsTest : public vanta::test::EngineHarness {
protected:
    ToolkitBindingsTest() {
        vanta::ComponentRegistry::Register<vanta::Transform>("VantaEngine.Transform");
        vanta::RegisterRenderComponents();
        RegisterToolkitComponents();
        // Must come before RegisterHostBindings so that the toolkit's binder is among those
        // applied to this state.
        LuaFramework::AddHostBinder(&RegisterToolkitBindings);
        vanta::script::OpenEngineBindings(state_);
        LuaFramework::RegisterHostBindings(state_);
    }
    void Run(const std::string& code) {
        auto result = vanta::script::DoString(state_, code);
        ASSERT_TRUE(result.ok) << result.error;
    }
    vanta::script::LuaValue Eval(const std::string& expression) {
        auto result = vanta::script::DoString(state_, "return " + expression);
        EXPECT_TRUE(result.ok) << result.error;
        return result.ok && !result.values.empty() ? std::move(result.values[0]) : vanta::script::LuaValue();
    }
    vanta::script::LuaState state_;
};

// A resolution of 2 by 2 cells has 3 by 3 vertices, hence 9 in the copy. Passing nil as the target
// makes the copy function supply a mesh itself. For the three points the cross product of the
// edges (0, 0, 1) and (1, 0, 0) is (0, 1, 0), so swapping the last two would turn the normal to
// -1. The second call form takes a normal and a distance.
TEST_F(ToolkitBindingsTest, ScriptsBuildGridsCopyMeshesAndMakePlanes) {
    auto& page = vanta::SceneObject::Create("page");
    page.AddComponent<MeshGenerate>();
    Step();
    Run(R"(
        local grid = VantaEngine.SceneObject.Find('page'):GetComponent('MeshGenerate')
        grid.ResolusionX = 2
        grid.ResolusionZ = 2
        grid:GenerateMesh()
        grid.Angles = 0.5
        grid:Flip()
        copied = MeshUtil.NonAllocateCopyMesh(grid.mesh, nil)
        plane = StructCreater.Plane(VantaEngine.Vector3(0, 0, 0), VantaEngine.Vector3(0, 0, 1), VantaEngine.Vector3(1, 0, 0))
        lifted = StructCreater.Plane(VantaEngine.Vector3(0, 2, 0), 3))");
    EXPECT_EQ(Eval("copied.vertexCount").AsNumber(), 9);
    EXPECT_EQ(Eval("copied.name").AsString(), "Procedural Mesh (Clone)");
    EXPECT_EQ(Eval("plane.normal.y").AsNumber(), 1);
    EXPECT_EQ(Eval("lifted.distance").AsNumber(), 3);
    // One number fits neither form and must surface as a script error. DoString is called directly
    // because Run and Eval would fail the test on it.
    EXPECT_FALSE(vanta::script::DoString(state_, "StructCreater.Plane(1)").ok);
}

}  // namespace

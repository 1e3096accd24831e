// The 2D physics module as Lua content sees it: components added by name, their settings, forces,
// queries that give a record or nil, and layer masks.
#include <gtest/gtest.h>

#include "engine/physics2d/Collider2D.h"
#include "engine/scene/SceneObject.h"
#include "script/EngineBindings.h"
#include "script/LuaCall.h"
#include "tests/script/LuaTestSupport.h"
#include "tests/support/EngineHarness.h"

namespace vanta::script {
namespace {

using test::ErrorOf;
using test::RunLua;

class LuaPhysics2DTest : public vanta::test::EngineHarness {
protected:
    LuaPhysics2DTest() {
        // A fixed frame length makes the movement in a single Step predictable.
        clock().setDelta(0.02);
        OpenEngineBindings(state);
    }
    ~LuaPhysics2DTest() override { state.Close(); }

    std::string Text(const char* expression) {
        auto result = DoString(state, std::string("return tostring(") + expression + ")");
        EXPECT_TRUE(result.ok) << result.error;
        return result.ok ? result[0].AsString() : std::string();
    }

    LuaState state;
};

TEST_F(LuaPhysics2DTest, ContentBuildsBodiesAndQueriesTheWorld) {
    // Centred at y = -0.5 and 1 high, the ground has its top face at exactly y = 0.
    auto& ground = SceneObject::Create("ground");
    ground.transform().setPosition({0, -0.5f, 0});
    ground.AddComponent<BoxCollider2D>().size = {20, 1};
    auto& crate = SceneObject::Create("crate");
    crate.transform().setPosition({0, 3, 0});
    // Layer 8 is bit 1 << 8, or 256, in a layer mask. The script subtracts 256 from the default
    // mask to look past the crate.
    crate.setLayer(8);

    // The crate's box spans y 2 to 4, so a ray going down from y = 10 hits it after 6 units and
    // misses when limited to 5. The overlap box covers y -2 to 4 and touches both bodies. An
    // impulse of -10 on mass 2 gives a speed of -5. With its offset the ramp is the triangle (10,
    // 1), (14, 1), (14, 3): its slope is at y = 2.75 above x = 13.5, so (13.5, 1.5) is inside, and
    // at 1.25 above x = 10.5, so (10.5, 2.5) is outside though within the bounding box.
    RunLua(state, R"(
        local P, V2 = VantaEngine.Physics2D, VantaEngine.Vector2
        local crate = VantaEngine.SceneObject.Find('crate')
        local shape = crate:AddComponent('VantaEngine.BoxCollider2D')
        shape.size = V2(2, 2)
        Body = crate:AddComponent('VantaEngine.Rigidbody2D')
        Body.mass = 2
        Body.gravityScale = 0
        Body.bodyType = VantaEngine.RigidbodyType2D.Dynamic
        Body:AddForce(V2(0, -10), VantaEngine.ForceMode2D.Impulse)

        local hit = P.Raycast(V2(0, 10), V2(0, -1))
        Hit = string.format('%s %.2f %.2f %g', hit.collider.gameObject.name, hit.distance, hit.normal.y, hit.rigidbody.mass)
        Missed = P.Raycast(V2(0, 10), V2(0, -1), 5)
        local below = P.Raycast(V2(0, 10), V2(0, -1), nil, P.DefaultRaycastLayers - 256)
        Masked = string.format('%s %.2f', below.collider.gameObject.name, math.abs(below.point.y))
        All = #P.RaycastAll(V2(0, 10), V2(0, -1))
        Boxed = #P.OverlapBoxAll(V2(0, 1), V2(1, 6), 0)
        At = P.OverlapPoint(V2(0.5, 3)).gameObject.name
        Nothing = P.OverlapCircle(V2(50, 50), 1)
        Speed = Body.velocity.y
        Inside = shape:OverlapPoint(V2(0.9, 3.9))
        Owner = shape.attachedRigidbody == Body

        local ramp = VantaEngine.SceneObject.Create('ramp')
        local outline = ramp:AddComponent('VantaEngine.PolygonCollider2D')
        outline.points = {V2(10, 0), V2(14, 0), V2(14, 2)}
        outline.offset = V2(0, 1)
        Ramp = string.format('%d %s %s', #outline.points, tostring(P.OverlapPoint(V2(13.5, 1.5)) ~= nil),
                             tostring(P.OverlapPoint(V2(10.5, 2.5)) ~= nil))
    )");
    EXPECT_EQ(Text("Hit"), "crate 6.00 1.00 2");
    EXPECT_EQ(Text("Missed"), "nil");
    // With the crate masked out the ray reaches the ground. The math.abs in the script keeps a
    // tiny negative height from printing as -0.00.
    EXPECT_EQ(Text("Masked"), "ground 0.00");
    EXPECT_EQ(Text("All"), "2");
    EXPECT_EQ(Text("Boxed"), "2");
    EXPECT_EQ(Text("At"), "crate");
    EXPECT_EQ(Text("Nothing"), "nil");
    EXPECT_EQ(Text("Speed"), "-5");
    EXPECT_EQ(Text("Inside"), "true");
    EXPECT_EQ(Text("Owner"), "true");
    EXPECT_EQ(Text("Ramp"), "3 true false");

    Step();
    // With gravity scale 0 just the impulse moves the crate: one frame at speed -5 takes it down
    // by 0.1, from 3.0 to 2.9.
    EXPECT_NEAR(crate.transform().position().y, 3.0f - 5.0f * 0.02f, 1e-4f);
    EXPECT_NE(ErrorOf(state, "VantaEngine.Physics2D.Raycast(nil, VantaEngine.Vector2(0, 1))").find("bad argument #1"),
              std::string::npos);
}

}  // namespace
}  // namespace vanta::script

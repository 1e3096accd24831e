/*
 * Plays a looping clip under a Lua-backed component and checks that events added from script come
 * back to the script's AnimationFun with their tag. The fixture registers the Dancer script,
 * starts the host and fixes the frame time; the first test then advances frames with Step and
 * reads what Lua recorded. The tags sit on the class table that require returns, so they can be
 * read without reaching the component's own instance.
 */
#include <nlohmann/json.hpp>

#include "engine/anim/Animation.h"
#include "engine/scene/SceneObject.h"
#include "runtime/lua/LuaBehaviour.h"
#include "tests/runtime/lua/LuaHostFixture.h"

namespace LuaFramework::test {
namespace {

class LuaAnimatorComponentTest : public LuaHostFixture {
protected:
    LuaAnimatorComponentTest() {
        AddScript("Game/Dancer.lua", R"(
            local Dancer = { tags = {} }
            Dancer.__index = Dancer
            function Dancer.New() return setmetatable({}, Dancer) end
            function Dancer:Awake(obj) self.component = obj:GetComponent('LuaFramework.LuaAnimatorComponent') end
            function Dancer:AnimationFun(tag) table.insert(Dancer.tags, tag) end
            return Dancer)");
        StartHost();
        // An eighth of a second is exact in binary, so eight steps add up to precisely the clip's
        // length of 1, with no rounding drift.
        clock().setDelta(0.125);
    }
};

TEST_F(LuaAnimatorComponentTest, AddedEventsReachLuaOnceAndClearEventRemovesThem) {
    auto& object = vanta::SceneObject::Create("Dancer");
    // Stays inactive until the clip and luaPath are set, because activation is what wakes the
    // component.
    object.SetActive(false);
    auto& animation = object.AddComponent<vanta::Animation>();
    animation.clip = vanta::AnimationClip::FromJson(nlohmann::json::parse(R"({"name": "Spin", "length": 1, "wrapMode": "Loop"})"));
    auto& animator = object.AddComponent<LuaAnimatorComponent>();
    animator.luaPath = "Game/Dancer";
    object.SetActive(true);

    Run(R"(local c = VantaEngine.SceneObject.Find('Dancer'):GetComponent('LuaFramework.LuaAnimatorComponent')
           c:AddAnimationEvent('Spin', 'half', 0.5)
           c:AddAnimationEvent('NoSuchClip', 'never', 0.25))");
    // Only 'half' lands on the clip; the name 'NoSuchClip' matches nothing and is ignored.
    EXPECT_EQ(animation.clip->events().size(), 1u);
    EXPECT_EQ(animator.animator.get(), &animation);
    Step(8);  // one cycle
    EXPECT_EQ(Eval("table.concat(require('Game/Dancer').tags, ',')").AsString(), "half");
    // The second cycle passes 0.5 again, so the single event yields a second tag: one per pass,
    // not one per frame.
    Step(8);
    EXPECT_EQ(Eval("#require('Game/Dancer').tags").AsInteger(), 2);

    Run("VantaEngine.SceneObject.Find('Dancer'):GetComponent('LuaFramework.LuaAnimatorComponent'):ClearEvent()");
    EXPECT_TRUE(animation.clip->events().empty());
    Step(8);
    EXPECT_EQ(Eval("#require('Game/Dancer').tags").AsInteger(), 2);
}

TEST_F(LuaAnimatorComponentTest, ClearEventBeforeAnyClipIsKnownDoesNothing) {
    auto& object = vanta::SceneObject::Create("Lonely");
    auto& animator = object.AddComponent<LuaAnimatorComponent>();
    animator.ClearEvent();
    animator.AddAnimationEvent("Spin", "x", 0.1f);  // no player on the object: nothing to add to
    EXPECT_FALSE(animator.animator);
}

}  // namespace
}  // namespace LuaFramework::test

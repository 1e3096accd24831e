/*
 * Exercises the host functions offered to Lua: utilities, application constants, the object pool,
 * the key-value store, colours, textures and debug lines. Most tests start the host, run a script
 * that asserts inside Lua, and then check the C++ side where the effect is visible there. Several
 * of them touch state that outlives a host, such as AppConst and the debug line list, so those
 * tests set it up or put it back themselves.
 */
#include "engine/render/DebugLines.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RegisterUi.h"
#include "runtime/pool/PoolManager.h"
#include "config/AppConst.h"
#include "tests/runtime/lua/LuaHostFixture.h"

namespace LuaFramework::test {
namespace {

using LuaHostBindingsTest = LuaHostFixture;

TEST_F(LuaHostBindingsTest, UtilAndAppConstReadFromLua) {
    // A value other than the default, so reading 7 from Lua proves that the binding reaches this
    // configuration object.
    AppConst::config.wrapVersion = 7;
    StartHost();
    // The well-known MD5 test vector for 'abc', in lower-case hex.
    EXPECT_EQ(Eval("LuaFramework.Util.md5('abc')").AsString(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Eval("LuaFramework.AppConst.wrapVersion").AsInteger(), 7);
    EXPECT_TRUE(Eval("LuaFramework.AppConst.LuaBundleMode").AsBool());
    // Assignment from Lua has to write through to the C++ static, not merely add a field to the
    // Lua table.
    Run("LuaFramework.AppConst.UpdateMode = true");
    EXPECT_TRUE(AppConst::UpdateMode);
    // The doubled backslashes leave \r\n for Lua to interpret, so Decode sees a real line break.
    // The pair must count as one break: 'a,b' and 'c' make two rows.
    EXPECT_EQ(Eval("#D3GM_Utils.CSV.Decode('a,b\\r\\nc')").AsInteger(), 2);
    EXPECT_EQ(Eval("LuaFramework.Util.Int('12')").AsInteger(), 12);
    // These are statics shared by the whole test process, so they are restored for the tests that
    // follow.
    AppConst::config = Config{};
    AppConst::UpdateMode = false;
}

TEST_F(LuaHostBindingsTest, PoolTakesAndReturnsCopiesFromLua) {
    StartHost();
    auto& poolObject = vanta::SceneObject::Create("Pool");
    // The script goes through PoolManager.Instance, so the component must exist before it runs.
    poolObject.AddComponent<PoolManager>();
    vanta::SceneObject::Create("Bullet");
    Run(R"(
        local pool = PoolManager.Instance
        local prefab = VantaEngine.SceneObject.Find('Bullet')
        pool:Init(prefab, 2)
        taken = pool:Get(prefab)
        assert(taken ~= nil and taken.gameObject.name == 'Bullet')
        pool:BackToPool(taken))");
    // The pool is keyed by the prefab's name. Init stores 2, Get takes one and BackToPool returns
    // it, so the count is 2 again; a copy that was created anew or not returned would change it.
    // This also relies on copies keeping the plain name 'Bullet', which the script asserts.
    EXPECT_EQ(PoolManager::Instance->pool().at("Bullet").size(), 2u);
}

TEST_F(LuaHostBindingsTest, StoreSetsAndGetsEachKindFromLua) {
    StartHost();
    // Covers text, whole number, fraction and boolean, each read with a default of its own kind.
    // The defaults differ from the stored values, so a lookup that fell back would be noticed.
    Run(R"(
        local db = SQLiteExtension.SQLite.Instance
        db:SetValue('t', 'name', 'vanta')
        db:SetValue('t', 'count', 42)
        db:SetValue('t', 'ratio', 0.5)
        db:SetValue('t', 'on', true)
        assert(db:GetValue('t', 'name', '') == 'vanta')
        assert(db:GetValue('t', 'count', 0) == 42)
        assert(db:GetValue('t', 'ratio', 0.1) == 0.5)
        assert(db:GetValue('t', 'on', false) == true)
        assert(db:GetValue('t', 'absent', 'fallback') == 'fallback')
        assert(db:ContainKey('t', 'name'))
        db:Delete('t', 'name')
        assert(not db:ContainKey('t', 'name')))");
}

// The stored 0.5 must not be cut to 0 when the default is whole, and 123456789012 does not fit in
// 32 bits, so it shows that large whole numbers survive as well.
TEST_F(LuaHostBindingsTest, StoreReadsAnyNumberWithANumberDefault) {
    StartHost();
    // Lua numbers are doubles: a whole-number default says nothing about what was stored.
    Run(R"(
        local db = SQLiteExtension.SQLite.Instance
        db:SetValue('t', 'half', 0.5)
        db:SetValue('t', 'big', 123456789012)
        db:SetValue('t', 'negative', -2.25)
        assert(db:GetValue('t', 'half', 1) == 0.5)
        assert(db:GetValue('t', 'half', 0) == 0.5)
        assert(db:GetValue('t', 'big', 0) == 123456789012)
        assert(db:GetValue('t', 'negative', 7) == -2.25)
        assert(db:GetValue('t', 'absent', 3) == 3))");
    // Text stored under a key that is read with a number default raises a Lua error instead of
    // quietly giving the default, which is kept for absent keys.
    auto notANumber = vanta::script::DoString(
        Lua(), "local db = SQLiteExtension.SQLite.Instance; db:SetValue('t', 'word', 'abc'); return db:GetValue('t', 'word', 1)");
    EXPECT_FALSE(notANumber.ok);
}

TEST_F(LuaHostBindingsTest, HexToColorGivesAnEngineColourThatColourFieldsTake) {
    vanta::RegisterUiComponents();
    auto& image = vanta::SceneObject::Create("Panel").AddComponent<vanta::Image>();
    StartHost();
    // The '#' is optional and hex digits may be in either case. 'red' is not a hex colour and
    // gives opaque white, not an error. Checking that x is nil tells a real Color apart from a
    // vector with the same numbers.
    Run(R"(
        local Util = LuaFramework.Util
        local red = Util.HexToColor('#FF0000')
        assert(getmetatable(red) == VantaEngine.Color, 'a VantaEngine.Color')
        assert(red.r == 1 and red.g == 0 and red.b == 0 and red.a == 1 and red.x == nil)
        local white = Util.HexToColor('red')
        assert(white.r == 1 and white.g == 1 and white.b == 1 and white.a == 1)
        local image = VantaEngine.SceneObject.Find('Panel'):GetComponent('VantaEngine.UI.Image')
        image.color = Util.HexToColor('00ff00')
        local back = image.color
        assert(getmetatable(back) == VantaEngine.Color and back.r == 0 and back.g == 1 and back.a == 1)
        assert(VantaEngine.Color(0.5, 0, 0).a == 1, 'three channels make an opaque colour'))");
    EXPECT_EQ(image.color, vanta::Color(0, 1, 0, 1));
    // An alpha of 0.5 shows that the fourth channel is carried across and not replaced by the
    // opaque default.
    Run("VantaEngine.SceneObject.Find('Panel'):GetComponent('VantaEngine.UI.Image').color = VantaEngine.Color(0, 0, 1, 0.5)");
    EXPECT_EQ(image.color, vanta::Color(0, 0, 1, 0.5f));
    // Content that still hands a colour over as a 4-vector keeps its colour.
    Run("VantaEngine.SceneObject.Find('Panel'):GetComponent('VantaEngine.UI.Image').color = VantaEngine.Vector4(1, 0, 1, 1)");
    EXPECT_EQ(image.color, vanta::Color(1, 0, 1, 1));
}

TEST_F(LuaHostBindingsTest, TextureFontAndCaptureHelpersFromLua) {
    StartHost();
    // The save functions are given full paths under this folder, while LoadTexture2D takes the
    // path relative to it. The 8 by 4 target and the 5 by 3 part differ in both sizes, so mixing
    // up the two images would show. A nil target or an absent file gives nil, but a NaN size (0 /
    // 0) has to raise an error.
    const std::string folder = (root_ / "persistent").string();
    // Captures are written as PNG files that LoadTexture2D reads back from the writable folder.
    Run(R"(
        local Util = LuaFramework.Util
        local folder = ')" + folder + R"('
        local rt = VantaEngine.RenderTexture.New(8, 4)
        local part = Util.RenderTextureToTexture2D(rt, VantaEngine.Rect(0, 0, 5, 3))
        assert(part.width == 5 and part.height == 3)
        assert(Util.RenderTextureToTexture2D(nil, VantaEngine.Rect(0, 0, 5, 3)) == nil)
        assert(not pcall(Util.RenderTextureToTexture2D, rt, VantaEngine.Rect(0, 0, 0 / 0, 3)), 'no NaN sizes')
        Util.SaveRenderTexture(folder .. '/img/rt.png', rt)
        local whole = Util.LoadTexture2D('img/rt.png', false)
        assert(whole.width == 8 and whole.height == 4, 'the whole target was saved')
        Util.SaveTexture2D(folder .. '/img/part.png', part)
        local again = Util.LoadTexture2D('img/part.png', true)
        assert(again.width == 5 and again.height == 3)
        assert(Util.LoadTexture2D('img/none.png', true) == nil)
        assert(Util.GetBuildInFont().name == 'Arial.ttf'))");
}

TEST_F(LuaHostBindingsTest, DebugLinesFromLuaLastTheirTime) {
    StartHost();
    // The line list is global, so leftovers from other tests would upset the count below.
    vanta::DebugLines::Clear();
    Run(R"(
        local Util = LuaFramework.Util
        Util.DrawLine(VantaEngine.Vector3(0, 0, 0), VantaEngine.Vector3(1, 2, 3), VantaEngine.Color(1, 0, 0), 0.5)
        Util.DrawRay(VantaEngine.Vector3(1, 1, 1), VantaEngine.Vector3(0, 2, 0)))");
    auto lines = vanta::DebugLines::Current();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].end, glm::vec3(1, 2, 3));
    EXPECT_EQ(lines[0].colour, vanta::Color(1, 0, 0, 1));
    EXPECT_EQ(lines[1].start, glm::vec3(1, 1, 1));
    // A ray is given as origin and direction, but stored as two end points: (1, 1, 1) + (0, 2, 0)
    // = (1, 3, 1). Without a colour argument it is white.
    EXPECT_EQ(lines[1].end, glm::vec3(1, 3, 1));
    EXPECT_EQ(lines[1].colour, vanta::Color::white());
    Step();
    ASSERT_EQ(vanta::DebugLines::Current().size(), 1u) << "a ray without a time lasts its frame";
    // Another 0.6 seconds carries the first line past its 0.5 second lifetime, so the list ends up
    // empty.
    StepSeconds(0.6);
    EXPECT_TRUE(vanta::DebugLines::Current().empty());
}

TEST_F(LuaHostBindingsTest, HostErrorsBecomeLuaErrors) {
    StartHost();
    // A failure in the host must surface as a failed script result that Lua code could catch with
    // pcall, not as a C++ exception leaving DoString.
    auto result = vanta::script::DoString(Lua(), "LuaFramework.Util.Int('twelve')");
    EXPECT_FALSE(result.ok);
    result = vanta::script::DoString(Lua(), "LuaFramework.LuaManager.Instance:DoFile('Nowhere/Thing')");
    EXPECT_FALSE(result.ok);
    // The message has to name the script that was asked for, so a content author can tell which
    // path failed.
    EXPECT_NE(result.error.find("Nowhere/Thing"), std::string::npos);
}

}  // namespace
}  // namespace LuaFramework::test

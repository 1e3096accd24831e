// The image API of OnRenderImage from Lua: RenderTexture pixels, Material colours and
// Graphics.Blit (here without a drawing backend, so the copy runs on the CPU).
#include <gtest/gtest.h>

#include "script/EngineBindings.h"
#include "script/LuaCall.h"
#include "tests/script/LuaTestSupport.h"
#include "tests/support/EngineHarness.h"

namespace vanta::script {
namespace {

using test::ErrorOf;
using test::RunLua;

class LuaGraphicsTest : public vanta::test::EngineHarness {
protected:
    LuaGraphicsTest() { OpenEngineBindings(state); }
    // Passing the value through Lua's tostring lets numbers and nil be compared as text. A failing
    // expression is reported and then gives an empty string.
    std::string Text(const std::string& expression) {
        auto result = DoString(state, "return tostring(" + expression + ")");
        EXPECT_TRUE(result.ok) << result.error;
        return result.ok ? result.values.at(0).AsString() : std::string();
    }
    LuaState state;
};

TEST_F(LuaGraphicsTest, PixelsReadWriteAndBlitWithATint) {
    // Lua lists start at 1, so with two pixels per row pixels[2] is the pixel (1, 0) set above.
    // The pixel read at x = -1 is outside the image and comes back with zero alpha instead of
    // raising an error.
    RunLua(state, R"(
        local RT = VantaEngine.RenderTexture
        src = RT.New(2, 2)
        src:Clear({ r = 0, g = 0, b = 0, a = 1 })
        src:SetPixel(1, 0, { r = 1, g = 0.5, b = 0, a = 1 })
        src:SetPixel(9, 9, { r = 1, g = 1, b = 1, a = 1 })  -- outside: ignored
        local pixels = src:GetPixels()
        count = #pixels
        second = pixels[2]  -- bottom row first, left to right
        outside = src:GetPixel(-1, 0)
        tint = VantaEngine.Material.New('Unlit/Color')
        tint.color = { r = 0.5, g = 1, b = 1, a = 1 }
        big = RT.New(4, 4)
        VantaEngine.Graphics.Blit(src, big, tint)
        VantaEngine.Graphics.Blit(src, src)  -- the same image both ways
    )");
    EXPECT_EQ(Text("count"), "4");
    EXPECT_EQ(Text("second.r .. ',' .. math.floor(second.g * 255 + 0.5)"), "1,128");
    EXPECT_EQ(Text("outside.a"), "0");
    // Scaled by whole texels: the texel (1, 0) covers pixels 2..3 of the bottom two rows.
    EXPECT_EQ(Text("math.floor(big:GetPixel(3, 1).r * 255 + 0.5) .. ',' .. math.floor(big:GetPixel(2, 0).g * 255 + 0.5)"),
              "128,128");
    // Halving (1, 3) gives texel (0, 1), which Clear left black.
    EXPECT_EQ(Text("big:GetPixel(1, 3).r"), "0");
    EXPECT_EQ(Text("src:GetPixel(1, 0).r"), "1");
}

TEST_F(LuaGraphicsTest, BadImagesAndPixelListsAreClearErrors) {
    RunLua(state, "img = VantaEngine.RenderTexture.New(2, 1)");
    EXPECT_NE(ErrorOf(state, "VantaEngine.Graphics.Blit(nil, img)").find("bad argument #1 to 'VantaEngine.Graphics.Blit'"),
              std::string::npos);
    // A 2 x 1 image needs two colours. The single one offered has alpha 1, so the last check would
    // notice if it had been written before the refusal.
    EXPECT_NE(ErrorOf(state, "img:SetPixels({ { r = 1, g = 1, b = 1, a = 1 } })").find("SetPixels: 1 colours for 2 x 1 pixels"),
              std::string::npos);
    EXPECT_NE(ErrorOf(state, "img:SetPixels(5)").find("table expected"), std::string::npos);
    // Nothing was written by the refused calls.
    EXPECT_EQ(Text("img:GetPixel(0, 0).a"), "0");
}

}  // namespace
}  // namespace vanta::script

/*
 * Exercises the image side of Util against real files: loading a texture by relative path, saving
 * textures and render textures as PNG, and copying a render texture region into a texture. The
 * built-in font and the collector hook of ClearMemory are covered too. The fixture points the
 * global application paths at a temporary folder pair, and Util finds its files through them.
 * Saved files are decoded again, so the checks compare sizes and pixels and do not depend on the
 * encoded bytes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/core/Application.h"
#include "engine/image/ImageCodec.h"
#include "engine/image/RenderTexture.h"
#include "engine/image/Texture2D.h"
#include "engine/text/Font.h"
#include "runtime/Util.h"
#include "tests/engine/audio/AudioTestSignals.h"
#include "tests/support/EngineHarness.h"

namespace {

using LuaFramework::Util;
namespace fs = std::filesystem;

class UtilAssetsTest : public vanta::test::EngineHarness {
protected:
    UtilAssetsTest() {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("vanta-utilassets-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(root_ / "writable");
        fs::create_directories(root_ / "streaming");
        // The copy has to be taken before the two paths change, since the destructor puts this
        // copy back into the global object.
        saved_ = vanta::App();
        vanta::App().persistentDataPath = root_ / "writable";
        vanta::App().streamingAssetsPath = root_ / "streaming";
    }
    ~UtilAssetsTest() override {
        vanta::App() = saved_;
        // The error_code form keeps a failed removal from throwing, because an exception leaving a
        // destructor would end the whole test run.
        std::error_code error;
        fs::remove_all(root_, error);
    }
    // Every pixel has the same colour, so files differ only by their size. An output stream does
    // not create folders, hence the create_directories call, and the temporary stream closes at
    // the end of its statement.
    static void WritePng(const fs::path& file, int width, int height) {
        std::vector<vanta::Color32> pixels(static_cast<std::size_t>(width * height), vanta::Color32{1, 2, 3, 255});
        auto png = vanta::EncodePng(width, height, pixels);
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    fs::path root_;
    vanta::Application saved_;
};

TEST_F(UtilAssetsTest, LoadTexture2DLooksInTheWritableFolderFirst) {
    const struct {
        const char* label;
        bool inWritable, inStreaming;
        int expectedWidth;  // 0: no texture
    } cases[] = {{"both", true, true, 3}, {"streaming only", false, true, 5}, {"neither", false, false, 0}};
    // The width tells which file was loaded: with both present, 3 means the writable copy won and
    // 5 would mean the streaming one did.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::error_code error;
        fs::remove(root_ / "writable/img/a.png", error);
        fs::remove(root_ / "streaming/img/a.png", error);
        if (c.inWritable) WritePng(root_ / "writable/img/a.png", 3, 3);
        if (c.inStreaming) WritePng(root_ / "streaming/img/a.png", 5, 5);
        auto texture = Util::LoadTexture2D("img/a.png", true);
        if (c.expectedWidth == 0) {
            EXPECT_EQ(texture, nullptr);
            continue;
        }
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width(), c.expectedWidth);
        EXPECT_FALSE(texture->isReadable());
        EXPECT_FALSE(texture->mipmap());
        EXPECT_TRUE(texture->linear());
    }
    std::ofstream(root_ / "streaming/junk.png") << "junk";
    EXPECT_EQ(Util::LoadTexture2D("junk.png", false), nullptr);
}

TEST_F(UtilAssetsTest, SavedTexturesArePngFilesThatDecode) {
    vanta::Texture2D texture(4, 2);
    texture.SetPixel(1, 1, vanta::Color32{200, 100, 50, 255});
    texture.Apply();
    const auto file = root_ / "writable/shots/t.png";
    Util::SaveTexture2D(file, &texture);
    auto decoded = vanta::DecodeImage(vanta::test::ReadBytes(file));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.image->width, 4);
    // Pixels are stored row by row, so (1, 1) at width 4 has index 5. With two rows, an image
    // flipped vertically would fail here.
    EXPECT_EQ(decoded.image->pixels[1 * 4 + 1], (vanta::Color32{200, 100, 50, 255}));

    vanta::RenderTexture rt(3, 5);
    rt.Clear(vanta::Color32{9, 8, 7, 255});
    rt.SetPixel(2, 4, vanta::Color32{255, 255, 255, 255});
    const auto rtFile = root_ / "writable/shots/rt.png";
    Util::SaveRenderTexture(rtFile, &rt);
    auto rtDecoded = vanta::DecodeImage(vanta::test::ReadBytes(rtFile));
    ASSERT_TRUE(rtDecoded);
    EXPECT_EQ(rtDecoded.image->width, 3);
    EXPECT_EQ(rtDecoded.image->height, 5);
    // Pixel (2, 4) at width 3 has index 14, the last of the 15.
    EXPECT_EQ(rtDecoded.image->pixels[4 * 3 + 2], (vanta::Color32{255, 255, 255, 255}));
    EXPECT_FALSE(vanta::RenderTexture::active) << "no render texture is left active";

    // Nothing to save and nothing that can be encoded leave the file system alone.
    Util::SaveTexture2D(root_ / "writable/none.png", nullptr);
    Util::SaveRenderTexture(root_ / "writable/none.png", nullptr);
    texture.Apply(false, true);
    Util::SaveTexture2D(file, &texture);
    EXPECT_FALSE(fs::exists(root_ / "writable/none.png"));
    EXPECT_TRUE(vanta::DecodeImage(vanta::test::ReadBytes(file))) << "the earlier file is not replaced by nothing";
}

TEST_F(UtilAssetsTest, RenderTextureRectBecomesATexture) {
    vanta::RenderTexture rt(8, 8);
    rt.Clear(vanta::Color32{0, 0, 0, 255});
    rt.SetPixel(3, 2, vanta::Color32{10, 20, 30, 255});
    // The fractional width 4.7 is cut to 4, not rounded to 5. The marked pixel (3, 2) lies at (1,
    // 1) once the corner (2, 1) is subtracted.
    auto texture = Util::RenderTextureToTexture2D(&rt, vanta::Rect{2, 1, 4.7f, 3});
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 4);
    EXPECT_EQ(texture->height(), 3);
    EXPECT_EQ(texture->GetPixel(1, 1), (vanta::Color32{10, 20, 30, 255}));
    EXPECT_EQ(Util::RenderTextureToTexture2D(nullptr, vanta::Rect{0, 0, 1, 1}), nullptr);
}

TEST_F(UtilAssetsTest, BuiltInFontAndMemoryCleanUp) {
    auto font = Util::GetBuildInFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->name(), "Arial.ttf");
    int collections = 0;
    Util::SetLuaCollector([&] { ++collections; });
    Util::ClearMemory();
    EXPECT_EQ(collections, 1);
    // The lambda refers to a local counter, so the hook must not outlive this test.
    Util::SetLuaCollector(nullptr);
    Util::ClearMemory();
    EXPECT_EQ(collections, 1);
}

}  // namespace

/*
 * Checks sprite atlases, which are an XML description plus an image, and the direct loads that
 * bypass the asset tables. Atlas loads go through LoadAsset, which reads the description, then the
 * image, and cuts one sprite per name. The test image has one red corner pixel, so a flipped
 * result shows up in GetPixel. Direct loads hand over a texture or sprite and leave no table
 * entry, while atlas loads are remembered under their key, whether they succeed or fail.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/image/ImageCodec.h"
#include "engine/net/WebRequest.h"
#include "runtime/resources/ResManager.h"
#include "tests/support/EngineHarness.h"

namespace {

using D3GM_Utils::ResManager;
using Asset = ResManager::Asset;
using AssetPtr = ResManager::AssetPtr;
using AssetType = ResManager::AssetType;
namespace fs = std::filesystem;

// A 256 x 256 image whose top-left pixel is red and the rest blue, so a reversed or flipped
// decode shows.
std::vector<std::uint8_t> AtlasPng() {
    std::vector<vanta::Color32> pixels(256 * 256, vanta::Color32{0, 0, 255, 255});
    pixels[255 * 256] = vanta::Color32{255, 0, 0, 255};  // bottom row first: row 255 is the top
    return vanta::EncodePng(256, 256, pixels);
}

void Write(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}
void Write(const fs::path& file, const std::string& text) { Write(file, std::vector<std::uint8_t>(text.begin(), text.end())); }

// Works on a copy, so the same helper can turn a fresh image into its stored variant without
// touching the original.
std::vector<std::uint8_t> Reversed(std::vector<std::uint8_t> bytes) {
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

class SpriteAtlasTest : public vanta::test::EngineHarness {
protected:
    // Only the writable and streaming folders are redirected, because these tests load from no
    // other place.
    SpriteAtlasTest() {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("vanta-atlas-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(root_ / "writable");
        fs::create_directories(root_ / "streaming");
        saved_ = vanta::App();
        vanta::App().persistentDataPath = root_ / "writable";
        vanta::App().streamingAssetsPath = root_ / "streaming";
        vanta::WebRequest::SetPollWaitMilliseconds(2);
    }
    ~SpriteAtlasTest() override {
        vanta::App() = saved_;
        std::error_code error;
        fs::remove_all(root_, error);
    }
    fs::path streaming() const { return root_ / "streaming"; }
    fs::path writable() const { return root_ / "writable"; }
    ResManager& manager() { return ResManager::Instance(); }

    // Loads a Sprites item; true on success.
    bool LoadAtlas(const AssetPtr& asset) {
        // The callbacks write to these locals, so the function steps the engine until one has run
        // before it returns.
        bool done = false, ok = false;
        manager().LoadAsset(asset, [&](AssetPtr) { done = ok = true; }, [&](AssetPtr) { done = true; });
        EXPECT_TRUE(StepUntil([&] { return done; })) << asset->url;
        return ok;
    }

    fs::path root_;
    vanta::Application saved_;
};

// Covers what the reader has to accept: a comment, both element names, fractional numbers, a slash
// in a name and a repeated name. The y values count from the top of the image.
constexpr const char* kAtlas = R"(<?xml version="1.0" encoding="UTF-8"?>
<TextureAtlas imagePath="ui.png">
  <!-- a comment -->
  <sprite name="ui/btn/ok" x="0" y="0" width="32" height="32"/>
  <SubTexture name="bar" x="10.5" y="40" width="100" height="20.25"/>
  <sprite name="bar" x="0" y="100" width="16" height="16"/>
</TextureAtlas>)";

TEST_F(SpriteAtlasTest, AtlasSpritesHaveConvertedNamesAndBottomLeftRectangles) {
    Write(streaming() / "ui/ui.xml", std::string(kAtlas));
    Write(streaming() / "ui/ui.png", AtlasPng());
    auto asset = std::make_shared<Asset>("ui/ui.xml", AssetType::Sprites);
    ASSERT_TRUE(LoadAtlas(asset));
    ASSERT_TRUE(asset->texture);
    EXPECT_EQ(asset->texture->height(), 256);
    // The description has three elements but only two names, since bar occurs twice.
    ASSERT_EQ(asset->sprites.size(), 2u);
    // Slashes in a name become underscores, in the lookup key as well as in the sprite's own name.
    auto ok = asset->sprites.at("ui_btn_ok");
    EXPECT_EQ(ok->name(), "ui_btn_ok");
    // The rectangle is turned to a bottom-left origin as image height minus y minus height: 256 -
    // 0 - 32 = 224. For the later bar element it is 256 - 100 - 16 = 140.
    EXPECT_EQ(ok->rect(), (vanta::Rect{0, 224, 32, 32}));
    EXPECT_EQ(ok->extrude(), 1u);
    // The later element of a name replaces the earlier one.
    EXPECT_EQ(asset->sprites.at("bar")->rect(), (vanta::Rect{0, 140, 16, 16}));
    EXPECT_EQ(manager().GetAsset("ui/ui.xml", ResManager::AssetPath::StreamingAssets), asset);
}

TEST_F(SpriteAtlasTest, AtlasImageAsReversedVariantLoads) {
    Write(streaming() / "ui.xml", std::string(kAtlas));
    Write(streaming() / "ui.png.txt", Reversed(AtlasPng()));
    auto asset = std::make_shared<Asset>("ui.xml", AssetType::Sprites);
    // GetPixel below needs readable pixels, which the default setting would have given up.
    asset->textureReadonly = false;
    ASSERT_TRUE(LoadAtlas(asset));
    EXPECT_EQ(asset->texture->GetPixel(0, 255), (vanta::Color32{255, 0, 0, 255}));
}

TEST_F(SpriteAtlasTest, AtlasPresentOnlyInItsEncryptedFormLoadsWithEitherPriority) {
    // The description's variant is stored as it stands; the image's is reversed.
    Write(streaming() / "ui.xml.txt", std::string(kAtlas));
    Write(streaming() / "ui.png.txt", Reversed(AtlasPng()));
    for (bool priorityEncrypted : {true, false}) {
        SCOPED_TRACE(priorityEncrypted ? "encrypted first" : "plain first");
        manager().priorityLoadEncrypted = priorityEncrypted;
        // Both rounds use the same key. Without this the second round would get the first round's
        // atlas and never try the other priority.
        manager().DisposeAll(true);
        auto asset = std::make_shared<Asset>("ui.xml", AssetType::Sprites);
        asset->textureReadonly = false;
        ASSERT_TRUE(LoadAtlas(asset));
        EXPECT_EQ(asset->sprites.size(), 2u);
        EXPECT_EQ(asset->texture->GetPixel(0, 255), (vanta::Color32{255, 0, 0, 255}));
    }
}

TEST_F(SpriteAtlasTest, BadAtlasRequestsFailAndGiveBackTheirSlot) {
    // Each row breaks one step, from the url check through parsing to the image. The big.xml
    // sprite runs from 250 to 260 in an image 256 pixels wide, so it must be refused rather than
    // cut short. Every row needs its own url, because a failure is remembered by key.
    const struct {
        const char* label;
        const char* url;
        std::string description;
        bool withImage;
    } cases[] = {
        {"not an XML url", "ui.json", "{}", true},
        {"malformed XML", "bad.xml", "<TextureAtlas><sprite name='a'", true},
        {"wrong top element", "top.xml", "<Atlas><sprite name='a' x='0' y='0' width='1' height='1'/></Atlas>", true},
        {"missing attribute", "attr.xml", "<TextureAtlas><sprite name='a' x='0' y='0' width='1'/></TextureAtlas>", true},
        {"non-numeric attribute", "num.xml", "<TextureAtlas><sprite name='a' x='zero' y='0' width='1' height='1'/></TextureAtlas>", true},
        {"outside the image", "big.xml", "<TextureAtlas><sprite name='a' x='250' y='0' width='10' height='1'/></TextureAtlas>", true},
        {"image missing", "lone.xml", kAtlas, false},
    };
    // With one slot, a failed row that kept it would block all rows after it.
    manager().maxLoadingCount = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Write(streaming() / c.url, c.description);
        if (c.withImage) {
            std::string image = c.url;
            // The image is looked up by the description's own name, so bad.xml pairs with bad.png.
            // The imagePath attribute does not count: lone.xml names ui.png, which the first row
            // left in the folder, and must still fail.
            image = image.substr(0, image.rfind('.')) + ".png";
            Write(streaming() / image, AtlasPng());
        }
        auto asset = std::make_shared<Asset>(c.url, AssetType::Sprites);
        // A second caller of the same key waits for the first load and must be answered too.
        int failures = 0, successes = 0;
        for (int i = 0; i < 2; ++i) {
            manager().LoadAsset(asset, [&](AssetPtr) { ++successes; }, [&](AssetPtr) { ++failures; });
        }
        // Waiting for the sum ends the loop even if a load wrongly succeeds, and the next check
        // then reports it.
        ASSERT_TRUE(StepUntil([&] { return failures + successes == 2; }));
        EXPECT_EQ(failures, 2);
        EXPECT_TRUE(asset->sprites.empty());
        EXPECT_EQ(manager().currentCount(), 0);
        EXPECT_EQ(manager().failedAssets().count(asset->key()), 1u);
    }
}

TEST_F(SpriteAtlasTest, DirectTextureLoadFallsBackToThePlainFileUnreversed) {
    const struct {
        const char* label;
        bool priorityEncrypted;
        const char* file;
        bool reversed;
    } cases[] = {{"plain, variant first", true, "d.png", false},
                 {"variant, plain first", false, "d.png.txt", true},
                 {"variant first", true, "d.png.txt", true}};
    // Reversing must follow the file that was found, not the priority setting. In the first row
    // the variant is preferred but absent, so d.png is read and has to stay unreversed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::error_code error;
        // Only the files need clearing between rows; direct loads leave nothing in the tables that
        // could answer the next one.
        fs::remove_all(streaming(), error);
        Write(streaming() / c.file, c.reversed ? Reversed(AtlasPng()) : AtlasPng());
        manager().priorityLoadEncrypted = c.priorityEncrypted;
        std::shared_ptr<vanta::Texture2D> texture;
        manager().LoadTexture2DFromStreamingAsset("d.png", [&](std::shared_ptr<vanta::Texture2D> t) { texture = t; },
                                                  false, false);
        ASSERT_TRUE(StepUntil([&] { return texture != nullptr; }));
        EXPECT_EQ(texture->GetPixel(0, 255), (vanta::Color32{255, 0, 0, 255}));
        EXPECT_EQ(texture->wrapMode(), vanta::TextureWrapMode::Clamp);
        EXPECT_TRUE(manager().loadedAssets().empty()) << "direct loads stay outside the tables";
    }
}

TEST_F(SpriteAtlasTest, DirectSpriteLoadUsesThePivotAndWritableFolder) {
    // If the streaming file were read, decoding would fail and no sprite would ever arrive, so
    // success proves that the writable file was chosen.
    Write(streaming() / "s.png", std::string("broken"));
    Write(writable() / "s.png", AtlasPng());
    std::shared_ptr<vanta::Sprite> sprite;
    manager().LoadSpriteFromStreamingAsset("s.png", [&](std::shared_ptr<vanta::Sprite> s) { sprite = s; }, {0.0f, 0.0f});
    ASSERT_TRUE(StepUntil([&] { return sprite != nullptr; }));
    EXPECT_EQ(sprite->pivot(), glm::vec2(0.0f, 0.0f));
    EXPECT_EQ(sprite->rect(), (vanta::Rect{0, 0, 256, 256}));
    // Directly loaded sprites keep readable pixels by default, unlike the textures of loaded
    // assets.
    EXPECT_TRUE(sprite->texture()->isReadable());
}

TEST_F(SpriteAtlasTest, DirectLoadOfAMissingFileReportsTheUrl) {
    std::string failedUrl;
    bool loaded = false;
    manager().LoadTexture2DFromStreamingAsset(
        "none.png", [&](std::shared_ptr<vanta::Texture2D>) { loaded = true; }, false, true,
        [&](std::string url) { failedUrl = url; });
    ASSERT_TRUE(StepUntil([&] { return !failedUrl.empty(); }));
    EXPECT_FALSE(loaded);
    EXPECT_EQ(failedUrl, (streaming() / "none.png").string());
    EXPECT_TRUE(log.Contains(vanta::LogType::Warning, "ResManager>>>>> LoadTexture2DFromStreamingAsset Fail:"));
}

}  // namespace

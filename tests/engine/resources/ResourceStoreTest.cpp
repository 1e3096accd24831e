/*
 * Exercises the built-in resource store against a real folder of small files: lookup by name,
 * caching, sprite sheets, loading over frames, path checks and unloading. The fixture writes the
 * files to a temporary directory and points the application's data path at it, which is where the
 * store then finds its root. Many checks compare pointers: an equal pointer means the asset came
 * from the cache, a different one that it was loaded anew.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Application.h"
#include "engine/image/Texture2D.h"
#include "engine/resources/AssetUnloading.h"
#include "engine/resources/ResourceStore.h"
#include "engine/render/MeshFile.h"
#include "engine/render/Primitives.h"
#include "tests/support/EngineHarness.h"

namespace vanta {
namespace {
namespace fs = std::filesystem;

class ResourceStoreTest : public test::EngineHarness {
protected:
    ResourceStoreTest() {
        // Naming the folder after the running test keeps tests apart, and removing it first clears
        // anything an interrupted run left behind.
        base_ = fs::temp_directory_path() / ("vanta-resources-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        root_ = base_ / "data" / "Resources";
        WriteImage("UI/loading_bar.png", 40, 8);
        WriteImage("UI/icons.png", 64, 32);
        // The sidecar file cuts the 64 x 32 image into two sprites. Only the second states a
        // pivot, and a test reads that one back.
        Write("UI/icons.sprites.json", R"({"sprites": [
            {"name": "ok", "x": 0, "y": 0, "width": 32, "height": 32},
            {"name": "cancel", "x": 32, "y": 0, "width": 32, "height": 32, "pivot": [0, 0]}]})");
        Write("Texts/hello.txt", "hello, world");
        Write("Scenes/Loading.json", R"({"name": "Loading", "objects": []})");
        Write("Scenes/Broken.json", "{ not json");
        fs::create_directories(root_ / "Fonts");
        // Uses a font installed on the system. Where it is absent the copy throws, and every test
        // of this fixture fails before its body starts.
        fs::copy_file("/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf", root_ / "Fonts/Bold.ttf");
        // Lies beside the data folder, not under it, so that the path tests have a real file they
        // must not reach.
        fs::create_directories(base_ / "outside");
        std::ofstream(base_ / "outside" / "secret.txt") << "secret";
        // Kept before the path is replaced, since the destructor has to put the application's own
        // path back.
        savedDataPath_ = App().dataPath;
        App().dataPath = base_ / "data";
    }
    ~ResourceStoreTest() override {
        App().dataPath = savedDataPath_;
        fs::remove_all(base_);
    }

    void Write(const std::string& relative, const std::string& text) {
        fs::create_directories((root_ / relative).parent_path());
        // Binary mode matters because encoded images and meshes pass through here as strings and
        // must reach the disk byte for byte.
        std::ofstream(root_ / relative, std::ios::binary) << text;
    }
    void WriteImage(const std::string& relative, int w, int h) {
        Texture2D image(w, h);
        // One flat colour, so a test may sample any pixel.
        std::vector<Color32> pixels(static_cast<std::size_t>(w) * h, Color32{10, 20, 30, 255});
        image.SetPixels32(pixels);
        auto png = image.EncodeToPNG();
        Write(relative, std::string(png.begin(), png.end()));
    }

    fs::path base_, root_, savedDataPath_;
};

TEST_F(ResourceStoreTest, LoadsByNameWithoutExtensionAndShares) {
    auto& store = ResourceStore::BuiltIn();
    EXPECT_EQ(store.root(), root_);
    auto texture = store.Load<Texture2D>("UI/loading_bar");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 40);
    EXPECT_EQ(texture->name(), "loading_bar");
    EXPECT_EQ(texture->GetPixel(3, 3), (Color32{10, 20, 30, 255}));
    EXPECT_EQ(store.Load<Texture2D>("UI/loading_bar"), texture);

    // This image has no sidecar file, so it gives a single sprite that covers all 40 x 8 pixels
    // and uses the texture already cached.
    auto sprite = store.Load<Sprite>("UI/loading_bar");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->texture(), texture);
    EXPECT_EQ(sprite->rect(), (Rect{0, 0, 40, 8}));
    EXPECT_EQ(sprite->name(), "loading_bar");

    // The file exists, but names are given without their extension, so the full file name finds
    // nothing.
    EXPECT_FALSE(store.Load<Texture2D>("UI/loading_bar.png"));
    EXPECT_FALSE(store.Load<Texture2D>("UI/missing"));
    EXPECT_FALSE(store.Load<Texture2D>("Texts/hello"));  // not an image
}

TEST_F(ResourceStoreTest, LoadsEveryKind) {
    auto& store = ResourceStore::BuiltIn();
    auto text = store.Load<TextAsset>("Texts/hello");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "hello, world");
    EXPECT_EQ(text->bytes().size(), 12u);

    auto scene = store.Load<JsonAsset>("Scenes/Loading");
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->json()["name"], "Loading");
    EXPECT_FALSE(store.Load<JsonAsset>("Scenes/Broken"));

    auto bold = store.Load<Font>("Fonts/Bold");
    ASSERT_TRUE(bold);
    // The family name comes from the font data, not from the file name Bold.
    EXPECT_EQ(bold->familyName(), "Liberation Sans");
    // The folder has no such file; with or without the extension, this name leads to the engine's
    // own font.
    EXPECT_EQ(store.Load<Font>("Arial.ttf"), Font::BuiltIn());
    EXPECT_EQ(store.Load<Font>("Arial"), Font::BuiltIn());

    // Meshes: the engine's mesh files, else the built-in primitives; a broken file gives nothing.
    Mesh pebble("Pebble");
    pebble.SetVertices(std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    pebble.setTriangles(std::vector<int>{0, 1, 2});
    const auto encoded = EncodeMesh(pebble);
    Write("Meshes/pebble.vmesh", std::string(encoded.begin(), encoded.end()));
    // Keeps only the first 20 bytes, so the file is found but its contents are cut short.
    Write("Meshes/broken.vmesh", std::string(encoded.begin(), encoded.begin() + 20));
    auto loaded = store.Load<Mesh>("Meshes/pebble");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->vertices(), pebble.vertices());
    EXPECT_EQ(loaded->triangles(), pebble.triangles());
    EXPECT_EQ(store.Load<Mesh>("Meshes/pebble"), loaded);
    EXPECT_FALSE(store.Load<Mesh>("Meshes/broken"));
    EXPECT_EQ(store.Load<Mesh>("Cube"), BuiltInMesh("Cube"));
    EXPECT_FALSE(store.Load<Mesh>("Teapot"));
}

TEST_F(ResourceStoreTest, LoadAllGivesTheSpritesOfASheetOrAFolder) {
    auto& store = ResourceStore::BuiltIn();
    auto sheet = store.LoadAll<Sprite>("UI/icons");
    ASSERT_EQ(sheet.size(), 2u);
    EXPECT_EQ(sheet[0]->name(), "ok");
    EXPECT_EQ(sheet[1]->name(), "cancel");
    EXPECT_EQ(sheet[1]->rect(), (Rect{32, 0, 32, 32}));
    EXPECT_EQ(sheet[1]->pivot(), glm::vec2(0, 0));
    EXPECT_EQ(sheet[0]->texture(), sheet[1]->texture());
    // A single sprite is addressed as the sheet's path followed by its name, while the sheet's
    // path alone gives the first sprite.
    EXPECT_EQ(store.Load<Sprite>("UI/icons/cancel"), sheet[1]);
    EXPECT_EQ(store.Load<Sprite>("UI/icons"), sheet[0]);
    EXPECT_FALSE(store.Load<Sprite>("UI/icons/nothing"));

    // One sprite from loading_bar and two from the icons sheet.
    EXPECT_EQ(store.LoadAll<Sprite>("UI").size(), 3u);
    EXPECT_TRUE(store.LoadAll<Sprite>("Nowhere").empty());
}

TEST_F(ResourceStoreTest, AsyncLoadCompletesOverFrames) {
    auto& store = ResourceStore::BuiltIn();
    auto request = store.LoadAsync("UI/icons", ResourceKind::Sprite);
    int completions = 0;
    // Counts only completions that carry an asset, so the later check for 1 proves both that the
    // callback ran once and that the sprite was there.
    request->completed = [&](ResourceRequest& done) { completions += done.asset() != nullptr; };
    EXPECT_FALSE(request->isDone());
    EXPECT_TRUE(request->keepWaiting());
    // A load takes two steps: after the first it has made progress but is not done, after the
    // second it is.
    Step();
    EXPECT_FALSE(request->isDone());
    EXPECT_GT(request->progress(), 0.0f);
    Step();
    ASSERT_TRUE(request->isDone());
    EXPECT_EQ(completions, 1);
    EXPECT_FLOAT_EQ(request->progress(), 1.0f);
    auto sprite = request->As<Sprite>();
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->name(), "ok");
    EXPECT_EQ(store.Load<Sprite>("UI/icons"), sprite);  // it went into the cache

    auto text = store.LoadAsync("Texts/hello", ResourceKind::Text);
    auto missing = store.LoadAsync("Texts/none", ResourceKind::Text);
    // Both requests finish within the same two steps, so they advance side by side. The missing
    // one also ends, with a null asset, and nothing waits on it for ever.
    Step(2);
    ASSERT_TRUE(text->isDone() && missing->isDone());
    EXPECT_EQ(text->As<TextAsset>()->text(), "hello, world");
    EXPECT_FALSE(missing->asset());
}

TEST_F(ResourceStoreTest, PathsLeavingTheFolderAreRefused) {
    auto& store = ResourceStore::BuiltIn();
    // The link's name holds no parent step, so a check of the path's text alone would accept it;
    // where it leads has to be considered too.
    fs::create_symlink(base_ / "outside", root_ / "Linked");
    // Several of these resolve to the real secret.txt, so a null result means a refusal and not
    // just a missing file.
    for (const char* path : {"../../outside/secret", "/etc/passwd", "Texts/../../../outside/secret", "..", "Linked/secret",
                             "Texts\\..\\..\\secret", ""}) {
        EXPECT_FALSE(store.Load<TextAsset>(path)) << path;
        auto request = store.LoadAsync(path, ResourceKind::Text);
        Step(2);
        EXPECT_TRUE(request->isDone()) << path;
        EXPECT_FALSE(request->asset()) << path;
    }
    EXPECT_TRUE(store.LoadAll<Sprite>("../outside").empty());
    EXPECT_TRUE(store.LoadAll<Sprite>("Linked").empty());
    // Refused although it would resolve to a place inside the folder; dots within a name, as on
    // the next line, are fine.
    EXPECT_FALSE(ResourceStore::IsSafePath("a/../b"));
    EXPECT_TRUE(ResourceStore::IsSafePath("UI/a.b/c"));
}

TEST_F(ResourceStoreTest, UnloadUnusedAssetsDropsWhatNobodyHolds) {
    auto& store = ResourceStore::BuiltIn();
    auto texture = store.Load<Texture2D>("UI/loading_bar");
    // The result is dropped on purpose, leaving the cache as the text's only holder.
    store.Load<TextAsset>("Texts/hello");
    // Asking for one sprite brings in the whole sheet: its texture, this sprite and its neighbour
    // "cancel".
    auto sprite = store.Load<Sprite>("UI/icons/ok");
    ASSERT_TRUE(texture && sprite);
    EXPECT_EQ(store.cachedCount(), 5u);  // two textures, two sheet sprites, one text
    // The text nobody holds and the sheet sprite "cancel" cannot go alone; the sheet stays whole.
    EXPECT_EQ(store.UnloadUnusedAssets(), 1);
    EXPECT_EQ(store.cachedCount(), 4u);

    sprite.reset();  // now the sheet goes, and with it the texture it kept alive
    // Counts the two sheet sprites and their texture, which takes the cache from 4 entries to 1.
    // The loading bar stays because the local pointer still holds it.
    EXPECT_EQ(vanta::UnloadUnusedAssets(), 3);
    EXPECT_EQ(store.cachedCount(), 1u);
    EXPECT_EQ(store.Load<Texture2D>("UI/loading_bar"), texture);
}

TEST_F(ResourceStoreTest, UnloadForgetsAnAssetButLeavesHoldersWorking) {
    auto& store = ResourceStore::BuiltIn();
    auto texture = store.Load<Texture2D>("UI/icons");
    auto sprite = store.Load<Sprite>("UI/icons/ok");
    EXPECT_TRUE(store.Unload(texture.get()));
    // The second call finds nothing, since the store no longer knows this object.
    EXPECT_FALSE(store.Unload(texture.get()));
    auto again = store.Load<Texture2D>("UI/icons");
    ASSERT_TRUE(again);
    // The old texture is still held here, so its address cannot be reused and a different pointer
    // really means a new load.
    EXPECT_NE(again, texture);
    EXPECT_EQ(texture->width(), 64);
    // The sprites over the old texture went with it.
    EXPECT_EQ(store.Load<Sprite>("UI/icons/ok")->texture(), again);
    // The sprite loaded earlier keeps the texture it was made with; unloading does not move it
    // over to the new one.
    EXPECT_EQ(sprite->texture(), texture);

    auto text = store.Load<TextAsset>("Texts/hello");
    EXPECT_TRUE(store.Unload(text.get()));
    EXPECT_NE(store.Load<TextAsset>("Texts/hello"), text);
}

}  // namespace
}  // namespace vanta

/*
 * Runs the resource manager against real files in temporary folders and checks path choice,
 * loading, caching, failure and disposal. A test writes files, starts a load and steps the engine
 * until one of the two callbacks has filled an Answer. The manager keeps loaded and failed assets
 * in tables by key, so a repeated request is answered from there until the entry is disposed or
 * removed. Loads in progress take slots up to maxLoadingCount, and several tests check that each
 * slot comes back. Paths are set on the shared vanta::App() before a test first asks for the
 * manager.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/image/ImageCodec.h"
#include "engine/net/WebRequest.h"
#include "engine/scene/SceneManager.h"
#include "runtime/resources/ResManager.h"
#include "tests/engine/audio/AudioTestSignals.h"
#include "tests/support/EngineHarness.h"

namespace {

using D3GM_Utils::ResManager;
using Asset = ResManager::Asset;
using AssetPtr = ResManager::AssetPtr;
using AssetType = ResManager::AssetType;
using AssetPath = ResManager::AssetPath;
namespace fs = std::filesystem;

// One flat colour is enough, because the tests here check size and lifetime, not pixels.
std::vector<std::uint8_t> Png(int width, int height) {
    std::vector<vanta::Color32> pixels(static_cast<std::size_t>(width * height), vanta::Color32{10, 20, 30, 255});
    return vanta::EncodePng(width, height, pixels);
}

void WriteFile(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    // Binary mode keeps newline translation from damaging images and sounds. The stream is a
    // temporary that closes at the end of the statement, so the file is complete before a load
    // starts.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}
void WriteFile(const fs::path& file, const std::string& text) { WriteFile(file, std::vector<std::uint8_t>(text.begin(), text.end())); }

// Takes a copy, so the caller's bytes stay in normal order. The result is the form in which the
// manager expects an image's ".txt" variant.
std::vector<std::uint8_t> Reversed(std::vector<std::uint8_t> bytes) {
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

// All four folders are temporary folders; every test gets a fresh manager on a fresh engine.
class ResManagerTest : public vanta::test::EngineHarness {
protected:
    ResManagerTest() {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("vanta-res-" + std::to_string(random()) + std::to_string(random()));
        for (auto* folder : {"writable", "streaming", "cache", "data/Resources"}) fs::create_directories(root_ / folder);
        // The whole application record is saved before the first path changes, so the destructor
        // can restore everything with one assignment.
        saved_ = vanta::App();
        vanta::App().persistentDataPath = writable();
        vanta::App().streamingAssetsPath = streaming();
        vanta::App().temporaryCachePath = root_ / "cache";
        vanta::App().dataPath = root_ / "data";
        vanta::WebRequest::SetPollWaitMilliseconds(2);
    }
    ~ResManagerTest() override {
        vanta::App() = saved_;
        std::error_code error;
        // The error_code form does not throw when a file cannot be deleted, which matters in a
        // destructor.
        fs::remove_all(root_, error);
    }

    fs::path writable() const { return root_ / "writable"; }
    fs::path streaming() const { return root_ / "streaming"; }
    fs::path resources() const { return root_ / "data/Resources"; }
    ResManager& manager() { return ResManager::Instance(); }

    // Both callbacks set done, but only success sets ok. A failed load is therefore done without
    // ok, and a load that never answered has neither.
    struct Answer {
        bool done = false;
        bool ok = false;
        AssetPtr asset;
    };
    // Starts a load; the answer fills in when it comes.
    std::shared_ptr<Answer> Start(const AssetPtr& asset) {
        // Both callbacks share ownership of the answer, so a callback that comes after the test
        // has let go of it still writes to live memory.
        auto answer = std::make_shared<Answer>();
        manager().LoadAsset(
            asset, [answer](AssetPtr a) { answer->done = answer->ok = true, answer->asset = a; },
            [answer](AssetPtr a) { answer->done = true, answer->asset = a; });
        return answer;
    }
    std::shared_ptr<Answer> LoadNow(const AssetPtr& asset) {
        auto answer = Start(asset);
        // A load that never answers is a non-fatal failure here. Callers still get the Answer with
        // ok false, which is why they check ok before they use the asset.
        EXPECT_TRUE(StepUntil([&] { return answer->done; })) << asset->url;
        return answer;
    }

    fs::path root_;
    vanta::Application saved_;
};

TEST_F(ResManagerTest, KeysPrefixesAndTheWritableOverride) {
    auto& m = manager();
    EXPECT_EQ(m.gameObject().name(), "[ResManager]");
    EXPECT_EQ(m.streamingAssetPath(), streaming().string() + "/");
    EXPECT_EQ(m.persistentDataPath(), "file://" + writable().string() + "/");
    EXPECT_EQ(m.temporaryCachePath(), "file://" + (root_ / "cache").string() + "/");
    Asset a("img/a.png", AssetType::Texture2D, AssetPath::PersistentData);
    // The key is the path's name followed directly by the url, with no separator and no asset
    // type. The same url under two paths gives two entries, while two types of one url share an
    // entry.
    EXPECT_EQ(a.key(), "PersistentDataimg/a.png");

    // The search path goes in front for streaming, persistent and built-in items but not for the
    // temporary cache. Built-in items have no root folder, so "pack/" is their whole path.
    m.searchPath = "pack/";
    const struct {
        AssetPath path;
        bool useSearchPath;
        std::string expected;
    } cases[] = {
        {AssetPath::StreamingAssets, true, streaming().string() + "/pack/"},
        {AssetPath::StreamingAssets, false, streaming().string() + "/"},
        {AssetPath::PersistentData, true, "file://" + writable().string() + "/pack/"},
        {AssetPath::TemporaryCache, true, "file://" + (root_ / "cache").string() + "/"},
        {AssetPath::Resources, true, "pack/"},
    };
    for (const auto& c : cases) {
        Asset asset("x.png", AssetType::Texture2D, c.path);
        asset.useSearchPath = c.useSearchPath;
        EXPECT_EQ(m.GetPath(asset), c.expected) << asset.pathName();
    }
    // A file (or its ".txt" variant) in the writable folder wins whatever the path asks.
    WriteFile(writable() / "pack/x.png.txt", std::string("x"));
    for (auto path : {AssetPath::StreamingAssets, AssetPath::TemporaryCache, AssetPath::Resources}) {
        // Only x.png.txt exists, yet asking for x.png is enough to pick the writable folder.
        // GetPath returns just the folder; which of the two file forms to read is decided later.
        // The search path applies here even for TemporaryCache, which ignores it otherwise.
        EXPECT_EQ(m.GetPath(Asset("x.png", AssetType::Texture2D, path)), "file://" + writable().string() + "/pack/");
    }
}

// Each row stores one file form and asks for the plain name, so half of the image rows pass only
// through the fallback. With plain first, t.png is not found and t.png.txt is read and reversed
// back. Text variants are not reversed: the stored bytes 'h', 'i' must come out as "hi", not "ih".
TEST_F(ResManagerTest, EachTypeLoadsFromFilesInBothForms) {
    const auto png = Png(4, 2);
    const auto wav = vanta::test::EncodeSine(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 0.2);
    const struct {
        const char* label;
        bool priorityEncrypted;
        const char* file;  // what lies in the streaming folder
        std::vector<std::uint8_t> bytes;
        AssetType type;
        const char* url;
    } cases[] = {
        {"plain texture", false, "t.png", png, AssetType::Texture2D, "t.png"},
        {"texture only as variant", false, "t.png.txt", Reversed(png), AssetType::Texture2D, "t.png"},
        {"variant first", true, "t.png.txt", Reversed(png), AssetType::Sprite, "t.png"},
        {"plain when variant first", true, "t.png", png, AssetType::Sprite, "t.png"},
        {"text as variant stays as stored", false, "a.txt.txt", {'h', 'i'}, AssetType::Text, "a.txt"},
        {"bytes", false, "b.bin", {1, 2, 3}, AssetType::Bytes, "b.bin"},
        {"audio", false, "s.wav", wav, AssetType::AudioClip, "s.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::error_code error;
        // Without this the file of an earlier row could satisfy the load and hide a broken
        // fallback.
        fs::remove_all(streaming(), error);
        WriteFile(streaming() / c.file, c.bytes);
        // Several rows use the key of t.png. If the earlier asset stayed in the table, LoadAsset
        // would hand it back without reading the new file.
        manager().DisposeAll(true);
        manager().priorityLoadEncrypted = c.priorityEncrypted;
        auto answer = LoadNow(std::make_shared<Asset>(c.url, c.type));
        ASSERT_TRUE(answer->ok);
        auto& asset = *answer->asset;
        switch (c.type) {
            case AssetType::Texture2D:
            case AssetType::Sprite:
                ASSERT_TRUE(asset.texture);
                EXPECT_EQ(asset.texture->width(), 4);
                EXPECT_EQ(asset.texture->height(), 2);
                EXPECT_EQ(asset.texture->name(), "t.png");
                // Assets give up their readable pixels by default; a test that needs GetPixel sets
                // textureReadonly to false before loading.
                EXPECT_FALSE(asset.texture->isReadable());
                if (c.type == AssetType::Sprite) {
                    ASSERT_TRUE(asset._sprite);
                    EXPECT_EQ(asset._sprite->extrude(), 1u);
                    EXPECT_EQ(asset._sprite->meshType(), vanta::SpriteMeshType::FullRect);
                }
                break;
            case AssetType::Text: EXPECT_EQ(asset.text, "hi"); break;
            case AssetType::Bytes: EXPECT_EQ(asset.bytes, c.bytes); break;
            case AssetType::AudioClip:
                ASSERT_TRUE(asset.audioClip);
                // 0.2 seconds at 8000 samples a second is 1600 samples, and the tolerance of 0.01
                // seconds allows 80 of them either way.
                EXPECT_NEAR(asset.audioClip->length(), 0.2, 0.01);
                break;
            default: break;
        }
        EXPECT_EQ(manager().GetAsset(c.url, AssetPath::StreamingAssets), answer->asset);
        // A finished load must no longer count as running, or it would use up one of the
        // maxLoadingCount slots for good.
        EXPECT_EQ(manager().currentCount(), 0);
    }
}

TEST_F(ResManagerTest, WritableFileWinsOverTheStreamingFile) {
    WriteFile(streaming() / "note.txt", std::string("shipped"));
    WriteFile(writable() / "note.txt", std::string("updated"));
    auto answer = LoadNow(std::make_shared<Asset>("note.txt", AssetType::Text));
    ASSERT_TRUE(answer->ok);
    EXPECT_EQ(answer->asset->text, "updated");
}

TEST_F(ResManagerTest, SecondRequestGetsTheLoadedObjectAtOnce) {
    WriteFile(streaming() / "t.png", Png(2, 2));
    auto first = std::make_shared<Asset>("t.png", AssetType::Texture2D);
    ASSERT_TRUE(LoadNow(first)->ok);
    auto again = std::make_shared<Asset>("t.png", AssetType::Texture2D);
    again->textureReadonly = false;
    // Start runs no frame, so done can only be true if the callback ran inside LoadAsset.
    auto answer = Start(again);
    EXPECT_TRUE(answer->done);
    // The caller gets the object that was loaded first, not the one it passed in, so code must use
    // the callback's argument. The differing textureReadonly is only logged; the texture is not
    // loaded again.
    EXPECT_EQ(answer->asset, first);
    EXPECT_TRUE(log.Contains(vanta::LogType::Error, "已加载:t.png,但textureReadonly不一致!"));
}

TEST_F(ResManagerTest, RequestForAKeyInProgressWaitsForThatLoad) {
    WriteFile(streaming() / "t.png", Png(2, 2));
    auto a = Start(std::make_shared<Asset>("t.png", AssetType::Texture2D));
    // No frame passes between the two calls, so the first load is still running. The second joins
    // it, and both callbacks receive the same asset.
    auto b = Start(std::make_shared<Asset>("t.png", AssetType::Texture2D));
    ASSERT_TRUE(StepUntil([&] { return a->done && b->done; }));
    EXPECT_TRUE(b->ok);
    EXPECT_EQ(a->asset, b->asset);
}

TEST_F(ResManagerTest, FailuresAreRememberedUntilRemoved) {
    auto missing = std::make_shared<Asset>("gone.png", AssetType::Texture2D);
    auto first = LoadNow(missing);
    EXPECT_FALSE(first->ok);
    EXPECT_TRUE(log.Contains(vanta::LogType::Warning, "ResManager>>>>> Load error :StreamingAssets->gone.png"));
    EXPECT_EQ(manager().currentCount(), 0);

    WriteFile(streaming() / "gone.png", Png(2, 2));
    // The file exists by now, but the remembered failure is answered without looking at the disk.
    // A caller that wants to try again must call RemoveFailedAsset first.
    auto cached = Start(missing);
    EXPECT_TRUE(cached->done) << "a remembered failure answers at once";
    EXPECT_FALSE(cached->ok);

    manager().RemoveFailedAsset("gone.png", AssetPath::StreamingAssets);
    EXPECT_TRUE(LoadNow(missing)->ok);
    EXPECT_TRUE(manager().failedAssets().empty());
}

TEST_F(ResManagerTest, BrokenImageFailsAndGivesBackItsSlot) {
    WriteFile(streaming() / "bad.png", std::string("not an image"));
    // With a single slot, a broken image that kept it would leave the next load waiting until
    // StepUntil gives up.
    manager().maxLoadingCount = 1;
    EXPECT_FALSE(LoadNow(std::make_shared<Asset>("bad.png", AssetType::Sprite))->ok);
    WriteFile(streaming() / "ok.txt", std::string("fine"));
    EXPECT_TRUE(LoadNow(std::make_shared<Asset>("ok.txt", AssetType::Text))->ok);
}

TEST_F(ResManagerTest, GroupProgressCountsFailuresAndFillsSuccessesFromTheFront) {
    WriteFile(streaming() / "a.txt", std::string("a"));
    WriteFile(streaming() / "c.txt", std::string("c"));
    // The failing item sits in the middle, so the test can tell whether the successes close the
    // gap it leaves.
    auto group = std::make_shared<std::vector<AssetPtr>>(std::vector<AssetPtr>{
        std::make_shared<Asset>("a.txt", AssetType::Text), std::make_shared<Asset>("missing.txt", AssetType::Text),
        std::make_shared<Asset>("c.txt", AssetType::Text)});
    std::vector<float> progress;
    int loadedCalls = 0;
    manager().LoadGroup(
        group, [&](ResManager::AssetGroup) { ++loadedCalls; },
        [&](ResManager::AssetGroup, float p) { progress.push_back(p); });
    ASSERT_TRUE(StepUntil([&] { return loadedCalls > 0; }));
    // The extra frames would reveal a second call of the loaded callback.
    Step(5);
    EXPECT_EQ(loadedCalls, 1);
    ASSERT_EQ(progress.size(), 3u);
    // Every finished item moves the progress by a third, whether it loaded or failed, so the group
    // still reaches 1 with one file missing.
    EXPECT_NEAR(progress[0], 1.0f / 3, 1e-5);
    EXPECT_NEAR(progress[1], 2.0f / 3, 1e-5);
    EXPECT_FLOAT_EQ(progress[2], 1.0f);
    // The group's own vector is rewritten: loaded assets take the places from index 0 on, so c.txt
    // is no longer at index 2. Their order follows completion, so the texts are sorted before they
    // are compared.
    std::vector<std::string> texts{(*group)[0]->text, (*group)[1]->text};
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "c"}));

    // Neither progress nor completion is reported for an empty group, so a caller that waits for
    // the callback has to check for this case itself.
    manager().LoadGroup(std::make_shared<std::vector<AssetPtr>>(), [&](ResManager::AssetGroup) { ++loadedCalls; });
    Step(3);
    EXPECT_EQ(loadedCalls, 1) << "an empty group never answers";
}

TEST_F(ResManagerTest, DisposeAllKeepsCachedAssetsUnlessAsked) {
    WriteFile(streaming() / "keep.png", Png(2, 2));
    WriteFile(streaming() / "drop.png", Png(2, 2));
    // The last argument marks the asset as cached, which protects it from DisposeAll(false) but
    // not from DisposeAll(true).
    auto keep = std::make_shared<Asset>("keep.png", AssetType::Sprite, AssetPath::StreamingAssets, true);
    auto drop = std::make_shared<Asset>("drop.png", AssetType::Sprite);
    ASSERT_TRUE(LoadNow(keep)->ok);
    ASSERT_TRUE(LoadNow(drop)->ok);
    // The Ref watches the texture separately from drop, which the test still holds. It shows that
    // the texture itself was destroyed and not just the table entry.
    vanta::Ref<vanta::Texture2D> dropTexture(drop->texture.get());
    manager().DisposeAll(false);
    EXPECT_EQ(manager().GetAsset("keep.png", AssetPath::StreamingAssets), keep);
    EXPECT_TRUE(keep->texture);
    EXPECT_EQ(manager().GetAsset("drop.png", AssetPath::StreamingAssets), nullptr);
    EXPECT_FALSE(dropTexture);
    EXPECT_TRUE(log.Contains("ResManager>>>>> Dispose Asset:drop.png"));

    // A single-mode scene load disposes the same way.
    auto again = std::make_shared<Asset>("drop.png", AssetType::Sprite);
    ASSERT_TRUE(LoadNow(again)->ok);
    // The event is raised by hand with an empty scene, since the manager's reaction depends on the
    // load mode and no scene has to be loaded.
    engine().scenes().sceneLoaded.Raise(vanta::Scene(), vanta::LoadSceneMode::Single);
    EXPECT_EQ(manager().GetAsset("drop.png", AssetPath::StreamingAssets), nullptr);
    EXPECT_EQ(manager().GetAsset("keep.png", AssetPath::StreamingAssets), keep);

    manager().DisposeAll(true);
    EXPECT_TRUE(manager().loadedAssets().empty());
    EXPECT_FALSE(keep->texture);
}

TEST_F(ResManagerTest, DisposeByTextureSpriteAndKey) {
    WriteFile(streaming() / "t.png", Png(2, 2));
    // The ways to dispose are equal: each finds the same entry, whether it is given the asset, its
    // key or a raw pointer to its texture or sprite. The last row calls the asset alone, and the
    // manager's table must still lose the entry.
    const struct {
        const char* label;
        std::function<void(ResManager&, const AssetPtr&)> dispose;
    } cases[] = {
        {"by asset", [](ResManager& m, const AssetPtr& a) { m.DisposeAsset(a); }},
        {"by key", [](ResManager& m, const AssetPtr&) { m.DisposeAsset("t.png", AssetPath::StreamingAssets); }},
        {"by texture", [](ResManager& m, const AssetPtr& a) { m.DisposeAsset(a->texture.get()); }},
        {"by sprite", [](ResManager& m, const AssetPtr& a) { m.DisposeAsset(a->_sprite.get()); }},
        {"through the asset", [](ResManager&, const AssetPtr& a) { a->Dispose(); }},
    };
    // Every row loads the same key, so an entry left behind by one way of disposing would be
    // handed to the next row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto asset = std::make_shared<Asset>("t.png", AssetType::Sprite);
        ASSERT_TRUE(LoadNow(asset)->ok);
        c.dispose(manager(), asset);
        EXPECT_EQ(manager().GetAsset("t.png", AssetPath::StreamingAssets), nullptr);
    }
    // Forgetting without disposing leaves the objects working.
    auto asset = std::make_shared<Asset>("t.png", AssetType::Sprite);
    ASSERT_TRUE(LoadNow(asset)->ok);
    // The table entry goes but the texture stays alive, so from here on whoever holds the asset is
    // responsible for it.
    manager().RemoveAssetDontDispose("t.png", AssetPath::StreamingAssets);
    EXPECT_EQ(manager().GetAsset("t.png", AssetPath::StreamingAssets), nullptr);
    EXPECT_TRUE(asset->texture && asset->texture->IsAlive());
}

TEST_F(ResManagerTest, BuiltInStoreItemsOfEveryTypeDisposeAndLoadAgain) {
    WriteFile(resources() / "ui/icon.png", Png(8, 8));
    WriteFile(resources() / "ui/sheet.png", Png(16, 16));
    // The description beside the image cuts the 16 x 16 sheet into two 8 x 8 sprites. The url
    // "ui/sheet" names neither extension.
    WriteFile(resources() / "ui/sheet.sprites.json",
              std::string(R"({"sprites":[{"name":"a","x":0,"y":0,"width":8,"height":8},
                                         {"name":"b","x":8,"y":8,"width":8,"height":8}]})"));
    WriteFile(resources() / "texts/hello.txt", std::string("hello"));
    WriteFile(resources() / "sounds/beep.wav", vanta::test::EncodeSine(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 0.1));
    const struct {
        AssetType type;
        const char* url;
    } cases[] = {{AssetType::Sprite, "ui/icon"},   {AssetType::Texture2D, "ui/icon"},   {AssetType::Sprites, "ui/sheet"},
                 {AssetType::Text, "texts/hello"}, {AssetType::Bytes, "texts/hello"}, {AssetType::AudioClip, "sounds/beep"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + std::string(" type ") + std::to_string(static_cast<int>(c.type)));
        // The second round shows that disposing an item does not leave a dead object in the
        // built-in store for the next load to pick up, hence the IsAlive checks.
        for (int round = 0; round < 2; ++round) {
            auto asset = std::make_shared<Asset>(c.url, c.type, AssetPath::Resources);
            auto answer = LoadNow(asset);
            ASSERT_TRUE(answer->ok);
            switch (c.type) {
                case AssetType::Sprite: EXPECT_TRUE(asset->_sprite && asset->_sprite->IsAlive() && asset->texture); break;
                case AssetType::Texture2D: EXPECT_TRUE(asset->texture && asset->texture->IsAlive()); break;
                case AssetType::Sprites:
                    ASSERT_EQ(asset->sprites.size(), 2u);
                    EXPECT_TRUE(asset->sprites["a"]->IsAlive());
                    break;
                case AssetType::Text: EXPECT_EQ(asset->text, "hello"); break;
                case AssetType::Bytes: EXPECT_EQ(asset->bytes.size(), 5u); break;
                case AssetType::AudioClip: EXPECT_TRUE(asset->audioClip); break;
            }
            // Disposal is also what lets the next row work: ui/icon is loaded as a sprite and then
            // as a texture under one key, and a leftover entry would be returned with the wrong
            // type.
            manager().DisposeAsset(asset);
            EXPECT_EQ(manager().GetAsset(c.url, AssetPath::Resources), nullptr);
        }
    }
    auto missing = std::make_shared<Asset>("nothing/here", AssetType::Sprites, AssetPath::Resources);
    EXPECT_FALSE(LoadNow(missing)->ok);
}

TEST_F(ResManagerTest, BuiltInStoreItemsAnswerOnALaterFrame) {
    WriteFile(resources() / "ui/icon.png", Png(8, 8));
    WriteFile(resources() / "texts/hello.txt", std::string("hello"));
    WriteFile(resources() / "sounds/beep.wav", vanta::test::EncodeSine(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 0.1));
    const struct {
        AssetType type;
        const char* url;
    } cases[] = {{AssetType::Texture2D, "ui/icon"}, {AssetType::Text, "texts/hello"}, {AssetType::AudioClip, "sounds/beep"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto answer = Start(std::make_shared<Asset>(c.url, c.type, AssetPath::Resources));
        // Built-in items need no download, yet a first load must not answer inside the call. Code
        // that follows LoadAsset can finish its setup before the callback runs. An asset already
        // in the table is different and does answer at once.
        EXPECT_FALSE(answer->done) << "answered inside LoadAsset";
        ASSERT_TRUE(StepUntil([&] { return answer->done; }));
        EXPECT_TRUE(answer->ok);
    }
}

TEST_F(ResManagerTest, ReverseBytesReversesInPlace) {
    std::vector<std::uint8_t> bytes{1, 2, 3};
    auto& same = ResManager::ReverseBytes(bytes);
    // The returned reference is the argument itself, so the caller's bytes are changed and no copy
    // is made.
    EXPECT_EQ(&same, &bytes);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{3, 2, 1}));
    std::vector<std::uint8_t> none;
    EXPECT_TRUE(ResManager::ReverseBytes(none).empty());
}

}  // namespace

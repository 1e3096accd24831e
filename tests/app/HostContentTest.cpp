// The host on a content folder run as it is (--content), a copy of the demo with no packing and
// no content server, and with --watch the saves a developer makes while it runs: a changed module
// is what the next frames say, a broken save keeps the running version and names file:line, a
// changed atlas image is the texture the loaded atlas holds, a changed image of a bundle is what
// the material showing it draws, and the launch music saved again is the clip that plays.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/host/HostRunner.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/image/ImageCodec.h"
#include "engine/image/Texture2D.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneObject.h"
#include "runtime/audio/AudioManager.h"
#include "runtime/resources/ResManager.h"
#include "tests/engine/bundle/BundleTestFiles.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vanta::test::ReadFile;
using vanta::test::WriteFile;

const std::string kMainPageLoaded = "Demo: scene loaded: MainPage";
const std::string kAtlasLoaded = "Demo: sprite atlas loaded: mainappraw/ui/demo_atlas.xml";

// An editor's save through a temporary file renamed over the old one.
void SaveByRename(const fs::path& file, const std::string& text) {
    const fs::path temporary = file.parent_path() / (".#" + file.filename().string());
    WriteFile(temporary, text);
    fs::rename(temporary, file);
}

// An editor's save in place: truncate, then write.
void SaveInPlace(const fs::path& file, const std::string& text) { WriteFile(file, text); }

std::string Png(int width, vanta::Color32 colour) {
    std::vector<vanta::Color32> pixels(static_cast<std::size_t>(width) * 4, colour);
    auto png = vanta::EncodePng(width, 4, pixels);
    return std::string(png.begin(), png.end());
}

std::string PulseModule(const std::string& word) { return "return { word = \"" + word + "\" }\n"; }

class HostContentTest : public ::testing::Test {
protected:
    HostContentTest() : savedApp_(vanta::App()) {
        subscription_ = vanta::Log::Subscribe([this](const vanta::LogLine& line) {
            lines.push_back(line.text);
            if (onLine) onLine(line.text);
        });
        fs::copy(fs::path(VANTA_SOURCE_DIR) / "content/demo", source, fs::copy_options::recursive);
        // App data without a packaged snapshot: whatever the run shows, the folder gave it.
        fs::copy(VANTA_TEST_APP_DATA, data, fs::copy_options::recursive);
        fs::remove_all(data / "StreamingAssets");
        fs::create_directory(data / "StreamingAssets");
        // The main page's sticker material shows an image of its bundle.
        WriteFile(source / "mainpage/sticker.png", Png(4, {250, 250, 0, 255}));
        WriteFile(source / "mainpage/Sticker.material.json",
                  R"({"shader": "Unlit/Transparent", "textures": {"_MainTex": {"texture": "sticker"}}})");
        // A module the main page asks for every tenth frame, and says what it holds.
        WriteFile(source / "lua/Misc/Pulse.lua", PulseModule("first"));
        std::string main = ReadFile(mainScript);
        main += R"(
Say("jit compiles: " .. tostring(jit.status()))
local pulses = 0
UpdateBeat:Add(function()
    pulses = pulses + 1
    if pulses % 10 == 0 then Say("pulse " .. require("Misc/Pulse").word) end
end)
)";
        WriteFile(mainScript, main);
    }
    ~HostContentTest() override {
        vanta::Log::Unsubscribe(subscription_);
        vanta::App() = savedApp_;
    }

    vanta::host::HostOptions Options(bool watch) const {
        vanta::host::HostOptions options;
        options.dataPath = data;
        options.persistentDataPath = folder / "persistent";
        options.temporaryCachePath = folder / "cache";
        options.contentFolder = source;
        options.watch = watch;
        options.seconds = 60;  // the real clock: saves are judged against it
        options.quiet = std::getenv("VANTA_TEST_QUIET") != nullptr;
        return options;
    }

    std::size_t IndexOf(const std::string& fragment, std::size_t from = 0) const {
        for (std::size_t i = from; i < lines.size(); ++i) {
            if (lines[i].find(fragment) != std::string::npos) return i;
        }
        return lines.size();
    }
    bool Said(const std::string& fragment) const { return IndexOf(fragment) < lines.size(); }

    vanta::test::TempFolder folder;
    fs::path source = folder / "mycontent";
    fs::path data = folder / "data";
    fs::path mainScript = source / "lua/Comm/Main.lua";
    fs::path pulse = source / "lua/Misc/Pulse.lua";
    std::vector<std::string> lines;
    std::function<void(const std::string&)> onLine;

private:
    vanta::Application savedApp_;
    vanta::Log::SubscriptionId subscription_ = 0;
};

TEST_F(HostContentTest, AContentFolderRunsAsItIsWithoutAServer) {
    onLine = [this](const std::string& line) {
        if (line.find("pulse first") != std::string::npos && Said(kAtlasLoaded)) vanta::Engine::Current().RequestQuit();
    };
    ASSERT_EQ(vanta::host::RunHost(Options(false)), 0);
    EXPECT_TRUE(Said("running the content folder " + source.string() + " as it is: no server probe, no update"));
    EXPECT_LT(IndexOf("Demo: Main() started in scene MainApp_LaunchPage"), IndexOf(kMainPageLoaded));
    EXPECT_LT(IndexOf(kMainPageLoaded), lines.size());
    // The launch waits for no network and no update: no count-down, no server probe.
    EXPECT_FALSE(Said("CountDown:"));
    EXPECT_FALSE(Said("AddNetworkCheckCallBack"));
    EXPECT_TRUE(Said("home_loading_finish editor test"));
    // Bundles came from their source folders and the raw files from raw/, with nothing installed.
    EXPECT_TRUE(Said("Demo: bundle loaded with its dependency: mainapp/mainpage.vanta3d"));
    EXPECT_TRUE(Said(kAtlasLoaded));
    EXPECT_FALSE(fs::exists(folder / "persistent/mainapp"));
    EXPECT_TRUE(Said("Demo: jit compiles: false")) << "a developer run has the Lua watchdog, which stops the trace compiler";
}

TEST_F(HostContentTest, AWatchdogOfZeroLetsLuaJitCompile) {
    onLine = [](const std::string& line) {
        if (line.find("jit compiles:") != std::string::npos) vanta::Engine::Current().RequestQuit();
    };
    auto options = Options(false);
    options.luaWatchdogSeconds = 0;
    ASSERT_EQ(vanta::host::RunHost(options), 0);
    EXPECT_TRUE(Said("Demo: jit compiles: true"));
}

// The watchdog turns LuaJIT's trace compiler off, so only the runs of a developer have it unless
// --lua-watchdog says otherwise.
TEST(HostOptionsTest, TheWatchdogIsOnByDefaultOnlyForDeveloperRuns) {
    using vanta::host::HostOptions;
    struct Case {
        const char* label;
        std::function<void(HostOptions&)> set;
        double seconds;
    };
    const std::vector<Case> cases = {
        {"plain run", [](HostOptions&) {}, 0},
        {"--content", [](HostOptions& o) { o.contentFolder = "mycontent"; }, HostOptions::kDeveloperWatchdogSeconds},
        {"--content --watch", [](HostOptions& o) { o.contentFolder = "mycontent"; o.watch = true; }, HostOptions::kDeveloperWatchdogSeconds},
        {"--strict", [](HostOptions& o) { o.strict = true; }, HostOptions::kDeveloperWatchdogSeconds},
        {"--lua-watchdog 2", [](HostOptions& o) { o.luaWatchdogSeconds = 2; }, 2},
        {"--strict --lua-watchdog 0", [](HostOptions& o) { o.strict = true; o.luaWatchdogSeconds = 0; }, 0},
    };
    for (const auto& c : cases) {
        HostOptions options;
        c.set(options);
        EXPECT_EQ(options.EffectiveWatchdogSeconds(), c.seconds) << c.label;
    }
}

TEST_F(HostContentTest, SetupMistakesAreRefusedWithTheReason) {
    auto watchAlone = Options(true);
    watchAlone.contentFolder.clear();
    EXPECT_EQ(vanta::host::RunHost(watchAlone), vanta::host::kExitSetupFailed);
    EXPECT_TRUE(Said("--watch needs --content DIR"));

    auto noPackage = Options(false);
    noPackage.contentFolder = source / "lua";  // a folder, but no content package
    EXPECT_EQ(vanta::host::RunHost(noPackage), vanta::host::kExitSetupFailed);
    EXPECT_TRUE(Said("--content: cannot read " + (source / "lua/bundles.json").string()));
}

// One run through a developer's saves, each waited for on the log: a renamed-over module, a broken
// save in place, then a new atlas image.
TEST_F(HostContentTest, SavesReachTheRunningHost) {
    enum class Step { Running, SavedModule, SavedBroken, SavedImage, SavedBundleImage, SavedMusic, Done } step = Step::Running;
    const vanta::AudioClip* musicBefore = nullptr;
    Clock::time_point savedAt;
    std::optional<Clock::duration> reloadTook;
    std::size_t brokenSaveAt = 0;
    const fs::path image = source / "raw/ui/demo_atlas.png";
    const std::string originalBytes = ReadFile(image);
    auto original = vanta::DecodeImage(std::vector<std::uint8_t>(originalBytes.begin(), originalBytes.end()));
    ASSERT_TRUE(original.image);
    const int newWidth = original.image->width * 2;
    bool atlasUp = false;

    onLine = [&](const std::string& line) {
        if (line.find(kAtlasLoaded) != std::string::npos) atlasUp = true;
        switch (step) {
            case Step::Running:
                if (atlasUp && line.find("pulse first") != std::string::npos) {
                    SaveByRename(pulse, PulseModule("second"));
                    savedAt = Clock::now();
                    step = Step::SavedModule;
                }
                break;
            case Step::SavedModule:
                if (line.find("pulse second") != std::string::npos) {
                    reloadTook = Clock::now() - savedAt;
                    SaveInPlace(pulse, "return { word = \"third\"\n");  // the closing brace is missing
                    brokenSaveAt = lines.size();
                    step = Step::SavedBroken;
                }
                break;
            case Step::SavedBroken:
                if (line.find("Pulse.lua:") != std::string::npos) {
                    // Twice as wide, so the atlas's rectangles still fit and the size tells it apart.
                    std::vector<vanta::Color32> pixels(static_cast<std::size_t>(newWidth) * original.image->height,
                                                       vanta::Color32{10, 200, 30, 255});
                    auto png = vanta::EncodePng(newWidth, original.image->height, pixels);
                    SaveByRename(image, std::string(png.begin(), png.end()));
                    step = Step::SavedImage;
                }
                break;
            case Step::SavedImage:
                if (line.find("reloaded mainappraw/ui/demo_atlas.png") != std::string::npos) {
                    SaveByRename(source / "mainpage/sticker.png", Png(8, {0, 40, 250, 255}));
                    step = Step::SavedBundleImage;
                }
                break;
            case Step::SavedBundleImage:
                if (line.find("mainapp/mainpage.vanta3d is built with it") != std::string::npos) {
                    auto* sticker = vanta::SceneObject::Find("Sticker");
                    auto* renderer = sticker ? sticker->GetComponent<vanta::MeshRenderer>() : nullptr;
                    auto material = renderer ? renderer->sharedMaterial() : nullptr;
                    auto texture = material ? std::dynamic_pointer_cast<vanta::Texture2D>(material->mainTexture()) : nullptr;
                    EXPECT_TRUE(texture && texture->width() == 8) << "the sticker draws the saved image";
                    auto* music = D3GM_Utils::AudioManager::Instance().BgmAudioSource();
                    ASSERT_TRUE(music && music->clip());
                    musicBefore = music->clip().get();
                    const fs::path song = source / "commonbgm/French Guitar Jazz V2 Verse Loop.wav";
                    SaveByRename(song, ReadFile(song));
                    step = Step::SavedMusic;
                }
                break;
            case Step::SavedMusic:
                if (line.find("commonbgm.vanta3d is built with it") != std::string::npos) {
                    auto* music = D3GM_Utils::AudioManager::Instance().BgmAudioSource();
                    EXPECT_NE(line.find("the background music reloaded in place"), std::string::npos) << line;
                    EXPECT_TRUE(music && music->clip() && music->clip().get() != musicBefore) << "the new clip plays";
                    EXPECT_TRUE(music && music->isPlaying());
                    step = Step::Done;
                    vanta::Engine::Current().RequestQuit();
                }
                break;
            case Step::Done: break;
        }
        // The atlas item is looked at while the manager still lives.
        if (step == Step::SavedBundleImage && line.find("reloaded mainappraw/ui/demo_atlas.png") != std::string::npos) {
            auto atlas = D3GM_Utils::ResManager::Instance().GetAsset("mainappraw/ui/demo_atlas.xml",
                                                                     D3GM_Utils::ResManager::AssetPath::PersistentData);
            ASSERT_TRUE(atlas && atlas->texture);
            EXPECT_EQ(atlas->texture->width(), newWidth);
            ASSERT_TRUE(atlas->sprites.count("icons_red"));
            EXPECT_EQ(atlas->sprites["icons_red"]->texture(), atlas->texture) << "the sprites show the new image";
        }
    };
    ASSERT_EQ(vanta::host::RunHost(Options(true)), 0);
    ASSERT_EQ(step, Step::Done) << "the run ended before every save was seen";

    ASSERT_TRUE(reloadTook);
    EXPECT_LT(*reloadTook, std::chrono::seconds(1)) << "a save reaches the running host within a second";
    const std::size_t reloaded = IndexOf("Lua reload: Misc/Pulse");
    EXPECT_LT(reloaded, IndexOf("pulse second"));
    EXPECT_LT(reloaded, IndexOf("Demo: scripts reloaded")) << "OnReload() runs after the reload";
    EXPECT_LT(IndexOf("Demo: scripts reloaded"), IndexOf("pulse second"));

    // The broken save names its file and line, and the running version goes on.
    const std::size_t broken = IndexOf(pulse.string() + ":2:", brokenSaveAt);
    ASSERT_LT(broken, lines.size());
    EXPECT_NE(lines[broken].find("the running version stays"), std::string::npos) << lines[broken];
    EXPECT_LT(IndexOf("pulse second", broken), lines.size());
    EXPECT_EQ(IndexOf("pulse third"), lines.size());
    EXPECT_EQ(IndexOf("Lua reload: Misc/Pulse", reloaded + 1), lines.size()) << "the broken save is not reloaded";

    // The sticker on the main page shows the new image at once.
    EXPECT_LT(IndexOf("mainpage.vanta3d is built with it the next time it loads (1 material texture reloaded in place)"),
              lines.size());
}

}  // namespace

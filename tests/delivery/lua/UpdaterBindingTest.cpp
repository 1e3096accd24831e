/*
 * Drives the update downloader through Lua chunks and reads the effects back in C++, so both sides
 * of the binding are checked against one shared singleton. The fixture points the application's
 * data path at a temporary folder before it registers the engine and delivery bindings, and puts
 * the old path back at the end. An installed app is laid out as plain files in that folder.
 */
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "delivery/lua/DeliveryBindings.h"
#include "delivery/updater/AppUpdateAndDownloader.h"
#include "engine/core/Application.h"
#include "script/EngineBindings.h"
#include "script/LuaCall.h"
#include "tests/support/EngineHarness.h"

namespace {

class UpdaterBindingTest : public vanta::test::EngineHarness {
protected:
    UpdaterBindingTest() {
        saved_ = vanta::App().persistentDataPath;
        // Its own folder: runs side by side must not share one.
        std::string pattern = (std::filesystem::temp_directory_path() / "vanta-updater-binding-XXXXXX").string();
        // mkdtemp overwrites the X's inside pattern, so pattern holds the real folder name once
        // the call returns; on failure root_ stays empty and the check below reports it.
        root_ = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
        EXPECT_FALSE(root_.empty()) << "no temporary folder";
        vanta::App().persistentDataPath = root_;
        vanta::script::OpenEngineBindings(state_);
        delivery::RegisterDeliveryBindings(state_);
    }
    ~UpdaterBindingTest() override {
        vanta::App().persistentDataPath = saved_;
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    void Run(const std::string& code) {
        auto result = vanta::script::DoString(state_, code);
        // A failed assertion returns from Run alone, so the calling test still goes on to its next
        // line.
        ASSERT_TRUE(result.ok) << result.error;
    }

    vanta::script::LuaState state_;
    std::filesystem::path root_;
    std::filesystem::path saved_;
};

TEST_F(UpdaterBindingTest, LuaSetsCallbacksAndAsksForInstalledApps) {
    Run(R"(
        assert(AppUpdateAndDownloader.IsAppIsInstalled('nothing') == false)
        local updater = AppUpdateAndDownloader.Instance
        assert(AppUpdateAndDownloader.IsInited)
        updater.OnComplete = function(name) completed = name end
        updater.hasUpdate = true
        updater.allowMultiThreadDownload = true)");
    auto& updater = AppUpdateAndDownloader::Instance();
    EXPECT_TRUE(updater.hasUpdate);
    // The Lua function writes a global, which a later chunk in the same state can read.
    updater.OnComplete("game1");
    auto result = vanta::script::DoString(state_, "return completed");
    EXPECT_EQ(result[0].AsString(), "game1");
}


TEST_F(UpdaterBindingTest, IsInitedIsCalledAndInstalledAppsAreAskedOnTheClassOrTheInstance) {
    std::filesystem::create_directories(root_ / "game2");
    // The listed file game2/a is never created, yet the app must count as installed.
    std::ofstream(root_ / "game2.txt") << "game2/a|0123\n";
    Run(R"(
        assert(AppUpdateAndDownloader.IsInited() == false)
        local updater = AppUpdateAndDownloader.Instance
        assert(AppUpdateAndDownloader.IsInited() == true)
        assert(updater:IsAppIsInstalled('game2') == true)
        assert(AppUpdateAndDownloader.IsAppIsInstalled('game2') == true)
        updater:DeleteApp('game2')
        assert(updater:IsAppIsInstalled('game2') == false))");
    EXPECT_FALSE(std::filesystem::exists(root_ / "game2"));
}

}  // namespace

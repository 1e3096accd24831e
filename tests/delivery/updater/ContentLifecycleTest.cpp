/*
 * Follows one data folder through a whole content life: installing the packaged snapshot, updating
 * it from the server, adding sub-apps in the foreground and background, and deleting one. The
 * updater and background callbacks append strings to a shared event list, and the test steps until
 * the expected string appears before starting the next stage. At the end the folder must hold an
 * exact set of files.
 */
#include <gtest/gtest.h>

#include <set>

#include "delivery/background/AppBackgroundDownload.h"
#include "delivery/updater/AppUpdateAndDownloader.h"
#include "config/AppConst.h"
#include "tests/delivery/support/DeliveryFixture.h"

namespace delivery::test {
namespace {

using LuaFramework::AppConst;
namespace fs = std::filesystem;

class ContentLifecycleTest : public DeliveryFixture {
protected:
    // Searches the whole event history for an exact match, so an event left from an earlier stage
    // would end the wait at once.
    bool RunUntilEvent(const std::string& event) {
        return RunUntil([&] { return std::find(events.begin(), events.end(), event) != events.end(); });
    }
    // Every file the data folder holds, relative, with forward slashes.
    std::set<std::string> DataFiles() {
        // Only regular files are collected, so an empty folder left behind by a removal goes
        // unnoticed.
        std::set<std::string> files;
        for (auto& entry : fs::recursive_directory_iterator(Writable())) {
            if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), Writable()).generic_string());
        }
        return files;
    }
    std::vector<std::string> events;
};

TEST_F(ContentLifecycleTest, SnapshotUpdateInstallsAndRemovalLeaveExactlyWhatTheListsSay) {
    // The same number 20 is used to publish the main app, the archives and the lists, and is
    // passed for both background sub-apps.
    AppConst::config.wrapVersion = 20;
    AppConst::config.resVersion = 1;
    auto& updater = AppUpdateAndDownloader::Instance();
    updater.OnComplete = [this](const std::string& app) { events.push_back("complete " + app); };
    updater.OnFail = [this](const std::string& app) { events.push_back("fail " + app); };
    updater.OnNoUpdate = [this] { events.push_back("no update"); };
    auto& background = AppBackgroundDownload::Instance();
    background.OnBGDComplete = [this](const std::string& app) { events.push_back("bgd " + app); };
    background.OnBGDFail = [this](const std::string& app) { events.push_back("bgd fail " + app); };

    // The packaged snapshot.
    Files snapshot{{"mainapp/a.vanta3d", "a1"}, {"mainapp/b.vanta3d", "b1"}, {"lua/lua_comm.vanta3d", "l1"}};
    WriteText(Streaming("mainapp.txt"), ListOf(snapshot));
    auto zip = ZipOf(snapshot);
    WriteText(Streaming("mainapp.zip"), std::string(zip.begin(), zip.end()));
    updater.InitGame();
    ASSERT_TRUE(RunUntilEvent("complete mainapp"));

    // The server has a newer mainapp: one changed file, one new.
    Files current{{"mainapp/a.vanta3d", "a2"}, {"mainapp/b.vanta3d", "b1"}, {"lua/lua_comm.vanta3d", "l1"},
                  {"mainapp/c.vanta3d", "c1"}};
    Publish("mainapp", 20, current);
    // InitGame has already recorded "complete mainapp"; without clearing, the next wait would
    // return before the update had run.
    events.clear();
    updater.UpdateGame("mainapp", 0);
    ASSERT_TRUE(RunUntilEvent("complete mainapp"));

    // Sub-apps: one in the foreground, two in the background.
    auto publishSubApp = [&](const std::string& app) {
        Files files{{app + "/main.lua", "main of " + app}};
        PublishArchive(20, app + ".zip", files);
        // The list is written under the same version root and describes the same files as the
        // archive.
        server.WriteFile(RootPath(20) + app + ".txt", ListOf(files));
    };
    for (auto* app : {"level_1", "level_2", "level_3"}) publishSubApp(app);
    updater.DownloadSonApp("level_1", 0);
    ASSERT_TRUE(RunUntilEvent("complete level_1"));
    updater.BGDDownloadSonApp({"level_2", "level_3"}, {"20", "20"}, 2, "", "");
    ASSERT_TRUE(RunUntilEvent("bgd level_3"));
    AppUpdateAndDownloader::DeleteApp("level_2");
    Step(5);

    // The folder stamps the per-file update records beside the main list are the host's too.
    std::set<std::string> expected{"mainapp.txt", "mainapp.stamps.txt", "level_1.txt", "level_3.txt", "settings.json"};
    // The set comes to 11 paths: 5 named above, 4 from the updated main app and 2 sub-app scripts.
    // Comparing whole sets catches leftovers, such as a level_2 file, as well as missing files.
    for (auto& [path, contents] : current) expected.insert(path);
    expected.insert("level_1/main.lua");
    expected.insert("level_3/main.lua");
    EXPECT_EQ(DataFiles(), expected);
    // Paths alone can't show that the update took effect: a.vanta3d existed before it, and only
    // its contents changed from "a1" to "a2".
    for (auto& [path, contents] : current) EXPECT_EQ(ReadText(Writable(path)), contents) << path;
    EXPECT_EQ(ReadText(Writable("mainapp.txt")), ListOf(current));
    EXPECT_TRUE(AppUpdateAndDownloader::IsAppIsInstalled("level_1"));
    EXPECT_FALSE(AppUpdateAndDownloader::IsAppIsInstalled("level_2"));
    EXPECT_TRUE(AppUpdateAndDownloader::IsAppIsInstalled("level_3"));
}

}  // namespace
}  // namespace delivery::test

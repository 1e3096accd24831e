#include <gtest/gtest.h>

#include "delivery/updater/AppUpdateAndDownloader.h"
#include "engine/core/Application.h"
#include "runtime/Util.h"
#include "config/AppConst.h"
#include "tests/delivery/support/DeliveryFixture.h"

namespace delivery::test {
namespace {

using LuaFramework::AppConst;
namespace fs = std::filesystem;

struct Outcome {
    std::vector<std::string> events;
    std::vector<float> progress;
    bool done() const { return !events.empty(); }
};

class UpdateGameTest : public DeliveryFixture {
protected:
    UpdateGameTest() : updater(AppUpdateAndDownloader::Instance()) {
        AppConst::config.wrapVersion = 12;
        updater.OnComplete = [this](const std::string& app) { outcome.events.push_back("complete " + app); };
        updater.OnFail = [this](const std::string& app) { outcome.events.push_back("fail " + app); };
        updater.OnNoUpdate = [this] { outcome.events.push_back("no update"); };
        updater.OnProgress = [this](float p) { outcome.progress.push_back(p); };
    }
    // Installs the files and their list as if an earlier update had done it.
    void Install(const std::string& app, const Files& files) {
        for (auto& [path, contents] : files) WriteText(Writable(path), contents);
        WriteText(Writable(app + ".txt"), ListOf(files));
    }
    bool Run() { return RunUntil([this] { return outcome.done(); }); }
    std::size_t FileRequests(int version, const Files& files) {
        std::size_t count = 0;
        for (auto& [path, contents] : files) count += server.RequestCount("/" + RootPath(version) + path);
        return count;
    }

    AppUpdateAndDownloader& updater;
    Outcome outcome;
};

const Files kThree{{"mainapp/a.vanta3d", "alpha"}, {"mainapp/b.vanta3d", "beta"}, {"lua/lua_comm.vanta3d", "gamma"}};

TEST_F(UpdateGameTest, IdenticalListsEndInNoUpdateWithoutATransfer) {
    Publish("mainapp", 12, kThree);
    Install("mainapp", kThree);
    auto before = fs::last_write_time(Writable("mainapp.txt"));
    updater.UpdateGame("mainapp", 0);
    ASSERT_TRUE(Run());
    EXPECT_EQ(outcome.events, std::vector<std::string>{"no update"});
    EXPECT_EQ(FileRequests(12, kThree), 0u);
    EXPECT_EQ(fs::last_write_time(Writable("mainapp.txt")), before);
    EXPECT_FALSE(updater.hasUpdate);
}

TEST_F(UpdateGameTest, ChangedAndDeletedFilesAreFetchedAndTheListIsReplaced) {
    Files published = kThree;
    published["mainapp/a.vanta3d"] = "alpha v2";
    Publish("mainapp", 12, published);
    Install("mainapp", kThree);
    fs::remove(Writable("lua/lua_comm.vanta3d"));  // same MD5 in both lists, gone from disk

    updater.UpdateGame("mainapp", -1);
    ASSERT_TRUE(Run());
    EXPECT_EQ(outcome.events, std::vector<std::string>{"complete mainapp"});
    EXPECT_TRUE(updater.hasUpdate);
    EXPECT_EQ(ReadText(Writable("mainapp/a.vanta3d")), "alpha v2");
    EXPECT_EQ(ReadText(Writable("lua/lua_comm.vanta3d")), "gamma");
    EXPECT_EQ(ReadText(Writable("mainapp.txt")), ListOf(published)) << "the installed list equals the server's";
    EXPECT_FALSE(fs::exists(Writable("mainapp/a.vanta3d_")));
    EXPECT_EQ(outcome.progress, (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(AnalyticsEvents(), (std::vector<std::string>{"update_start", "update_completed"}));
    EXPECT_EQ(server.RequestCount("/" + RootPath(12) + "mainapp/b.vanta3d"), 0u) << "unchanged files stay";
    bool digestAsCacheBreaker = false;
    for (auto& request : server.Requests()) {
        if (request.path == "/" + RootPath(12) + "mainapp/a.vanta3d") {
            digestAsCacheBreaker = request.query == "ran=" + LuaFramework::Util::md5("alpha v2");
        }
    }
    EXPECT_TRUE(digestAsCacheBreaker);
}

TEST_F(UpdateGameTest, ThreeChangedFilesReportThirdsAndTheLastListedGoesFirst) {
    Publish("mainapp", 12, kThree);
    updater.UpdateGame("mainapp", 12);
    ASSERT_TRUE(Run());
    ASSERT_EQ(outcome.progress.size(), 3u);
    EXPECT_NEAR(outcome.progress[0], 1.0f / 3, 1e-6);
    EXPECT_NEAR(outcome.progress[1], 2.0f / 3, 1e-6);
    EXPECT_FLOAT_EQ(outcome.progress[2], 1.0f);
    // The order in which the client started the transfers (the server may log them in any order).
    std::vector<std::string> started;
    for (auto& line : log.lines()) {
        if (line.text.rfind("DownloadSingleFiles>> start load:", 0) == 0) started.push_back(line.text);
    }
    ASSERT_EQ(started.size(), 3u);
    EXPECT_NE(started.front().find("mainapp/b.vanta3d_"), std::string::npos)
        << "the list is sorted; its last entry is requested first";
}

TEST_F(UpdateGameTest, CrlfListGivesTheSameDigestsAsLf) {
    server.WriteFile(RootPath(12) + "mainapp.txt", ListOf(kThree, "\r\n"));
    PublishArchive(12, "mainapp.zip", kThree);
    Install("mainapp", kThree);
    updater.UpdateGame("mainapp", 12);
    ASSERT_TRUE(Run());
    EXPECT_EQ(outcome.events, std::vector<std::string>{"no update"});
}

TEST_F(UpdateGameTest, UpdateModeOffCompletesNextFrameWithoutARequest) {
    AppConst::UpdateMode = false;
    updater.UpdateGame("mainapp", 12);
    EXPECT_TRUE(outcome.events.empty());
    Step();
    EXPECT_EQ(outcome.events, std::vector<std::string>{"complete mainapp"});
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(UpdateGameTest, ManyChangedFilesOfMainappGoFileByFileButASubAppGoesAsAPackage) {
    struct Case {
        std::string app;
        int changed;
        bool wholePackage;
    };
    for (const Case& c : {Case{"mainapp", 200, false}, Case{"level_7", 31, true}, Case{"level_8", 30, false}}) {
        SCOPED_TRACE(c.app);
        Files files;
        for (int i = 0; i < c.changed; ++i) files[c.app + "/f" + std::to_string(i) + ".bytes"] = "content " + std::to_string(i);
        Publish(c.app, 12, files);
        outcome = {};
        server.ClearLog();
        updater.UpdateGame(c.app, 12);
        ASSERT_TRUE(Run());
        EXPECT_EQ(outcome.events.back(), "complete " + c.app);
        EXPECT_EQ(server.RequestCount("/" + RootPath(12) + c.app + ".zip") > 0, c.wholePackage);
        EXPECT_EQ(FileRequests(12, files), c.wholePackage ? 0u : files.size());
        EXPECT_EQ(ReadText(Writable(c.app + ".txt")), ListOf(files));
        for (auto& [path, contents] : files) EXPECT_EQ(ReadText(Writable(path)), contents) << path;
    }
}

TEST_F(UpdateGameTest, AFileWhoseBytesDoNotMatchItsDigestIsNeverInstalled) {
    Publish("mainapp", 12, kThree);
    server.WriteFile(RootPath(12) + "mainapp/a.vanta3d", "tampered");
    Install("mainapp", {});
    updater.UpdateGame("mainapp", 12);
    ASSERT_TRUE(Run());
    Step(5);
    EXPECT_EQ(outcome.events, (std::vector<std::string>{"fail mainapp", "complete mainapp"}));
    EXPECT_FALSE(fs::exists(Writable("mainapp/a.vanta3d")));
    EXPECT_FALSE(fs::exists(Writable("mainapp/b.vanta3d"))) << "nothing is swapped in when the group fails";
    EXPECT_EQ(ReadText(Writable("mainapp.txt")), "") << "the installed list is not rewritten";
}

TEST_F(UpdateGameTest, ACutOffFileFailsTheUpdateOnce) {
    Publish("mainapp", 12, kThree);
    vanta::test::ServerFault cut;
    cut.cutAfterBytes = 2;
    server.SetFault("/" + RootPath(12) + "mainapp/b.vanta3d", cut);
    updater.UpdateGame("mainapp", 12);
    ASSERT_TRUE(Run());
    Step(30);
    EXPECT_EQ(outcome.events, (std::vector<std::string>{"fail mainapp", "complete mainapp"}));
    EXPECT_FALSE(fs::exists(Writable("mainapp.txt")));
    EXPECT_FALSE(fs::exists(Writable("mainapp/b.vanta3d")));
}

TEST_F(UpdateGameTest, AListFailureCallsFailThenCompleteAndAClearedCompleteStaysSilent) {
    PublishArchive(12, "mainapp.zip", kThree);  // the probe answers, the list does not exist
    updater.OnFail = [this](const std::string& app) {
        outcome.events.push_back("fail " + app);
        updater.OnComplete = nullptr;
    };
    updater.UpdateGame("mainapp", 12);
    ASSERT_TRUE(Run());
    Step(3);
    EXPECT_EQ(outcome.events, std::vector<std::string>{"fail mainapp"});
    EXPECT_TRUE(log.Contains(vanta::LogType::Error, "AppUpdateAndDownload>> 更新失败:"));
}

TEST_F(UpdateGameTest, AListEntryOutsideTheDataFolderFailsTheUpdate) {
    PublishArchive(12, "mainapp.zip", kThree);
    server.WriteFile(RootPath(12) + "mainapp.txt", "../escape.txt|" + LuaFramework::Util::md5("x") + "\n");
    updater.UpdateGame("mainapp", 12);
    ASSERT_TRUE(Run());
    EXPECT_EQ(outcome.events.front(), "fail mainapp");
    EXPECT_FALSE(fs::exists(Writable("../escape.txt")));
    EXPECT_FALSE(fs::exists(Writable("../escape.txt_")));
}

TEST_F(UpdateGameTest, AServerThatDiesMidGroupFailsWithoutInstallingAnything) {
    Files many;
    for (int i = 0; i < 40; ++i) many["mainapp/f" + std::to_string(i)] = std::string(1000, static_cast<char>('a' + i % 26));
    Publish("mainapp", 12, many);
    for (auto& [path, contents] : many) {
        vanta::test::ServerFault slow;
        slow.delaySeconds = 0.05;
        server.SetFault("/" + RootPath(12) + path, slow);
    }
    updater.UpdateGame("mainapp", 12);
    ASSERT_TRUE(RunUntil([this] { return !outcome.progress.empty(); }));
    server.Stop();
    ASSERT_TRUE(Run());
    EXPECT_EQ(outcome.events.front(), "fail mainapp");
    EXPECT_FALSE(fs::exists(Writable("mainapp.txt")));
    for (auto& [path, contents] : many) EXPECT_FALSE(fs::exists(Writable(path))) << path;
}

TEST_F(UpdateGameTest, ACrashBetweenSwapInAndListWriteIsRepairedByTheNextUpdate) {
    Files v2 = kThree;
    v2["mainapp/a.vanta3d"] = "alpha v2";
    Publish("mainapp", 12, v2);
    Install("mainapp", kThree);
    // The crash: the new file was moved into place, the list still names the old digest.
    WriteText(Writable("mainapp/a.vanta3d"), "alpha v2");
    updater.UpdateGame("mainapp", 12);
    ASSERT_TRUE(Run());
    EXPECT_EQ(outcome.events, std::vector<std::string>{"complete mainapp"});
    EXPECT_EQ(ReadText(Writable("mainapp.txt")), ListOf(v2));
    outcome = {};
    updater.UpdateGame("mainapp", 12);
    ASSERT_TRUE(Run());
    EXPECT_EQ(outcome.events, std::vector<std::string>{"no update"});
}

}  // namespace
}  // namespace delivery::test

#include <gtest/gtest.h>

#include "delivery/background/AppBackgroundDownload.h"
#include "delivery/updater/AppUpdateAndDownloader.h"
#include "engine/io/ZipWriter.h"
#include "config/AppConst.h"
#include "tests/delivery/support/DeliveryFixture.h"

namespace delivery::test {
namespace {

using LuaFramework::AppConst;
namespace fs = std::filesystem;

class SubAppTest : public DeliveryFixture {
protected:
    SubAppTest() : updater(AppUpdateAndDownloader::Instance()), background(AppBackgroundDownload::Instance()) {
        AppConst::config.wrapVersion = 12;
        updater.OnComplete = [this](const std::string& app) { events.push_back("complete " + app); };
        updater.OnFail = [this](const std::string& app) { events.push_back("fail " + app); };
        updater.OnProgress = [this](float p) { progress.push_back(p); };
        background.OnBGDComplete = [this](const std::string& app) { events.push_back("bgd complete " + app); };
        background.OnBGDFail = [this](const std::string& app) { events.push_back("bgd fail " + app); };
        background.OnBGDProgress = [this](float p) { bgdProgress.push_back(p); };
    }
    // A sub-app on the server: its package (sub-app folder), optional raw package, list and probes.
    void PublishSubApp(const std::string& app, int version, bool withRaw = true) {
        Files content{{app + "/main.lua", "print('" + app + "')"}, {app + "/data.bytes", "bytes of " + app}};
        Files raw{{app + "raw/readme.txt", "raw " + app}};
        std::string root = RootPath(version);
        PublishArchive(version, app + ".zip", content);
        if (withRaw) PublishArchive(version, app + "raw.zip", raw);
        PublishArchive(version, app + "lua.zip", {{"lua/" + app + ".vanta3d", "lua of " + app}});
        Files all = content;
        if (withRaw) all.insert(raw.begin(), raw.end());
        server.WriteFile(root + app + ".txt", ListOf(all));
    }
    bool RunUntilEvent(const std::string& event, int frames = 5000) {
        return RunUntil([&] { return std::find(events.begin(), events.end(), event) != events.end(); }, frames);
    }

    AppUpdateAndDownloader& updater;
    AppBackgroundDownload& background;
    std::vector<std::string> events;
    std::vector<float> progress;
    std::vector<float> bgdProgress;
};

TEST_F(SubAppTest, ForegroundInstallUnpacksWritesTheListAndReportsProgressWindows) {
    PublishSubApp("level_3", 12);
    updater.DownloadSonApp("level_3", 0);
    ASSERT_TRUE(RunUntilEvent("complete level_3"));
    EXPECT_TRUE(AppUpdateAndDownloader::IsAppIsInstalled("level_3"));
    EXPECT_EQ(ReadText(Writable("level_3/main.lua")), "print('level_3')");
    EXPECT_EQ(ReadText(Writable("level_3raw/readme.txt")), "raw level_3");
    for (auto* archive : {"level_3.zip", "level_3raw.zip", "level_3lua.zip"}) EXPECT_FALSE(fs::exists(Writable(archive)));
    ASSERT_FALSE(progress.empty());
    for (float p : progress) EXPECT_TRUE((p >= 0.5f && p <= 0.9f + 1e-6f) || p == 1.0f) << p;
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    EXPECT_GT(server.RequestCount("/" + RootPath(12) + "level_3.zip"), 0u) << "version 0 means the configured one";
}

TEST_F(SubAppTest, APackageWithoutARawArchiveInstallsNormally) {
    PublishSubApp("level_4", 12, false);
    updater.DownloadSonApp("level_4", 12);
    ASSERT_TRUE(RunUntilEvent("complete level_4"));
    EXPECT_TRUE(AppUpdateAndDownloader::IsAppIsInstalled("level_4"));
}

TEST_F(SubAppTest, AMissingRequiredArchiveFailsOnceAndLeavesTheAppUninstalled) {
    server.WriteFile(RootPath(12) + "level_5.zip.txt", "0123|10");
    updater.DownloadSonApp("level_5", 12);
    ASSERT_TRUE(RunUntilEvent("fail level_5"));
    Step(30);
    EXPECT_EQ(std::count(events.begin(), events.end(), "fail level_5"), 1);
    EXPECT_FALSE(AppUpdateAndDownloader::IsAppIsInstalled("level_5"));
}

TEST_F(SubAppTest, AnArchiveWithATraversalEntryFailsItsUnpackAndWritesNothingOutside) {
    vanta::ZipWriter evil;
    evil.AddText("level_6/ok.txt", "fine");
    evil.AddText("../../evil.txt", "escaped");
    fs::path temp = Writable("../evil-build.zip");
    evil.WriteTo(temp);
    auto bytes = ReadText(temp);
    server.WriteFile(RootPath(12) + "level_6.zip", bytes);
    server.WriteFile(RootPath(12) + "level_6.zip.txt", "x|1");
    server.WriteFile(RootPath(12) + "level_6.txt", "level_6/ok.txt|abc\n");
    updater.DownloadSonApp("level_6", 12);
    ASSERT_TRUE(RunUntil([&] { return !events.empty(); }));
    EXPECT_FALSE(fs::exists(Writable("../../evil.txt")));
    EXPECT_FALSE(fs::exists(Writable("level_6/ok.txt"))) << "a refused archive writes nothing at all";
}

TEST_F(SubAppTest, DeleteAppRemovesEveryPathAndUpperCaseNamesTheLowerCasePaths) {
    PublishSubApp("level_9", 12);
    updater.DownloadSonApp("level_9", 12);
    ASSERT_TRUE(RunUntilEvent("complete level_9"));
    WriteText(Writable("level_9.zip"), "left over");
    AppUpdateAndDownloader::DeleteApp("LEVEL_9");
    EXPECT_FALSE(AppUpdateAndDownloader::IsAppIsInstalled("level_9"));
    for (auto* path : {"level_9.txt", "level_9", "level_9raw", "level_9.zip"}) EXPECT_FALSE(fs::exists(Writable(path))) << path;
}

TEST_F(SubAppTest, BackgroundQueueInstallsWithFlagsPrefixesAndProgressWindows) {
    struct Case {
        int flags;
        std::vector<float> windowEnds;
    };
    for (const Case& c : {Case{2 | 4, {0.4f, 0.9f, 1.0f}}, Case{1 | 2 | 4, {0.1f, 0.5f, 0.9f, 1.0f}}}) {
        SCOPED_TRACE(c.flags);
        std::string app = "bg_" + std::to_string(c.flags);
        PublishSubApp(app, 12);
        bgdProgress.clear();
        server.ClearLog();
        updater.BGDDownloadSonApp({app}, {"12"}, c.flags, "ab/", "raw/");
        ASSERT_TRUE(RunUntilEvent("bgd complete " + app));
        EXPECT_TRUE(fs::exists(Writable("ab/" + app + "/main.lua")));
        EXPECT_TRUE(fs::exists(Writable("raw/" + app + "raw/readme.txt")));
        EXPECT_TRUE(fs::exists(Writable(app + ".txt")));
        EXPECT_EQ(server.RequestCount("/" + RootPath(12) + app + "lua.zip") > 0, (c.flags & 1) != 0);
        for (float end : c.windowEnds) {
            EXPECT_NE(std::find_if(bgdProgress.begin(), bgdProgress.end(), [end](float p) { return std::abs(p - end) < 1e-5f; }),
                      bgdProgress.end())
                << "window end " << end;
        }
        EXPECT_EQ(background.getNowDownloadingApp(), "");
    }
}

TEST_F(SubAppTest, BackgroundQueueSkipsInstalledEntriesAndReportsNothingToDownload) {
    for (auto* app : {"q1", "q2"}) {
        WriteText(Writable(std::string(app) + ".txt"), "x|y\n");
        fs::create_directories(Writable(std::string("ab/") + app));
    }
    PublishSubApp("q3", 12);
    updater.BGDDownloadSonApp({"q1", "q2", "q3"}, {"12", "12", "12"}, 2, "ab/", "");
    EXPECT_EQ(background.getNowDownloadingApp(), "q3");
    ASSERT_TRUE(RunUntilEvent("bgd complete q3"));
    EXPECT_EQ(server.RequestCount("/" + RootPath(12) + "q1.zip"), 0u);

    updater.BGDDownloadSonApp({"q1", "q2"}, {"12", "12"}, 2, "ab/", "");
    EXPECT_TRUE(log.Contains("nothing to download"));
    EXPECT_EQ(background.nowDownloadIndex(), -1);
}

TEST_F(SubAppTest, AFailingSecondEntryReportsItsNameAndLeavesTheThird) {
    PublishSubApp("r1", 12);
    PublishSubApp("r3", 12);
    updater.BGDDownloadSonApp({"r1", "r2", "r3"}, {"12", "12", "12"}, 2, "", "");
    ASSERT_TRUE(RunUntilEvent("bgd fail r2"));
    Step(20);
    EXPECT_TRUE(fs::exists(Writable("r1.txt")));
    EXPECT_FALSE(fs::exists(Writable("r3.txt")));
    EXPECT_EQ(background.getNowDownloadingApp(), "");
}

TEST_F(SubAppTest, BadVersionTextsAndOutsidePrefixesAreRefusedAndTheQueueStays) {
    PublishSubApp("s1", 12);
    updater.BGDDownloadSonApp({"s1"}, {"12"}, 2, "", "");
    EXPECT_EQ(background.getNowDownloadingApp(), "s1");
    EXPECT_THROW(updater.BGDDownloadSonApp({"s2"}, {"twelve"}, 2, "", ""), std::invalid_argument);
    EXPECT_THROW(updater.BGDDownloadSonApp({"s2"}, {"12"}, 2, "../outside/", ""), std::invalid_argument);
    EXPECT_EQ(background.getNowDownloadingApp(), "s1");
}

TEST_F(SubAppTest, RequestingTheBackgroundAppAttachesAndAnotherCancelsTheQueue) {
    PublishSubApp("t1", 12);
    PublishSubApp("t2", 12);
    updater.BGDDownloadSonApp({"t1", "t2"}, {"12", "12"}, 2, "", "");
    updater.DownloadSonApp("t1", 12);
    EXPECT_EQ(background.getNowDownloadingApp(), "t1") << "attaching leaves the queue running";
    ASSERT_TRUE(RunUntilEvent("complete t1"));
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);

    updater.BGDDownloadSonApp({"t1", "t2"}, {"12", "12"}, 2, "", "");
    EXPECT_EQ(background.getNowDownloadingApp(), "t2");
    PublishSubApp("t4", 12);
    updater.DownloadSonApp("t4", 12);
    EXPECT_EQ(background.getNowDownloadingApp(), "") << "another sub-app cancels the whole queue";
    ASSERT_TRUE(RunUntilEvent("complete t4"));
    EXPECT_FALSE(fs::exists(Writable("t2.txt")));
}

TEST_F(SubAppTest, SameNamesAgainLeaveTheQueueAloneAndAnotherOrderRestartsIt) {
    PublishSubApp("u1", 12);
    PublishSubApp("u2", 12);
    updater.BGDDownloadSonApp({"u1", "u2"}, {"12", "12"}, 2, "", "");
    Step(3);
    auto requestsBefore = server.Requests().size();
    updater.BGDDownloadSonApp({"u1", "u2"}, {"12", "12"}, 2, "", "");
    EXPECT_EQ(background.getNowDownloadingApp(), "u1");
    updater.BGDDownloadSonApp({"u2", "u1"}, {"12", "12"}, 2, "", "");
    EXPECT_EQ(background.getNowDownloadingApp(), "u2");
    EXPECT_GE(server.Requests().size(), requestsBefore);
}

}  // namespace
}  // namespace delivery::test

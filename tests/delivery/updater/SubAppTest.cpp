/*
 * Exercises the installation of sub-apps, both on request in the foreground and through the
 * background queue. A test publishes archives, descriptions and a list on the test server, starts
 * an install, and steps frames until a callback or a request shows up. It then checks the files on
 * disk, the request counts and the recorded events. The foreground and background sides are shared
 * instances that affect each other: a foreground request either attaches to the running background
 * install or cancels the queue. Faults on the server hold, cut or refuse transfers, so that a test
 * can act while one is in flight.
 */
#include <gtest/gtest.h>

#include "delivery/background/AppBackgroundDownload.h"
#include "delivery/server/Deployment.h"
#include "delivery/updater/AppUpdateAndDownloader.h"
#include "engine/io/ZipWriter.h"
#include "config/AppConst.h"
#include "delivery/updater/PackageTransfers.h"
#include "tests/delivery/support/DeliveryFixture.h"

namespace delivery::test {
namespace {

using LuaFramework::AppConst;
using vanta::test::ServerFault;
namespace fs = std::filesystem;

// Foreground and background callbacks write into one events vector, the latter with a "bgd"
// prefix. A test can therefore see which side reported an install, and in what order.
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
        // For level_3 this gives level_3.zip with level_3/main.lua and level_3/data.bytes,
        // level_3raw.zip with level_3raw/readme.txt, and level_3lua.zip with lua/level_3.vanta3d.
        Files content{{app + "/main.lua", "print('" + app + "')"}, {app + "/data.bytes", "bytes of " + app}};
        Files raw{{app + "raw/readme.txt", "raw " + app}};
        std::string root = RootPath(version);
        PublishArchive(version, app + ".zip", content);
        if (withRaw) PublishArchive(version, app + "raw.zip", raw);
        PublishArchive(version, app + "lua.zip", {{"lua/" + app + ".vanta3d", "lua of " + app}});
        // The list names the package files and, if published, the raw ones. The file in the lua
        // archive is left out of it.
        Files all = content;
        if (withRaw) all.insert(raw.begin(), raw.end());
        server.WriteFile(root + app + ".txt", ListOf(all));
    }
    // The whole history is searched, so an event recorded before the call satisfies the wait at
    // once. Tests that reuse a name have to clear events first.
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
    // The archives are only a means of transport: once the install is complete, none may be left
    // in the writable directory.
    for (auto* archive : {"level_3.zip", "level_3raw.zip", "level_3lua.zip"}) EXPECT_FALSE(fs::exists(Writable(archive)));
    ASSERT_FALSE(progress.empty());
    // Reports must lie between 0.5 and 0.9 or be exactly 1. The 1e-6 margin allows for float
    // rounding at the upper end, so 0.95 would fail here.
    for (float p : progress) EXPECT_TRUE((p >= 0.5f && p <= 0.9f + 1e-6f) || p == 1.0f) << p;
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    EXPECT_GT(server.RequestCount("/" + RootPath(12) + "level_3.zip"), 0u) << "version 0 means the configured one";
}

// Neither the raw archive nor its description exists and the list names no raw files, so the
// absence must not count as a failure.
TEST_F(SubAppTest, APackageWithoutARawArchiveInstallsNormally) {
    PublishSubApp("level_4", 12, false);
    updater.DownloadSonApp("level_4", 12);
    ASSERT_TRUE(RunUntilEvent("complete level_4"));
    EXPECT_TRUE(AppUpdateAndDownloader::IsAppIsInstalled("level_4"));
}

TEST_F(SubAppTest, AMissingRequiredArchiveFailsOnceAndLeavesTheAppUninstalled) {
    // Only the archive's description is on the server; the archive itself and the list are not.
    server.WriteFile(RootPath(12) + "level_5.zip.txt", "0123|10");
    updater.DownloadSonApp("level_5", 12);
    ASSERT_TRUE(RunUntilEvent("fail level_5"));
    // Thirty further frames give a second failure report the chance to appear before the count is
    // taken.
    Step(30);
    EXPECT_EQ(std::count(events.begin(), events.end(), "fail level_5"), 1);
    EXPECT_FALSE(AppUpdateAndDownloader::IsAppIsInstalled("level_5"));
}

TEST_F(SubAppTest, AnArchiveWithATraversalEntryFailsItsUnpackAndWritesNothingOutside) {
    // A well-described archive, so that the transfer succeeds and the unpack is what refuses it.
    PublishArchive(12, "level_6.zip", {{"level_6/ok.txt", "fine"}, {"../../evil.txt", "escaped"}});
    // The list names only the harmless entry, so the bad path is found nowhere but inside the
    // archive.
    server.WriteFile(RootPath(12) + "level_6.txt", ListOf({{"level_6/ok.txt", "fine"}}));
    updater.DownloadSonApp("level_6", 12);
    ASSERT_TRUE(RunUntil([&] { return !events.empty(); }));
    Step(10);
    EXPECT_EQ(events, std::vector<std::string>{"fail level_6"});
    // The log entry ties the failure to the unpack step; without it a failed transfer would pass
    // the event check as well.
    EXPECT_TRUE(log.Contains("UnZip"));
    EXPECT_FALSE(fs::exists(Writable("../../evil.txt")));
    EXPECT_FALSE(fs::exists(Writable("../evil.txt")));
    EXPECT_FALSE(fs::exists(Writable("level_6/ok.txt"))) << "a refused archive writes nothing at all";
    EXPECT_FALSE(fs::exists(Writable("level_6.txt"))) << "a failed unpack never marks the sub-app installed";
    EXPECT_FALSE(fs::exists(Writable("level_6.zip")));
}

TEST_F(SubAppTest, DeleteAppRemovesEveryPathAndUpperCaseNamesTheLowerCasePaths) {
    PublishSubApp("level_9", 12);
    updater.DownloadSonApp("level_9", 12);
    ASSERT_TRUE(RunUntilEvent("complete level_9"));
    // The install has already removed its archive, so one is put back to give DeleteApp something
    // to delete at that path.
    WriteText(Writable("level_9.zip"), "left over");
    AppUpdateAndDownloader::DeleteApp("LEVEL_9");
    EXPECT_FALSE(AppUpdateAndDownloader::IsAppIsInstalled("level_9"));
    for (auto* path : {"level_9.txt", "level_9", "level_9raw", "level_9.zip"}) EXPECT_FALSE(fs::exists(Writable(path))) << path;
}

// The two cases differ only in bit 1. With flags 6 the windows end at 0.4, 0.9 and 1; with flags 7
// a first window ending at 0.1 is added and the next one ends at 0.5.
TEST_F(SubAppTest, BackgroundQueueInstallsWithFlagsPrefixesAndProgressWindows) {
    struct Case {
        int flags;
        std::vector<float> windowEnds;
    };
    for (const Case& c : {Case{2 | 4, {0.4f, 0.9f, 1.0f}}, Case{1 | 2 | 4, {0.1f, 0.5f, 0.9f, 1.0f}}}) {
        SCOPED_TRACE(c.flags);
        std::string app = "bg_" + std::to_string(c.flags);
        PublishSubApp(app, 12);
        // Progress and request log are emptied for each case, or the values of the first run could
        // satisfy the checks of the second.
        bgdProgress.clear();
        server.ClearLog();
        updater.BGDDownloadSonApp({app}, {"12"}, c.flags, "ab/", "raw/");
        ASSERT_TRUE(RunUntilEvent("bgd complete " + app));
        // The prefixes move the unpacked files only: the package goes below ab/ and the raw files
        // below raw/, while the list stays at the top of the writable directory, whatever the
        // prefixes are.
        EXPECT_TRUE(fs::exists(Writable("ab/" + app + "/main.lua")));
        EXPECT_TRUE(fs::exists(Writable("raw/" + app + "raw/readme.txt")));
        EXPECT_TRUE(fs::exists(Writable(app + ".txt")));
        // Bit 1 decides whether the lua archive is requested: 6 & 1 is 0, so no request may be
        // logged, and 7 & 1 is 1, so at least one must be.
        EXPECT_EQ(server.RequestCount("/" + RootPath(12) + app + "lua.zip") > 0, (c.flags & 1) != 0);
        // Each window end has to be reported itself, within 1e-5, and not merely passed on the way
        // to a later value.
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
        // A list file and a folder under the prefix make q1 and q2 look installed. The list's text
        // is a dummy and the folder is empty, so the skip cannot depend on their contents.
        WriteText(Writable(std::string(app) + ".txt"), "x|y\n");
        fs::create_directories(Writable(std::string("ab/") + app));
    }
    PublishSubApp("q3", 12);
    updater.BGDDownloadSonApp({"q1", "q2", "q3"}, {"12", "12", "12"}, 2, "ab/", "");
    // No frame has run since the call, so installed entries must be skipped within the call
    // itself.
    EXPECT_EQ(background.getNowDownloadingApp(), "q3");
    ASSERT_TRUE(RunUntilEvent("bgd complete q3"));
    EXPECT_EQ(server.RequestCount("/" + RootPath(12) + "q1.zip"), 0u);

    // With every entry installed there is nothing to wait for: the call only logs, and the queue
    // index is -1 at once.
    updater.BGDDownloadSonApp({"q1", "q2"}, {"12", "12"}, 2, "ab/", "");
    EXPECT_TRUE(log.Contains("nothing to download"));
    EXPECT_EQ(background.nowDownloadIndex(), -1);
}

// r2 is left unpublished on purpose. The queue must stop there: r1 stays installed, and r3 is not
// started although the server has it.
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

// Both refusals have to throw before the running queue is touched. If the arguments were checked
// after the old queue was dropped, s1 would no longer be the current entry.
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
    // t1 is the entry being installed in the background, so this call joins that install instead
    // of starting one, and the result arrives through the foreground callback.
    updater.DownloadSonApp("t1", 12);
    EXPECT_EQ(background.getNowDownloadingApp(), "t1") << "attaching leaves the queue running";
    ASSERT_TRUE(RunUntilEvent("complete t1"));
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);

    // t1 is installed by now, so the queue's current entry is t2. That makes the next foreground
    // request one for a different sub-app.
    updater.BGDDownloadSonApp({"t1", "t2"}, {"12", "12"}, 2, "", "");
    EXPECT_EQ(background.getNowDownloadingApp(), "t2");
    PublishSubApp("t4", 12);
    updater.DownloadSonApp("t4", 12);
    EXPECT_EQ(background.getNowDownloadingApp(), "") << "another sub-app cancels the whole queue";
    ASSERT_TRUE(RunUntilEvent("complete t4"));
    // t2 was cancelled before it finished, and no list file may mark it as installed.
    EXPECT_FALSE(fs::exists(Writable("t2.txt")));
}

TEST_F(SubAppTest, SameNamesAgainLeaveTheQueueAloneAndAnotherOrderRestartsIt) {
    PublishSubApp("u1", 12);
    PublishSubApp("u2", 12);
    const std::string u1Zip = "/" + RootPath(12) + "u1.zip", u2Zip = "/" + RootPath(12) + "u2.zip";
    // Counts the download_start events sent so far. Together with the request counts it shows
    // whether a queue was left running or begun again.
    auto starts = [&] {
        auto sent = AnalyticsEvents();
        return std::count(sent.begin(), sent.end(), "download_start");
    };
    // Each archive is held a moment, so that a restart would have to ask for it again.
    server.SetFault(u1Zip, ServerFault{.delaySeconds = 0.3, .times = 1});
    server.SetFault(u2Zip, ServerFault{.delaySeconds = 0.3, .times = 1});

    updater.BGDDownloadSonApp({"u1", "u2"}, {"12", "12"}, 2, "", "");
    // The wait makes sure that the second call meets a transfer already in progress; otherwise
    // there would be nothing for it to leave alone.
    ASSERT_TRUE(RunUntil([&] { return server.RequestCount(u1Zip) > 0; }));
    updater.BGDDownloadSonApp({"u1", "u2"}, {"12", "12"}, 2, "", "");
    EXPECT_EQ(background.getNowDownloadingApp(), "u1");
    ASSERT_TRUE(RunUntilEvent("bgd complete u1"));
    EXPECT_EQ(server.RequestCount(u1Zip), 1u) << "the same names leave the running transfer alone";
    EXPECT_EQ(starts(), 1);

    ASSERT_TRUE(RunUntil([&] { return server.RequestCount(u2Zip) > 0; }));
    // The names are the same but their order is not, which counts as a new queue. u2 is in flight
    // and gets dropped and asked for again, while u1 is already installed.
    updater.BGDDownloadSonApp({"u2", "u1"}, {"12", "12"}, 2, "", "");
    EXPECT_EQ(background.getNowDownloadingApp(), "u2");
    ASSERT_TRUE(RunUntilEvent("bgd complete u2"));
    EXPECT_EQ(server.RequestCount(u2Zip), 2u) << "another order restarts the queue, and its transfer";
    // One start for u1, one for u2, and one more for u2 after the restart make three. The skipped
    // u1 adds none.
    EXPECT_EQ(starts(), 3);
    EXPECT_EQ(server.RequestCount(u1Zip), 1u) << "the installed entry is skipped";
}

// DownloadAFile requests the first segment, the base URL (with "//" collapsed), then the rest.
std::string DownloadAFilePath(const DeliveryFixture&, const std::string& root, int port, const std::string& first,
                              const std::string& rest) {
    // The port is known only once the server runs, so the path is built here. It has no leading
    // slash: WriteFile takes it as it is, while SetFault needs one put in front.
    return root + first + "/http:/127.0.0.1:" + std::to_string(port) + "/file/kivra314/" + rest;
}

// Three transfers overlap under the owner w1: its install and two single files. The end of one
// must neither drop nor repeat another, so each has to report once and leave its complete
// contents.
TEST_F(SubAppTest, TransfersOfOneOwnerRunSideBySideWithoutFreeingEachOther) {
    const std::string first = DownloadAFilePath(*this, RootPath(12), server.port(), "files", "first.bytes");
    const std::string second = DownloadAFilePath(*this, RootPath(12), server.port(), "files", "second.bytes");
    server.WriteFile(first, std::string(300000, 'a'));
    server.WriteFile(second, "second");
    // The delay keeps the large first file pending while the tiny second one can finish, so the
    // end of one falls into the lifetime of the other.
    server.SetFault("/" + first, ServerFault{.delaySeconds = 0.3});
    PublishSubApp("w1", 12);
    server.SetFault("/" + RootPath(12) + "w1.zip", ServerFault{.delaySeconds = 0.3});

    std::vector<std::string> files;
    // The callbacks hold a reference to files and their own copy of the text, so the vector has to
    // outlive the transfers.
    auto note = [&files](std::string what) { return vanta::Callback<>([&files, what] { files.push_back(what); }); };
    updater.DownloadSonApp("w1", 12);
    // The install's archive must be in flight before the single files are asked for; the delay set
    // above keeps it there.
    ASSERT_TRUE(RunUntil([&] { return server.RequestCount("/" + RootPath(12) + "w1.zip") > 0; }));
    updater.DownloadAFile("w1", "files/first.bytes", "files/first.bytes", {}, note("first"), note("first failed"), false);
    updater.DownloadAFile("w1", "files/second.bytes", "files/second.bytes", {}, note("second"), note("second failed"),
                          false);
    ASSERT_TRUE(RunUntil([&] { return files.size() == 2 && !events.empty(); }));
    // The order in which the two files finish is not part of what is tested, so it is sorted away.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(events, std::vector<std::string>{"complete w1"});
    EXPECT_EQ(ReadText(Writable("files/first.bytes")), std::string(300000, 'a'));
    EXPECT_EQ(ReadText(Writable("files/second.bytes")), "second");
    EXPECT_TRUE(AppUpdateAndDownloader::IsAppIsInstalled("w1"));
}

TEST_F(SubAppTest, AHandlerThatCancelsOrRestartsFromInsideAProgressReportIsSafe) {
    // A handler can be called while the updater is still setting up its wait or from the frame
    // loop, so each reaction is tried at both moments. An empty expected list means that a
    // cancelled install reports neither completion nor failure.
    struct Case {
        const char* name;
        bool background;
        int atCall;  // 1: the first report, asked as the wait begins; 3: a later one, asked by the frame loop
        std::function<void()> react;
        std::vector<std::string> expected;
    };
    PublishSubApp("other", 12);
    const Case cases[] = {
        {"CancelDownload", false, 1, [&] { updater.CancelDownload(); }, {}},
        {"CancelDownload later", false, 3, [&] { updater.CancelDownload(); }, {}},
        {"DownloadSonApp of another", false, 1, [&] { updater.DownloadSonApp("other", 12); }, {"complete other"}},
        {"DownloadSonApp of another later", false, 3, [&] { updater.DownloadSonApp("other", 12); }, {"complete other"}},
        {"BGDCancelDownload", true, 1, [&] { updater.BGDCancelDownload(); }, {}},
        {"BGDCancelDownload later", true, 3, [&] { updater.BGDCancelDownload(); }, {}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string app = "p" + std::to_string(index++);
        PublishSubApp(app, 12);
        // Holding the archive for 0.2 seconds leaves a wait during which progress is reported, so
        // that a third report can arrive before the transfer ends.
        server.SetFault("/" + RootPath(12) + app + ".zip", ServerFault{.delaySeconds = 0.2});
        // Two cases install this sub-app. Removing it each time means that its completion can only
        // come from a real install.
        AppUpdateAndDownloader::DeleteApp("other");
        events.clear();
        int calls = 0;
        auto report = [&calls, &c](float) {
            // The counter passes atCall only once, so the reaction runs a single time. Reports of
            // the sub-app it starts come through the same handler and must not start it again.
            if (++calls == c.atCall) c.react();
        };
        if (c.background) {
            background.OnBGDProgress = report;
            updater.BGDDownloadSonApp({app}, {"12"}, 2, "", "");
        } else {
            updater.OnProgress = report;
            updater.DownloadSonApp(app, 12);
        }
        ASSERT_TRUE(RunUntil([&] { return calls >= c.atCall; }));
        if (!c.expected.empty()) {
            ASSERT_TRUE(RunUntilEvent(c.expected.back()));
        }
        // Sixty more frames let a late event of the cancelled install show up before the exact
        // comparison.
        Step(60);
        EXPECT_EQ(events, c.expected);
        EXPECT_FALSE(fs::exists(Writable(app + ".txt")));
        EXPECT_EQ(background.getNowDownloadingApp(), "");
        // The handler refers to calls, which ends with this iteration, so the recording handlers
        // are put back before the next one.
        updater.OnProgress = [this](float p) { progress.push_back(p); };
        background.OnBGDProgress = [this](float p) { bgdProgress.push_back(p); };
    }
}

TEST_F(SubAppTest, ReplacingTheQueueFromItsCompletionHandlerRunsOneInstallAtATime) {
    for (auto* app : {"y1", "y2", "y3"}) PublishSubApp(app, 12);
    // The new queue is set from inside the callback of the old one. If the old queue carried on
    // after the handler returned, y2 could be started twice; the request counts below must be
    // exactly 1.
    background.OnBGDComplete = [this](const std::string& app) {
        events.push_back("bgd complete " + app);
        if (app == "y1") updater.BGDDownloadSonApp({"y2", "y3"}, {"12", "12"}, 2, "", "");
    };
    updater.BGDDownloadSonApp({"y1"}, {"12"}, 2, "", "");
    ASSERT_TRUE(RunUntilEvent("bgd complete y3"));
    Step(30);
    EXPECT_EQ(events, (std::vector<std::string>{"bgd complete y1", "bgd complete y2", "bgd complete y3"}));
    for (auto* app : {"y2", "y3"}) EXPECT_EQ(server.RequestCount("/" + RootPath(12) + app + ".zip"), 1u) << app;
    EXPECT_EQ(background.getNowDownloadingApp(), "");
}

TEST_F(SubAppTest, TheBackgroundQueueFetchesFromTheBuiltInServersTheUpdaterHandsIt) {
    // With a local test server configured the native layer is never asked for servers.
    AppConst::config.testLocalUrl = true;
    PublishSubApp("z1", 12);
    updater.BGDDownloadSonApp({"z1"}, {"12"}, 2, "", "");
    ASSERT_TRUE(RunUntilEvent("bgd complete z1"));
    // The queue's current server has to be the first built-in one, which it can have only if the
    // updater passed the list on.
    EXPECT_EQ(background.servers().current().url, ContentServerState::BuiltInList().front().url);
}

// Attaching to v1 redirects the reports of that entry alone: it ends with "complete v1", and v2 is
// reported through the background callbacks again. The absent v3 ends the run with a failure,
// which closes the expected sequence.
TEST_F(SubAppTest, AnAttachmentEndsWithItsSubAppAndTheQueueGetsItsCallbacksBack) {
    PublishSubApp("v1", 12);
    PublishSubApp("v2", 12);  // v3 is not on the server
    updater.BGDDownloadSonApp({"v1", "v2", "v3"}, {"12", "12", "12"}, 2, "", "");
    updater.DownloadSonApp("v1", 12);
    ASSERT_TRUE(RunUntilEvent("bgd fail v3", 20000));
    Step(60);
    EXPECT_EQ(events, (std::vector<std::string>{"complete v1", "bgd complete v2", "bgd fail v3"}));
    EXPECT_EQ(server.RequestCount("/" + RootPath(12) + "v1.zip"), 1u) << "no second install of v1 in the foreground";
}

// Whether a raw archive may be missing depends on the answer and on the list. A 404 means that
// there is none, and the install goes on. Other failures count only if the list names raw files.
TEST_F(SubAppTest, AnOptionalRawArchiveMayBeAbsentButNotBroken) {
    struct Case {
        const char* name;
        bool listNamesRawFiles;
        ServerFault rawFault;
        bool installed;
    };
    const Case cases[] = {
        {"raw archive answers 404", true, ServerFault{.status = 404}, true},
        {"raw archive answers 500, the list names raw files", true, ServerFault{.status = 500}, false},
        {"raw archive cut off, the list names raw files", true, ServerFault{.cutAfterBytes = 10}, false},
        {"raw archive answers 500, the list names no raw file", false, ServerFault{.status = 500}, true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string app = "raw" + std::to_string(index++);
        PublishSubApp(app, 12);
        // The list is replaced by one that names a single package file, so nothing in it asks for
        // the raw archive.
        if (!c.listNamesRawFiles) {
            server.WriteFile(RootPath(12) + app + ".txt", ListOf({{app + "/main.lua", "print('" + app + "')"}}));
        }
        server.SetFault("/" + RootPath(12) + app + "raw.zip", c.rawFault);
        events.clear();
        updater.DownloadSonApp(app, 12);
        ASSERT_TRUE(RunUntil([&] { return !events.empty(); }));
        EXPECT_EQ(events.front(), (c.installed ? "complete " : "fail ") + app);
        EXPECT_EQ(AppUpdateAndDownloader::IsAppIsInstalled(app), c.installed);
        for (auto& archive : delivery::PackageArchives(app)) {
            // A cut-off archive is kept for the next attempt to continue (each retry continued it
            // and was cut again), and recorded for the clean-up at the next start.
            if (c.rawFault.cutAfterBytes && archive == Writable(app + "raw.zip")) {
                // Every attempt appends the same number of bytes before it is cut. With 10 bytes
                // and three attempts, for example, 30 bytes are left.
                const auto attempts = static_cast<std::size_t>(delivery::ContentDeployment::Current().retry.attempts);
                EXPECT_EQ(fs::file_size(archive), *c.rawFault.cutAfterBytes * attempts);
                EXPECT_NE(ReadText(Writable(delivery::kTemporaryFilesRecord)).find(archive.string()), std::string::npos);
                continue;
            }
            EXPECT_FALSE(fs::exists(archive)) << archive;
        }
    }
}

TEST_F(SubAppTest, AnArchiveWhoseDescriptionCannotBeHadIsAFailedTransfer) {
    struct Case {
        const char* name;
        std::optional<ServerFault> fault;
        std::string description;
    };
    const Case cases[] = {
        {"description answers 500", ServerFault{.status = 500}, ""},
        {"description connection reset", ServerFault{.resetConnection = true}, ""},
        {"description malformed", std::nullopt, "not a description"},
        {"description with a size that is no number", std::nullopt, "0123456789abcdef0123456789abcdef|many"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string app = "desc" + std::to_string(index++);
        PublishSubApp(app, 12);
        const std::string description = RootPath(12) + app + ".zip.txt";
        // The probe asks for the description too: it answers, the archive step's request does not.
        ServerFault fault = c.fault.value_or(ServerFault{});
        events.clear();
        updater.DownloadSonApp(app, 12);
        // The download_start event marks the end of the probe, so the description can be spoiled
        // between the probe's request and the one made by the archive step. Spoiling it earlier
        // would test the probe instead.
        ASSERT_TRUE(RunUntil([&] { return AnalyticsEvents().size() > 0 && AnalyticsEvents().back() == "download_start"; }));
        if (c.fault) {
            server.SetFault("/" + description, fault);
        } else {
            server.WriteFile(description, c.description);
        }
        ASSERT_TRUE(RunUntil([&] { return !events.empty(); }));
        EXPECT_EQ(events, std::vector<std::string>{"fail " + app});
        EXPECT_EQ(server.RequestCount("/" + RootPath(12) + app + ".zip"), 0u) << "the archive is not fetched unchecked";
        EXPECT_FALSE(AppUpdateAndDownloader::IsAppIsInstalled(app));
        // A fault set for this case must not reach the requests of the next one.
        server.ClearFaults();
    }
}

TEST_F(SubAppTest, AStalledDescriptionOrArchiveFailsTheInstallAfterItsTimeOut) {
    struct Case {
        const char* name;
        std::string path;  // below the version root; the app is appended in front
        ServerFault fault;
    };
    const Case cases[] = {
        {"archive stalls after a few bytes", ".zip", ServerFault{.stallAfterBytes = 100}},
        {"archive never answers", ".zip", ServerFault{.neverAnswer = true}},
        {"raw description never answers", "raw.zip.txt", ServerFault{.neverAnswer = true}},
    };
    // At 0.05 seconds a frame, the 2000 frames allowed below cover 100 seconds of clock time, so a
    // time-out is reached without waiting that long for real.
    clock().setDelta(0.05);
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string app = "stall" + std::to_string(index++);
        PublishSubApp(app, 12);
        // The suffix completes the name: stall0 gives stall0.zip, and stall2 gives
        // stall2raw.zip.txt. A raw description that never answers is no 404, so it fails the
        // install although the raw archive is optional.
        server.SetFault("/" + RootPath(12) + app + c.path, c.fault);
        events.clear();
        updater.DownloadSonApp(app, 12);
        ASSERT_TRUE(RunUntil([&] { return !events.empty(); }, 2000));
        EXPECT_EQ(events, std::vector<std::string>{"fail " + app});
        EXPECT_FALSE(AppUpdateAndDownloader::IsAppIsInstalled(app));
    }
}

}  // namespace
}  // namespace delivery::test

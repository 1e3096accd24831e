// Resume of cut-off archives, retries with backoff, and the free-space check, against the loopback
// server.
#include <gtest/gtest.h>

#include "delivery/background/AppBackgroundDownload.h"
#include "delivery/server/Deployment.h"
#include "delivery/updater/AppUpdateAndDownloader.h"
#include "config/AppConst.h"
#include "tests/delivery/support/DeliveryFixture.h"

namespace delivery::test {
namespace {

using LuaFramework::AppConst;
using vanta::test::ServerFault;
namespace fs = std::filesystem;

// Tests work on one sub-app, level_5, and read the server's request log to see how its archive was
// fetched. What was published is kept in content, so that the installed files can be compared with
// it.
class TransferRecoveryTest : public DeliveryFixture {
protected:
    TransferRecoveryTest() : updater(AppUpdateAndDownloader::Instance()) {
        AppConst::config.wrapVersion = 12;
        updater.OnComplete = [this](const std::string& app) { events.push_back("complete " + app); };
        updater.OnFail = [this](const std::string& app) { events.push_back("fail " + app); };
        updater.OnNoUpdate = [this] { events.push_back("no update"); };
    }
    // A sub-app whose archive is large enough to be cut in the middle.
    void PublishApp(unsigned seed = 1) {
        // Random-looking text hardly shrinks in the zip, so the archive stays near 300000 bytes
        // and a cut at 250000 still falls inside it. Another seed gives other bytes, and so a
        // changed archive.
        content = {{"level_5/big.bytes", IncompressibleText(300000, seed)}, {"level_5/main.lua", "print(5)"}};
        PublishArchive(12, "level_5.zip", content);
        server.WriteFile(RootPath(12) + "level_5.txt", ListOf(content));
    }
    std::string ArchivePath() const { return "/" + RootPath(12) + "level_5.zip"; }
    std::vector<vanta::test::LoggedRequest> ArchiveRequests() const {
        std::vector<vanta::test::LoggedRequest> found;
        for (auto& request : server.Requests()) {
            // The path must match exactly, which keeps requests for level_5.zip.txt out of the
            // count.
            if (request.path == ArchivePath()) found.push_back(request);
        }
        return found;
    }
    // Until the first callback, and a few frames on, for what the installer does after it.
    bool Run() {
        const bool called = RunUntil([this] { return !events.empty(); });
        // The condition is never true, so this runs its full ten frames. Its result is ignored;
        // only the first wait decides the return value.
        RunUntil([] { return false; }, 10);
        return called;
    }
    void ExpectInstalled() {
        EXPECT_EQ(events, std::vector<std::string>{"complete level_5"});
        for (auto& [path, contents] : content) EXPECT_EQ(ReadText(Writable(path)), contents) << path;
        EXPECT_TRUE(AppUpdateAndDownloader::IsAppIsInstalled("level_5"));
    }
    // A reference into the current deployment, so a test has to change it before it starts the
    // transfer it is meant for.
    CustomDownloader::RetryPolicy& retry() { return ContentDeployment::Current().retry; }

    AppUpdateAndDownloader& updater;
    Files content;
    std::vector<std::string> events;
};

TEST_F(TransferRecoveryTest, ACutOffArchiveIsContinuedWithARangeRequestAndEndsWhole) {
    // The cuts fall at the very first byte, in the middle and near the end.
    for (std::size_t cut : {std::size_t{1}, std::size_t{70000}, std::size_t{250000}}) {
        SCOPED_TRACE(cut);
        events.clear();
        server.ClearLog();
        AppUpdateAndDownloader::DeleteApp("level_5");
        PublishApp();
        // Only the first request is cut; the second can then deliver the rest.
        server.SetFault(ArchivePath(), ServerFault{.cutAfterBytes = cut, .times = 1});
        updater.DownloadSonApp("level_5", 0);
        ASSERT_TRUE(Run());
        ExpectInstalled();
        auto requests = ArchiveRequests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_FALSE(requests[0].header("Range"));
        // Range offsets count from zero, so with 70000 bytes on disk the next one needed is number
        // 70000, and the header reads "bytes=70000-".
        EXPECT_EQ(requests[1].header("Range").value_or(""), "bytes=" + std::to_string(cut) + "-");
    }
}

TEST_F(TransferRecoveryTest, AServerThatIgnoresRangeSendsTheWholeArchiveAgainWhichStartsTheFileOver) {
    retry().backoffSeconds = 2.0;  // time to change the fault between the attempts
    PublishApp();
    server.SetFault(ArchivePath(), ServerFault{.cutAfterBytes = 70000, .times = 1});
    updater.DownloadSonApp("level_5", 0);
    // Waiting for exactly 70000 bytes on disk means that the first attempt has written all it will
    // get. The new fault then falls into the two-second pause before the retry.
    ASSERT_TRUE(RunUntil([&] { return ArchiveRequests().size() == 1 && fs::exists(Writable("level_5.zip")) &&
                                      fs::file_size(Writable("level_5.zip")) == 70000; }));
    server.SetFault(ArchivePath(), ServerFault{.ignoreRange = true});
    ASSERT_TRUE(Run());
    ExpectInstalled();
    auto requests = ArchiveRequests();
    ASSERT_EQ(requests.size(), 2u);
    // The client did ask for the rest but got the whole archive. Appending it to the 70000 bytes
    // would spoil the file, so the intact install shows that writing began again at the start.
    EXPECT_EQ(requests[1].header("Range").value_or(""), "bytes=70000-");
}

TEST_F(TransferRecoveryTest, APartialFileOfAnArchiveTheServerHasSinceChangedIsDiscarded) {
    // With a single attempt the cut is final, which leaves the partial file behind for the second
    // install to find.
    retry().attempts = 1;
    PublishApp(1);
    server.SetFault(ArchivePath(), ServerFault{.cutAfterBytes = 70000, .times = 1});
    updater.DownloadSonApp("level_5", 0);
    ASSERT_TRUE(Run());
    EXPECT_EQ(events, std::vector<std::string>{"fail level_5"});
    EXPECT_EQ(fs::file_size(Writable("level_5.zip")), 70000u);  // kept for the next attempt

    events.clear();
    server.ClearLog();
    PublishApp(2);
    updater.DownloadSonApp("level_5", 0);
    ASSERT_TRUE(Run());
    ExpectInstalled();
    auto requests = ArchiveRequests();
    ASSERT_EQ(requests.size(), 1u);
    // A Range header here would join the start of the old archive to the end of the new one. With
    // only one attempt allowed, the whole new archive has to arrive in this request.
    EXPECT_FALSE(requests[0].header("Range"));
}

// The requests column counts the first try as well: two failures and a success make 3, and three
// failures use up all 3 attempts. A 404 stops after 1 even though two attempts remain.
TEST_F(TransferRecoveryTest, RetryableFailuresAreTriedAgainAndFatalOnesAreNot) {
    struct Case {
        const char* name;
        ServerFault fault;
        int attempts;
        bool installed;
        std::size_t requests;
    };
    const Case cases[] = {
        {"500 twice, then the archive", ServerFault{.status = 500, .times = 2}, 3, true, 3},
        {"reset twice, then the archive", ServerFault{.resetConnection = true, .times = 2}, 3, true, 3},
        {"503 three times: out of attempts", ServerFault{.status = 503, .times = 3}, 3, false, 3},
        {"404 is not retried", ServerFault{.status = 404, .times = 1}, 3, false, 1},
        {"one attempt: the first failure is final", ServerFault{.status = 500, .times = 1}, 1, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        server.ClearLog();
        // Faults and the installed sub-app are cleared so that each case meets only its own fault
        // and starts from nothing.
        server.ClearFaults();
        AppUpdateAndDownloader::DeleteApp("level_5");
        retry().attempts = c.attempts;
        PublishApp();
        server.SetFault(ArchivePath(), c.fault);
        updater.DownloadSonApp("level_5", 0);
        ASSERT_TRUE(Run());
        if (c.installed) {
            ExpectInstalled();
        } else {
            EXPECT_EQ(events, std::vector<std::string>{"fail level_5"});
            // These failures deliver no part of the archive, so unlike after a cut there is
            // nothing to keep for a later attempt.
            EXPECT_FALSE(fs::exists(Writable("level_5.zip")));
        }
        EXPECT_EQ(ArchiveRequests().size(), c.requests);
    }
}

// The retry rules hold for the single files of a package too: 502 twice and then the file makes
// three requests, while a 404 is asked once.
TEST_F(TransferRecoveryTest, ASingleFileOfAnUpdateIsRetriedButNotOn404) {
    const Files files{{"mainapp/a.vanta3d", "alpha"}, {"mainapp/b.vanta3d", "beta"}};
    const std::string path = "/" + RootPath(12) + "mainapp/a.vanta3d";
    Publish("mainapp", 12, files);
    server.SetFault(path, ServerFault{.status = 502, .times = 2});
    updater.UpdateGame("mainapp", 0);
    ASSERT_TRUE(Run());
    EXPECT_EQ(events, std::vector<std::string>{"complete mainapp"});
    EXPECT_EQ(server.RequestCount(path), 3u);
    EXPECT_EQ(ReadText(Writable("mainapp/a.vanta3d")), "alpha");

    events.clear();
    server.ClearLog();
    // Only the contents of a.vanta3d change, so the update has to fetch that file again and runs
    // into the fault.
    Publish("mainapp", 12, {{"mainapp/a.vanta3d", "alpha 2"}, {"mainapp/b.vanta3d", "beta"}});
    server.SetFault(path, ServerFault{.status = 404});
    updater.UpdateGame("mainapp", 0);
    ASSERT_TRUE(Run());
    // The completion follows the failure within the extra frames that Run steps, and the earlier
    // version of the file stays in place.
    EXPECT_EQ(events, (std::vector<std::string>{"fail mainapp", "complete mainapp"}));
    EXPECT_EQ(server.RequestCount(path), 1u);
    EXPECT_EQ(ReadText(Writable("mainapp/a.vanta3d")), "alpha");
}

TEST_F(TransferRecoveryTest, AnArchiveThatCannotFitIsRefusedBeforeAByteIsWritten) {
    PublishApp();
    // A petabyte: more than any test machine has free.
    server.WriteFile(RootPath(12) + "level_5.zip.txt", "0123456789abcdef0123456789abcdef|1000000000000000");
    updater.DownloadSonApp("level_5", 0);
    ASSERT_TRUE(Run());
    EXPECT_EQ(events, std::vector<std::string>{"fail level_5"});
    // The size in the description is enough to refuse the archive, so the server must not even see
    // a request for it.
    EXPECT_TRUE(ArchiveRequests().empty());
    EXPECT_FALSE(fs::exists(Writable("level_5.zip")));
    EXPECT_FALSE(fs::exists(Writable("level_5")));
    // The refusal is reported to analytics as a failed download, although no transfer of the
    // archive took place.
    auto analytics = AnalyticsEvents();
    EXPECT_NE(std::find(analytics.begin(), analytics.end(), "download_fail"), analytics.end());
}

}  // namespace
}  // namespace delivery::test

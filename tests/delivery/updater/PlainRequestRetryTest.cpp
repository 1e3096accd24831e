// File lists and archive descriptions are tried again like archives when the failure is one the
// server may get over (5xx, no connection), never on a 404; with one attempt the Part's single
// request and callbacks stay.
#include <gtest/gtest.h>

#include "delivery/server/Deployment.h"
#include "delivery/updater/AppUpdateAndDownloader.h"
#include "config/AppConst.h"
#include "tests/delivery/support/DeliveryFixture.h"

namespace delivery::test {
namespace {

using LuaFramework::AppConst;
using vanta::test::ServerFault;
namespace fs = std::filesystem;

// Drives updates against the loopback server and judges them by two things together: the callbacks
// in the order they came, and how many requests the server saw for a path.
class PlainRequestRetryTest : public DeliveryFixture {
protected:
    PlainRequestRetryTest() : updater(AppUpdateAndDownloader::Instance()) {
        AppConst::config.wrapVersion = 12;
        updater.OnComplete = [this](const std::string& app) { events.push_back("complete " + app); };
        updater.OnFail = [this](const std::string& app) { events.push_back("fail " + app); };
        updater.OnNoUpdate = [this] { events.push_back("no update"); };
    }
    // Waits for the first callback, then runs on for a short while with a condition that never
    // holds, so that a surplus callback is recorded too and fails the comparison of events.
    bool Run() {
        const bool called = RunUntil([this] { return !events.empty(); });
        RunUntil([] { return false; }, 10);
        return called;
    }
    // The server's faults and request counts are keyed by the path with a leading slash, while
    // WriteFile takes it without one.
    std::string Path(const std::string& name) const { return "/" + RootPath(12) + name; }
    // Faults without a times value do not run out, and request counts add up, so both must go
    // before the next case.
    void Reset() {
        events.clear();
        server.ClearLog();
        server.ClearFaults();
        native->ClearRecords();
    }

    AppUpdateAndDownloader& updater;
    std::vector<std::string> events;
};

TEST_F(PlainRequestRetryTest, AFileListIsTriedAgainAfter5xxButNotAfter404) {
    const Files files{{"mainapp/a.vanta3d", "alpha"}, {"lua/lua.vanta3d", "lua"}};
    struct Case {
        const char* name;
        ServerFault fault;
        int attempts;
        std::vector<std::string> events;
        std::size_t listRequests;
    };
    // With 503 twice and three attempts, requests one and two fail and the third brings the list,
    // hence 3 requests and no fail event. A fault without times outlasts the attempts, which gives
    // 3 requests for the 503 but 1 for the 404.
    const Case cases[] = {
        {"503 twice, then the list", ServerFault{.status = 503, .times = 2}, 3, {"complete mainapp"}, 3},
        {"reset once, then the list", ServerFault{.resetConnection = true, .times = 1}, 3, {"complete mainapp"}, 2},
        {"a body cut short, then the list", ServerFault{.cutAfterBytes = 10, .times = 1}, 3, {"complete mainapp"}, 2},
        {"503 throughout: out of attempts", ServerFault{.status = 503}, 3, {"fail mainapp", "complete mainapp"}, 3},
        {"404 is final", ServerFault{.status = 404}, 3, {"fail mainapp", "complete mainapp"}, 1},
        {"one attempt: the Part's single request", ServerFault{.status = 503, .times = 1}, 1,
         {"fail mainapp", "complete mainapp"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // Files and list of an earlier case would make the app look installed, and a failing case
        // would then find a list on disk that it did not write.
        fs::remove_all(Writable("mainapp"));
        fs::remove(Writable("mainapp.txt"));
        ContentDeployment::Current().retry.attempts = c.attempts;
        Publish("mainapp", 12, files);
        server.SetFault(Path("mainapp.txt"), c.fault);
        updater.UpdateGame("mainapp", 0);
        // A failed update calls OnFail first and OnComplete after it, so the wait is for the
        // completion and not, as in Run, for the first event.
        ASSERT_TRUE(RunUntil([this] { return !events.empty() && events.back().starts_with("complete"); }));
        RunUntil([] { return false; }, 10);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(server.RequestCount(Path("mainapp.txt")), c.listRequests);
        // A lone event is the completion without a failure before it; the two failing events mean
        // that no list may be stored.
        const bool installed = c.events.size() == 1;
        EXPECT_EQ(fs::exists(Writable("mainapp.txt")), installed);
        if (installed) {
            EXPECT_EQ(ReadText(Writable("mainapp/a.vanta3d")), "alpha");
        }
    }
}

TEST_F(PlainRequestRetryTest, AnArchiveDescriptionIsTriedAgainAfter5xxButNotAfter404) {
    // The optional raw archive's description: the availability probe does not ask for it, so its
    // requests are the description check's alone.
    const Files main{{"level_5/main.lua", "print(5)"}};
    const Files raw{{"level_5raw/intro.txt", "raw text"}};
    struct Case {
        const char* name;
        ServerFault fault;
        bool rawInstalled;
        std::size_t descriptionRequests;
    };
    // The number of attempts is not set in this test; the first case needs at least three, two for
    // the 503 answers and one for the description.
    const Case cases[] = {
        {"503 twice, then the description", ServerFault{.status = 503, .times = 2}, true, 3},
        {"404: the optional archive is absent", ServerFault{.status = 404}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // Removes what the previous case installed, so that the raw file found afterwards can only
        // come from this case.
        AppUpdateAndDownloader::DeleteApp("level_5");
        PublishArchive(12, "level_5.zip", main);
        PublishArchive(12, "level_5raw.zip", raw);
        server.WriteFile(RootPath(12) + "level_5.txt", ListOf({{"level_5/main.lua", "print(5)"}, {"level_5raw/intro.txt", "raw text"}}));
        // Only the description fails; the raw archive itself stays available, so a missing request
        // for it is the updater's own decision.
        server.SetFault(Path("level_5raw.zip.txt"), c.fault);
        updater.DownloadSonApp("level_5", 0);
        ASSERT_TRUE(Run());
        // A missing optional archive is no failure: both cases end with the same single
        // completion, even though the list names the raw file.
        EXPECT_EQ(events, std::vector<std::string>{"complete level_5"});
        EXPECT_EQ(fs::exists(Writable("level_5raw/intro.txt")), c.rawInstalled);
        EXPECT_EQ(server.RequestCount(Path("level_5raw.zip.txt")), c.descriptionRequests);
        // The archive is requested only once its description has arrived, so the 404 case must
        // show no request for it.
        EXPECT_EQ(server.RequestCount(Path("level_5raw.zip")), c.rawInstalled ? 1u : 0u);
    }
}

}  // namespace
}  // namespace delivery::test

/*
 * Runs the app updater end to end against a local test server and judges it by three things: the
 * callbacks it raises, the requests the server saw and what lies on disk afterwards. A typical
 * test publishes a version, lays down an installed state, calls UpdateGame and steps frames until
 * a first callback lands in the shared outcome. A test that updates twice clears that outcome in
 * between, because the wait only asks whether it is empty. Failures are expected to leave the
 * installed list and the content files in agreement, so many checks look at files that must not
 * have appeared.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "delivery/transfer/SimpleDownload.h"
#include "delivery/updater/AppUpdateAndDownloader.h"
#include "delivery/updater/FileList.h"
#include "engine/core/Application.h"
#include "runtime/Util.h"
#include "config/AppConst.h"
#include "tests/delivery/support/DeliveryFixture.h"

namespace delivery::test {
namespace {

using LuaFramework::AppConst;
namespace fs = std::filesystem;

// Collects what the callbacks report, in order. done() is satisfied by the first event, so
// whatever is raised in a later frame, such as a second failure, is seen only if the test steps on
// before comparing.
struct Outcome {
    std::vector<std::string> events;
    std::vector<float> progress;
    bool done() const { return !events.empty(); }
};

// The handlers capture the fixture and write into its outcome, so they are valid only as long as
// the fixture lives. Tests may replace a handler, but then have to do the recording themselves if
// they still want to wait with Run.
class UpdateGameTest : public DeliveryFixture {
protected:
    UpdateGameTest() : updater(AppUpdateAndDownloader::Instance()) {
        // Files are published under version 12. Tests also pass 0 or -1 to UpdateGame and still
        // expect requests below RootPath(12), so this configured value has to agree with the
        // published one.
        AppConst::config.wrapVersion = 12;
        updater.OnComplete = [this](const std::string& app) { outcome.events.push_back("complete " + app); };
        updater.OnFail = [this](const std::string& app) { outcome.events.push_back("fail " + app); };
        updater.OnNoUpdate = [this] { outcome.events.push_back("no update"); };
        updater.OnProgress = [this](float p) { outcome.progress.push_back(p); };
    }
    // Installs the files and their list as if an earlier update had done it.
    void Install(const std::string& app, const Files& files) {
        for (auto& [path, contents] : files) WriteText(Writable(path), contents);
        // The digests come from the same contents that were just written, so list and disk agree
        // at first. Tests create a difference afterwards, by deleting or overwriting a file or by
        // publishing other contents.
        WriteText(Writable(app + ".txt"), ListOf(files));
    }
    bool Run() { return RunUntil([this] { return outcome.done(); }); }
    // Adds up the requests for the single files of one version. Asking twice for the same file
    // counts twice, and requests for the list or the zip are not included.
    std::size_t FileRequests(int version, const Files& files) {
        std::size_t count = 0;
        for (auto& [path, contents] : files) count += server.RequestCount("/" + RootPath(version) + path);
        return count;
    }

    AppUpdateAndDownloader& updater;
    Outcome outcome;
};

// One of the three lies outside the mainapp folder, so the tests also cover a list whose entries
// span several folders. In sorted order lua comes first and mainapp/b last.
const Files kThree{{"mainapp/a.vanta3d", "alpha"}, {"mainapp/b.vanta3d", "beta"}, {"lua/lua_comm.vanta3d", "gamma"}};

TEST_F(UpdateGameTest, IdenticalListsEndInNoUpdateWithoutATransfer) {
    Publish("mainapp", 12, kThree);
    Install("mainapp", kThree);
    // Equal text would not reveal that the list had been written again with the same contents; the
    // write time does.
    auto before = fs::last_write_time(Writable("mainapp.txt"));
    updater.UpdateGame("mainapp", 0);
    ASSERT_TRUE(Run());
    EXPECT_EQ(outcome.events, std::vector<std::string>{"no update"});
    EXPECT_EQ(FileRequests(12, kThree), 0u);
    EXPECT_EQ(fs::last_write_time(Writable("mainapp.txt")), before);
    EXPECT_FALSE(updater.hasUpdate);
}

// Covers both reasons to fetch a file: a has a new digest, while lua_comm has the same digest in
// both lists and is merely missing on disk. File b fits on both counts and must not be requested.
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
    // A download is written under the file's name plus an underscore and moved into place later,
    // so this name must be gone after a successful update.
    EXPECT_FALSE(fs::exists(Writable("mainapp/a.vanta3d_")));
    // Progress is finished files over files to fetch. Two of the three need fetching, which gives
    // 1/2 and 2/2; the unchanged file is not part of the total.
    EXPECT_EQ(outcome.progress, (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(AnalyticsEvents(), (std::vector<std::string>{"update_start", "update_completed"}));
    EXPECT_EQ(server.RequestCount("/" + RootPath(12) + "mainapp/b.vanta3d"), 0u) << "unchanged files stay";
    // Stays false if the file was not requested at all, so the final check covers both the request
    // and its query. The query carries the digest of the new contents, which makes the address
    // change whenever the file does.
    bool digestAsCacheBreaker = false;
    for (auto& request : server.Requests()) {
        if (request.path == "/" + RootPath(12) + "mainapp/a.vanta3d") {
            digestAsCacheBreaker = request.query == "ran=" + LuaFramework::Util::md5("alpha v2");
        }
    }
    EXPECT_TRUE(digestAsCacheBreaker);
}

// The updater stamps the folders it found whole beside the list; a file deleted afterwards moves its
// folder's stamp, so the next update still fetches it, and a folder that took new files is read
// again the time after.
TEST_F(UpdateGameTest, AFileDeletedAfterItsFolderWasStampedIsStillFetched) {
    Publish("mainapp", 12, kThree);
    Install("mainapp", kThree);
    // Folders changed moments before a stamp are never trusted; these have settled.
    std::this_thread::sleep_for(std::chrono::duration<double>(kStampSettleSeconds + 0.2));
    // Nothing needs fetching here, yet this run has to leave stamps for both folders. The second
    // half of the test depends on them.
    updater.UpdateGame("mainapp", 0);
    ASSERT_TRUE(Run());
    EXPECT_EQ(outcome.events, std::vector<std::string>{"no update"});
    const auto stamped = ReadInstalledForDiff(Writable("mainapp.txt")).stamps;
    EXPECT_TRUE(stamped.contains("mainapp") && stamped.contains("lua"));

    fs::remove(Writable("mainapp/b.vanta3d"));
    // Without the reset the wait would be satisfied by the "no update" of the first run.
    outcome = {};
    updater.UpdateGame("mainapp", 0);
    ASSERT_TRUE(Run());
    EXPECT_EQ(outcome.events, std::vector<std::string>{"complete mainapp"});
    EXPECT_EQ(ReadText(Writable("mainapp/b.vanta3d")), "beta");
    // The count spans both updates: none in the first, one in the second.
    EXPECT_EQ(server.RequestCount("/" + RootPath(12) + "mainapp/b.vanta3d"), 1u);
    const auto after = ReadInstalledForDiff(Writable("mainapp.txt")).stamps;
    EXPECT_FALSE(after.contains("mainapp")) << "it took a file after its stamp was taken";
    EXPECT_TRUE(after.contains("lua"));
}

// A list too long to compare inside one frame is compared on a worker, with the same outcome.
TEST_F(UpdateGameTest, ALongListIsComparedOffTheFrameWithTheSameFetchSet) {
    Files installed;
    for (int i = 0; i < 5000; ++i) installed["mainapp/many/f" + std::to_string(i) + ".bytes"] = "v1 " + std::to_string(i);
    Files published = installed;
    // These three have a new digest. The f100 removed below keeps its digest in both lists, so
    // only a look at the disk can find it. Together they make the four fetches expected at the
    // end.
    for (int i : {7, 2500, 4999}) published["mainapp/many/f" + std::to_string(i) + ".bytes"] = "v2";
    Publish("mainapp", 12, published);
    Install("mainapp", installed);
    fs::remove(Writable("mainapp/many/f100.bytes"));
    updater.UpdateGame("mainapp", 0);
    ASSERT_TRUE(Run());
    EXPECT_EQ(outcome.events, std::vector<std::string>{"complete mainapp"});
    std::size_t fetched = 0;
    // The comparison yields a bool that adds 0 or 1, so requests for the list itself are left out
    // of the count.
    for (auto& request : server.Requests()) fetched += request.path.find("/mainapp/many/") != std::string::npos;
    EXPECT_EQ(fetched, 4u);
    EXPECT_EQ(ReadText(Writable("mainapp/many/f100.bytes")), "v1 100");
    EXPECT_EQ(ReadText(Writable("mainapp/many/f2500.bytes")), "v2");
    EXPECT_EQ(ReadText(Writable("mainapp.txt")), ListOf(published));
}

// Nothing is installed, not even a list, so all three files are missing and each finished one adds
// a third.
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
        // rfind with position 0 can match only at the start of the line, so this is a prefix test
        // that does not search the rest of the text.
        if (line.text.rfind("DownloadSingleFiles>> start load:", 0) == 0) started.push_back(line.text);
    }
    ASSERT_EQ(started.size(), 3u);
    // The log names the temporary file, hence the trailing underscore.
    EXPECT_NE(started.front().find("mainapp/b.vanta3d_"), std::string::npos)
        << "the list is sorted; its last entry is requested first";
}

// If the carriage return stayed attached to the digest, each entry would differ from the installed
// list and all files would be fetched instead of ending in "no update".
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
    // Even with nothing to do, the callback must not run inside UpdateGame; the caller gets
    // control back first and hears the result one frame later.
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
    // The two level cases sit on either side of the limit: 30 changed files are still fetched
    // singly, 31 switch to the zip. mainapp stays with single files even at 200.
    for (const Case& c : {Case{"mainapp", 200, false}, Case{"level_7", 31, true}, Case{"level_8", 30, false}}) {
        SCOPED_TRACE(c.app);
        Files files;
        for (int i = 0; i < c.changed; ++i) files[c.app + "/f" + std::to_string(i) + ".bytes"] = "content " + std::to_string(i);
        Publish(c.app, 12, files);
        outcome = {};
        // Request counts are compared for each case, so the log must not carry over from the
        // previous one.
        server.ClearLog();
        updater.UpdateGame(c.app, 12);
        ASSERT_TRUE(Run());
        EXPECT_EQ(outcome.events.back(), "complete " + c.app);
        EXPECT_EQ(server.RequestCount("/" + RootPath(12) + c.app + ".zip") > 0, c.wholePackage);
        // With a package no listed file may be requested singly; without one each is requested
        // exactly once in total. The installed files and list have to come out the same either
        // way.
        EXPECT_EQ(FileRequests(12, files), c.wholePackage ? 0u : files.size());
        EXPECT_EQ(ReadText(Writable(c.app + ".txt")), ListOf(files));
        for (auto& [path, contents] : files) EXPECT_EQ(ReadText(Writable(path)), contents) << path;
    }
}

TEST_F(UpdateGameTest, AFileWhoseBytesDoNotMatchItsDigestIsNeverInstalled) {
    Publish("mainapp", 12, kThree);
    server.WriteFile(RootPath(12) + "mainapp/a.vanta3d", "tampered");
    // Leaves an empty list on disk and no content. All three files need fetching, and a list
    // rewritten by mistake would show up as text that is no longer empty.
    Install("mainapp", {});
    updater.UpdateGame("mainapp", 12);
    ASSERT_TRUE(Run());
    // The extra frames let late callbacks arrive, so the comparison also proves that the failure
    // is reported once and followed by a single "complete".
    Step(5);
    EXPECT_EQ(outcome.events, (std::vector<std::string>{"fail mainapp", "complete mainapp"}));
    EXPECT_FALSE(fs::exists(Writable("mainapp/a.vanta3d")));
    EXPECT_FALSE(fs::exists(Writable("mainapp/b.vanta3d"))) << "nothing is swapped in when the group fails";
    EXPECT_EQ(ReadText(Writable("mainapp.txt")), "") << "the installed list is not rewritten";
}

TEST_F(UpdateGameTest, ACutOffFileFailsTheUpdateOnce) {
    Publish("mainapp", 12, kThree);
    vanta::test::ServerFault cut;
    // The contents of b are the four bytes "beta", so the connection ends halfway through the
    // body.
    cut.cutAfterBytes = 2;
    server.SetFault("/" + RootPath(12) + "mainapp/b.vanta3d", cut);
    updater.UpdateGame("mainapp", 12);
    ASSERT_TRUE(Run());
    // Other transfers of the group may still be ending. None of them may raise a second "fail" in
    // these frames.
    Step(30);
    EXPECT_EQ(outcome.events, (std::vector<std::string>{"fail mainapp", "complete mainapp"}));
    EXPECT_FALSE(fs::exists(Writable("mainapp.txt")));
    EXPECT_FALSE(fs::exists(Writable("mainapp/b.vanta3d")));
}

TEST_F(UpdateGameTest, AListFailureCallsFailThenCompleteAndAClearedCompleteStaysSilent) {
    PublishArchive(12, "mainapp.zip", kThree);  // the probe answers, the list does not exist
    updater.OnFail = [this](const std::string& app) {
        outcome.events.push_back("fail " + app);
        // Cleared from inside the failure callback, while the updater is about to call it. The
        // updater therefore has to look at OnComplete after OnFail has returned, and cope with it
        // being empty.
        updater.OnComplete = nullptr;
    };
    updater.UpdateGame("mainapp", 12);
    ASSERT_TRUE(Run());
    // Gives a "complete" that was merely postponed the chance to show itself.
    Step(3);
    EXPECT_EQ(outcome.events, std::vector<std::string>{"fail mainapp"});
    EXPECT_TRUE(log.Contains(vanta::LogType::Error, "AppUpdateAndDownload>> 更新失败:"));
}

TEST_F(UpdateGameTest, AListEntryOutsideTheDataFolderFailsTheUpdate) {
    PublishArchive(12, "mainapp.zip", kThree);
    // The digest is well formed, so the entry can be refused only because of its path, which would
    // resolve to a place beside the data folder.
    server.WriteFile(RootPath(12) + "mainapp.txt", "../escape.txt|" + LuaFramework::Util::md5("x") + "\n");
    updater.UpdateGame("mainapp", 12);
    ASSERT_TRUE(Run());
    EXPECT_EQ(outcome.events.front(), "fail mainapp");
    EXPECT_FALSE(fs::exists(Writable("../escape.txt")));
    // The temporary name is checked as well, because a refusal that came only at the swap-in would
    // already have written there.
    EXPECT_FALSE(fs::exists(Writable("../escape.txt_")));
}

TEST_F(UpdateGameTest, AServerThatDiesMidGroupFailsWithoutInstallingAnything) {
    Files many;
    // The fill letter starts again at 'a' after 26 files; files 0 and 26 share their contents but
    // not their paths.
    for (int i = 0; i < 40; ++i) many["mainapp/f" + std::to_string(i)] = std::string(1000, static_cast<char>('a' + i % 26));
    Publish("mainapp", 12, many);
    for (auto& [path, contents] : many) {
        vanta::test::ServerFault slow;
        // The delay keeps part of the group in transfer when the server stops. Answered at once,
        // all 40 files might be through before the test reacts.
        slow.delaySeconds = 0.05;
        server.SetFault("/" + RootPath(12) + path, slow);
    }
    updater.UpdateGame("mainapp", 12);
    // Waits until at least one file has been reported finished, so the failure meets a group that
    // is partly downloaded. That finished file must not be installed either.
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
    // The update compares the list's digests, not the bytes on disk, so a is fetched again
    // although it is already right. What matters is that the list is rewritten, which makes the
    // second run end in "no update".
    EXPECT_EQ(outcome.events, std::vector<std::string>{"complete mainapp"});
    EXPECT_EQ(ReadText(Writable("mainapp.txt")), ListOf(v2));
    outcome = {};
    updater.UpdateGame("mainapp", 12);
    ASSERT_TRUE(Run());
    EXPECT_EQ(outcome.events, std::vector<std::string>{"no update"});
}


// Every entry of the installed list names a file that holds what its MD5 says.
void ExpectTheListDescribesTheFiles(const fs::path& list, const fs::path& folder) {
    for (auto& [path, md5] : ReadInstalledList(list)) {
        // Stays empty when the file cannot be read, so a missing file is reported as a mismatch
        // with its path instead of ending the loop with an exception.
        std::string actual;
        try {
            actual = LuaFramework::Util::md5file(folder / path);
        } catch (const std::exception&) {
        }
        EXPECT_EQ(actual, md5) << path;
    }
}

// Matches names ending in an underscore or containing ".part", for folders as well as files. A
// name such as "mainapp.txt.writing" is not matched, which matters where a test puts a folder of
// that name in the way.
std::vector<std::string> LeftoverTemporaryFiles(const fs::path& folder) {
    std::vector<std::string> found;
    for (auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.back() == '_' || name.find(".part") != std::string::npos) found.push_back(entry.path().string());
    }
    return found;
}

TEST_F(UpdateGameTest, AFailedSwapInFailsTheUpdateAndTheListStaysTrue) {
    struct Case {
        const char* name;
        const char* obstacle;  // a folder where the swap-in needs a file
    };
    // Each path has one level more than the place it blocks. The folder standing in the way is
    // therefore not empty, and neither a rename nor a plain remove can clear it.
    const Case cases[] = {
        {"a file cannot be moved into place", "mainapp/b.vanta3d/inside"},
        {"the list cannot be written", "mainapp.txt.writing/inside"},
    };
    // All three files change, so there are others to move besides the one that is blocked, and the
    // failure can strike a swap-in that is partly done.
    Files v2 = kThree;
    v2["mainapp/a.vanta3d"] = "alpha v2";
    v2["mainapp/b.vanta3d"] = "beta v2";
    v2["lua/lua_comm.vanta3d"] = "gamma v2";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Install("mainapp", kThree);
        Publish("mainapp", 12, v2);
        // In the first case the installed b is a regular file at this place and has to go before a
        // folder can be created there.
        fs::remove_all(Writable(c.obstacle).parent_path());
        fs::create_directories(Writable(c.obstacle));
        outcome = {};
        updater.UpdateGame("mainapp", 12);
        ASSERT_TRUE(Run());
        EXPECT_EQ(outcome.events, (std::vector<std::string>{"fail mainapp", "complete mainapp"}));
        // Only listed entries are checked. Where b's place is taken by a folder, the list passes
        // only if it no longer names b with its old digest.
        ExpectTheListDescribesTheFiles(Writable("mainapp.txt"), Writable());
        EXPECT_TRUE(LeftoverTemporaryFiles(Writable()).empty());

        // With the obstacle gone and the server back on the old version, everything comes right.
        fs::remove_all(Writable(c.obstacle).parent_path());
        Publish("mainapp", 12, kThree);
        outcome = {};
        updater.UpdateGame("mainapp", 12);
        ASSERT_TRUE(Run());
        // Either "complete" or "no update" is accepted, since it depends on what the failed run
        // left behind. The list and contents below settle whether the state is right.
        ASSERT_EQ(outcome.events.size(), 1u);
        EXPECT_NE(outcome.events.front(), "fail mainapp");
        EXPECT_EQ(ReadText(Writable("mainapp.txt")), ListOf(kThree));
        for (auto& [path, contents] : kThree) EXPECT_EQ(ReadText(Writable(path)), contents) << path;
    }
}

TEST_F(UpdateGameTest, ListEntriesThatAreNotContentFailTheUpdateAndTouchNothing) {
    WriteText(Writable("settings.json"), "{\"kept\": 1}");
    const std::string digest = LuaFramework::Util::md5("x");
    // The first two have an empty or blank path. The others name plain files in the data folder
    // itself; level_1.txt, for instance, has the form of another app's installed list.
    const std::string cases[] = {
        "|" + digest,
        "   |" + digest,
        "settings.json|" + digest,
        "Data.db|" + digest,
        "level_1.txt|" + digest,
        "transfers.pending|" + digest,
    };
    for (const auto& line : cases) {
        SCOPED_TRACE(line);
        // The bad line comes after three good entries, so the refusal has to cover the whole list
        // and not just skip one line.
        server.WriteFile(RootPath(12) + "mainapp.txt", ListOf(kThree) + line + "\n");
        PublishArchive(12, "mainapp.zip", kThree);
        outcome = {};
        updater.UpdateGame("mainapp", 12);
        ASSERT_TRUE(Run());
        EXPECT_EQ(outcome.events.front(), "fail mainapp");
        EXPECT_EQ(ReadText(Writable("settings.json")), "{\"kept\": 1}");
        EXPECT_FALSE(fs::exists(Writable("mainapp.txt")));
        EXPECT_TRUE(log.Contains(vanta::LogType::Error, "refused list line"));
    }
}

TEST_F(UpdateGameTest, WhiteSpaceAfterAnInstalledDigestDoesNotFetchTheFileAgain) {
    Publish("mainapp", 12, kThree);
    for (auto& [path, contents] : kThree) WriteText(Writable(path), contents);
    std::string list;
    // Both a space and a carriage return follow the digest here. Unless both are dropped before
    // comparing, all three files would look changed.
    for (auto& [path, contents] : kThree) list += path + "|" + LuaFramework::Util::md5(contents) + " \r\n";
    WriteText(Writable("mainapp.txt"), list);
    updater.UpdateGame("mainapp", 12);
    ASSERT_TRUE(Run());
    EXPECT_EQ(outcome.events, std::vector<std::string>{"no update"});
    EXPECT_EQ(FileRequests(12, kThree), 0u);
}

TEST_F(UpdateGameTest, TemporaryFilesGoAfterAFailureAndAtTheNextStart) {
    Files many;
    for (int i = 0; i < 6; ++i) many["mainapp/f" + std::to_string(i)] = std::string(5000, static_cast<char>('a' + i));
    Publish("mainapp", 12, many);
    // The list is worked from its end, so f0 is requested last and its failure comes when the
    // other files have already been started.
    server.SetFault("/" + RootPath(12) + "mainapp/f0", vanta::test::ServerFault{.status = 500});
    updater.UpdateGame("mainapp", 12);
    ASSERT_TRUE(Run());
    EXPECT_EQ(outcome.events.front(), "fail mainapp");
    // Transfers that were under way when the update failed need some frames to end and have their
    // files removed.
    Step(30);
    EXPECT_EQ(LeftoverTemporaryFiles(Writable()), std::vector<std::string>{}) << "after a failure";

    // A run that ends in the middle (here: the transfers stop, then the updater goes as with the
    // process) leaves files in transfer; the next start removes them.
    server.SetFault("/" + RootPath(12) + "mainapp/f0", vanta::test::ServerFault{.neverAnswer = true});
    outcome = {};
    updater.UpdateGame("mainapp", 12);
    ASSERT_TRUE(RunUntil([&] { return outcome.progress.size() >= 5; }));
    updater.CancelDownload();
    // The fixture's updater reference belongs to the destroyed object from here on and must not be
    // used again in this test.
    vanta::DestroyImmediate(&updater.gameObject());
    // Makes sure there is something to clean up; otherwise the check after the next start would
    // pass without proving anything.
    ASSERT_FALSE(LeftoverTemporaryFiles(Writable()).empty());
    AppUpdateAndDownloader::Instance();
    EXPECT_EQ(LeftoverTemporaryFiles(Writable()), std::vector<std::string>{}) << "at the next start";
    for (auto& [path, contents] : many) EXPECT_FALSE(fs::exists(Writable(path))) << "content is never touched";
}

TEST_F(UpdateGameTest, AFileWhoseLastBytesDoNotReachTheDiskIsAFailedDownload) {
    // The last piece of the body stays in the file's buffer until the file is closed, and only
    // then finds the disk full.
    const std::size_t size = 2 * 65536 + 100;
    // The requested path embeds the server's own address with its port, which is known only at run
    // time, so it has to be put together here.
    const std::string path = RootPath(updater.currentVersion()) + "files/http:/127.0.0.1:" + std::to_string(server.port()) +
                             "/file/kivra314/big.bytes";
    server.WriteFile(path, IncompressibleText(size));
    std::vector<std::string> results;
    {
        // The limit ends with this block. The wait stands inside it because the file must be
        // closed while the limit still holds.
        FileSizeLimit fullDisk(2 * 65536 + 50);
        updater.DownloadAFile("mainapp", "files/big.bytes", "files/big.bytes", {},
                              [&results] { results.push_back("complete"); }, [&results] { results.push_back("fail"); },
                              false);
        ASSERT_TRUE(RunUntil([&] { return !results.empty(); }));
    }
    EXPECT_EQ(results, std::vector<std::string>{"fail"});
    EXPECT_FALSE(fs::exists(Writable("files/big.bytes")));
    EXPECT_FALSE(fs::exists(Writable("files/big.bytes_")));
}

TEST_F(UpdateGameTest, AnEndlessOrOversizedBodyOfAListedFileStops) {
    const std::string big = RootPath(12) + "mainapp/a.vanta3d";
    Publish("mainapp", 12, kThree);
    // Announced larger than a file held in memory may be.
    server.SetFault("/" + big, vanta::test::ServerFault{.contentLength = CustomDownloader::SimpleDownload::kMaxBodyBytes + 1});
    updater.UpdateGame("mainapp", 12);
    ASSERT_TRUE(Run());
    EXPECT_EQ(outcome.events.front(), "fail mainapp");
    EXPECT_TRUE(LeftoverTemporaryFiles(Writable()).empty());
}

TEST_F(UpdateGameTest, AProgressHandlerThatCancelsOrRestartsTheUpdateIsSafe) {
    Files many;
    for (int i = 0; i < 6; ++i) many["mainapp/f" + std::to_string(i)] = std::string(2000, static_cast<char>('a' + i));
    Publish("mainapp", 12, many);
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "UpdateGame again" : "CancelDownload");
        // The restart case needs all files to count as missing again; removing a list that does
        // not exist is no error.
        fs::remove(Writable("mainapp.txt"));
        outcome = {};
        int reports = 0;
        updater.OnProgress = [&, restart](float) {
            // Acts on the second report only, when two of six files are done and four are
            // outstanding. The count runs on afterwards, so the restarted update is not restarted
            // again.
            if (++reports != 2) return;
            if (restart) {
                updater.UpdateGame("mainapp", 12);
            } else {
                updater.CancelDownload();
            }
        };
        updater.UpdateGame("mainapp", 12);
        if (restart) {
            ASSERT_TRUE(Run());
            // Exactly one event: the run that was replaced may add neither a "complete" nor a
            // "fail" of its own.
            EXPECT_EQ(outcome.events, std::vector<std::string>{"complete mainapp"});
            EXPECT_EQ(ReadText(Writable("mainapp.txt")), ListOf(many));
        } else {
            ASSERT_TRUE(RunUntil([&] { return reports >= 2; }));
            // Transfers already under way may still end in these frames. After a cancel they must
            // neither raise an event nor lead to an installed list.
            Step(60);
            EXPECT_TRUE(outcome.events.empty());
            EXPECT_FALSE(fs::exists(Writable("mainapp.txt")));
        }
    }
}

}  // namespace
}  // namespace delivery::test

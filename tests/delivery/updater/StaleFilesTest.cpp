/*
 * Checks which files a package update removes from the writable directory. Each test writes an
 * installed state with its old list, publishes version 12, runs UpdateGame and then looks at the
 * disk. Files that only the old list names may go, and only after the update has succeeded. The
 * updater's callbacks append to events, which the waiting loops poll.
 */
#include <gtest/gtest.h>

#include "delivery/updater/AppUpdateAndDownloader.h"
#include "config/AppConst.h"
#include "tests/delivery/support/DeliveryFixture.h"

namespace delivery::test {
namespace {

namespace fs = std::filesystem;

class StaleFilesTest : public DeliveryFixture {
protected:
    StaleFilesTest() : updater(AppUpdateAndDownloader::Instance()) {
        LuaFramework::AppConst::config.wrapVersion = 12;
        updater.OnComplete = [this](const std::string& app) { events.push_back("complete " + app); };
        updater.OnFail = [this](const std::string& app) { events.push_back("fail " + app); };
        updater.OnNoUpdate = [this] { events.push_back("no update"); };
    }
    AppUpdateAndDownloader& updater;
    std::vector<std::string> events;
};

TEST_F(StaleFilesTest, AfterAnUpdateOnlyTheFilesThePreviousListNamedAndTheNewOneDoesNotAreDeleted) {
    const Files before{{"mainapp/a.vanta3d", "a"}, {"mainapp/gone.vanta3d", "gone"}, {"lua/old.vanta3d", "old"}};
    for (auto& [path, contents] : before) WriteText(Writable(path), contents);
    // A list that names what is not content must not make the update delete it.
    WriteText(Writable("outside.txt"), "not the package's");
    WriteText(Writable("mainapp.txt"), ListOf(before) + "../outside.txt|0123456789abcdef0123456789abcdef\n");
    // This file shares a folder with package files but is in neither list: deletion has to go by
    // the lists, not by what lies in the folder.
    WriteText(Writable("mainapp/mine.bytes"), "no list named it");

    const Files after{{"mainapp/a.vanta3d", "a, changed"}, {"mainapp/new.vanta3d", "new"}};
    Publish("mainapp", 12, after);
    updater.UpdateGame("mainapp", 0);
    ASSERT_TRUE(RunUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{"complete mainapp"});
    for (auto& [path, contents] : after) EXPECT_EQ(ReadText(Writable(path)), contents);
    EXPECT_FALSE(fs::exists(Writable("mainapp/gone.vanta3d")));
    EXPECT_FALSE(fs::exists(Writable("lua/old.vanta3d")));
    EXPECT_EQ(ReadText(Writable("mainapp/mine.bytes")), "no list named it");
    EXPECT_EQ(ReadText(Writable("outside.txt")), "not the package's");
    EXPECT_EQ(ReadText(Writable("mainapp.txt")), ListOf(after));
}

// The changed file answers 404, so the update cannot finish. The old list must stay too: it is the
// record from which a later update can tell that gone.vanta3d is stale.
TEST_F(StaleFilesTest, AFailedUpdateDeletesNothing) {
    const Files before{{"mainapp/a.vanta3d", "a"}, {"mainapp/gone.vanta3d", "gone"}};
    for (auto& [path, contents] : before) WriteText(Writable(path), contents);
    WriteText(Writable("mainapp.txt"), ListOf(before));
    Publish("mainapp", 12, {{"mainapp/a.vanta3d", "a, changed"}});
    server.SetFault("/" + RootPath(12) + "mainapp/a.vanta3d", vanta::test::ServerFault{.status = 404});
    updater.UpdateGame("mainapp", 0);
    // Two events are awaited, so the disk is examined after the updater's second callback and not
    // right after the first.
    ASSERT_TRUE(RunUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(ReadText(Writable("mainapp/gone.vanta3d")), "gone");
    EXPECT_EQ(ReadText(Writable("mainapp.txt")), ListOf(before));
}

}  // namespace
}  // namespace delivery::test

// The free-space check of a per-file update against the loopback server: a list whose lines give
// sizes is refused before any file is fetched; a list without sizes is refused file by file before a
// byte is written. The file system's answer is stood in for (a nearly full disk cannot be made on
// demand); the sums and checks are the shipped ones.
#include <gtest/gtest.h>

#include <atomic>

#include "delivery/updater/AppUpdateAndDownloader.h"
#include "delivery/updater/FileList.h"
#include "engine/io/FreeSpace.h"
#include "runtime/Util.h"
#include "config/AppConst.h"
#include "tests/delivery/support/DeliveryFixture.h"

namespace delivery::test {
namespace {

using LuaFramework::AppConst;
namespace fs = std::filesystem;

std::atomic<std::uint64_t> freeBytes{0};

// While it lives the writable folder's file system has `bytes` free.
class FreeSpaceOf {
public:
    explicit FreeSpaceOf(std::uint64_t bytes) {
        freeBytes = bytes;
        vanta::SetFreeSpaceQueryForTesting([](const fs::path&) -> std::optional<std::uint64_t> { return freeBytes.load(); });
    }
    ~FreeSpaceOf() { vanta::SetFreeSpaceQueryForTesting(nullptr); }
    FreeSpaceOf(const FreeSpaceOf&) = delete;
    FreeSpaceOf& operator=(const FreeSpaceOf&) = delete;
};

// The list as vanta-pack publish writes it: path, MD5 and size.
std::string SizedListOf(const Files& files) {
    std::string list;
    for (auto& [path, contents] : files)
        list += path + "|" + LuaFramework::Util::md5(contents) + "|" + std::to_string(contents.size()) + "\n";
    return list;
}

const Files kInstalled{{"mainapp/a.vanta3d", "old a"}, {"mainapp/b.vanta3d", "old b"}, {"lua/lua.vanta3d", "lua"}};
// Two changed files of 4000 and 6000 bytes: 10000 bytes to fetch.
const Files kPublished{{"mainapp/a.vanta3d", std::string(4000, 'a')},
                       {"mainapp/b.vanta3d", std::string(6000, 'b')},
                       {"lua/lua.vanta3d", "lua"}};

class FreeSpaceTest : public DeliveryFixture {
protected:
    FreeSpaceTest() : updater(AppUpdateAndDownloader::Instance()) {
        AppConst::config.wrapVersion = 12;
        updater.OnComplete = [this](const std::string& app) { events.push_back("complete " + app); };
        updater.OnFail = [this](const std::string& app) { events.push_back("fail " + app); };
        updater.OnNoUpdate = [this] { events.push_back("no update"); };
        for (auto& [path, contents] : kInstalled) WriteText(Writable(path), contents);
        WriteText(Writable("mainapp.txt"), ListOf(kInstalled));
    }
    void PublishWithList(const std::string& list) {
        Publish("mainapp", 12, kPublished);
        server.WriteFile(RootPath(12) + "mainapp.txt", list);
    }
    bool Run() {
        const bool called = RunUntil([this] { return !events.empty() && events.back().starts_with("complete"); });
        RunUntil([] { return false; }, 10);
        return called;
    }
    std::size_t FileRequests() const {
        std::size_t count = 0;
        for (auto& [path, contents] : kPublished) count += server.RequestCount("/" + RootPath(12) + path);
        return count;
    }
    // The old content is whole and nothing of the new one (no temporary or partial file) is on disk.
    void ExpectNothingWritten() {
        for (auto& [path, contents] : kInstalled) EXPECT_EQ(ReadText(Writable(path)), contents) << path;
        EXPECT_EQ(ReadText(Writable("mainapp.txt")), ListOf(kInstalled));
        for (const auto& entry : fs::recursive_directory_iterator(Writable())) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.ends_with("_") || name.ends_with(".part") || name.ends_with(".writing")) << entry.path();
        }
    }
    void ExpectRefused() {
        EXPECT_EQ(events, (std::vector<std::string>{"fail mainapp", "complete mainapp"}));
        EXPECT_EQ(AnalyticsEvents(), (std::vector<std::string>{"update_start", "update_fail"}));
        ExpectNothingWritten();
    }

    AppUpdateAndDownloader& updater;
    std::vector<std::string> events;
};

TEST_F(FreeSpaceTest, AListWithSizesThatDoNotFitIsRefusedBeforeAnyFileIsFetched) {
    PublishWithList(SizedListOf(kPublished));
    FreeSpaceOf space(9999);  // one byte short of the two changed files
    updater.UpdateGame("mainapp", 0);
    ASSERT_TRUE(Run());
    ExpectRefused();
    EXPECT_EQ(FileRequests(), 0u);
}

TEST_F(FreeSpaceTest, AListWithSizesThatFitIsInstalledAndKeptAsReceived) {
    PublishWithList(SizedListOf(kPublished));
    FreeSpaceOf space(10000);  // exactly what the changed files take
    updater.UpdateGame("mainapp", 0);
    ASSERT_TRUE(Run());
    EXPECT_EQ(events, std::vector<std::string>{"complete mainapp"});
    for (auto& [path, contents] : kPublished) EXPECT_EQ(ReadText(Writable(path)), contents) << path;
    EXPECT_EQ(ReadText(Writable("mainapp.txt")), SizedListOf(kPublished));
    EXPECT_EQ(FileRequests(), 2u);
}

TEST_F(FreeSpaceTest, AListWithoutSizesIsCheckedFileByFileBeforeAByteIsWritten) {
    // Lines of an older publisher, and lines whose third field is something else than a size: the
    // group check has nothing to add up, each file is checked as it is about to be written.
    const std::string otherField = "mainapp/a.vanta3d|" + LuaFramework::Util::md5(kPublished.at("mainapp/a.vanta3d")) +
                                   "|ab12\nmainapp/b.vanta3d|" +
                                   LuaFramework::Util::md5(kPublished.at("mainapp/b.vanta3d")) + "| |x\n";
    for (const std::string& list : {ListOf(kPublished), otherField}) {
        SCOPED_TRACE(list.substr(0, 40));
        events.clear();
        server.ClearLog();
        native->ClearRecords();
        PublishWithList(list);
        FreeSpaceOf space(5000);  // takes a, not b
        updater.UpdateGame("mainapp", 0);
        ASSERT_TRUE(Run());
        ExpectRefused();
        EXPECT_GE(FileRequests(), 1u) << "the sizes were learnt from the answers";
    }
}

TEST(ListedSizeTest, TheThirdFieldCountsOnlyWhenItIsADecimalNumber) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"a|md5|123", 123},
        {"a|md5| 77 \r", 77},
        {"a|md5|5|more|fields", 5},
        {"a|md5", std::nullopt},
        {"a|md5|", std::nullopt},
        {"a|md5|-1", std::nullopt},
        {"a|md5|1e3", std::nullopt},
        {"a|md5|99999999999999999999999", UINT64_MAX},
    };
    for (const auto& [line, size] : cases) EXPECT_EQ(ListedSize(line), size) << line;

    const std::vector<std::string> lines = {"a|m|10", "b|m", "", "c|m|" + std::to_string(UINT64_MAX), "d|m|5"};
    const std::vector<FileListEntry> needed = {{"a", "m", {}}, {"b", "m", {}}, {"c", "m", {}}, {"d", "m", {}}};
    const auto sum = SumListedSizes(lines, needed);
    EXPECT_EQ(sum.bytes, UINT64_MAX) << "a sum past the largest count saturates";
    EXPECT_EQ(sum.unsized, 1u);
    EXPECT_EQ(SumListedSizes(lines, {{"a", "m", {}}, {"d", "m", {}}}).bytes, 15u);
}

}  // namespace
}  // namespace delivery::test

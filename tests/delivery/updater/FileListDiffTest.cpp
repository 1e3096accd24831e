#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>
#include <string>
#include <unordered_map>
#include <vector>

#include "delivery/updater/FileList.h"
#include "engine/core/Application.h"

namespace delivery::test {
namespace {

namespace fs = std::filesystem;

// A data folder where every listed file is installed with the MD5 the list gives; each case then
// changes the disk or the list behind the updater's back.
class FileListDiffTest : public ::testing::Test {
public:
    void SetUp() override {
        std::random_device device;
        root_ = fs::temp_directory_path() / ("vanta-diff-" + std::to_string(device()) + std::to_string(device()));
        saved_ = vanta::App().persistentDataPath;
        vanta::App().persistentDataPath = root_;
        for (const char* path : {"mainapp/a.vanta3d", "mainapp/b.vanta3d", "mainapp/sub/c.vanta3d", "lua/d.vanta3e",
                                 "top.bytes"}) {
            lines_.push_back(std::string(path) + "|md5-" + path + "|10");
            installed_.push_back(std::string(path) + "|md5-" + path);
            Write(path);
        }
    }
    void TearDown() override {
        vanta::App().persistentDataPath = saved_;
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // A fresh folder and list, for the next case of a table.
    void Reset() {
        TearDown();
        lines_.clear();
        installed_.clear();
        SetUp();
    }
    void Write(const std::string& path, const std::string& text = "x") {
        fs::create_directories((root_ / path).parent_path());
        std::ofstream(root_ / path) << text;
    }
    fs::path ListFile() const { return root_ / "mainapp.txt"; }
    void WriteInstalledList() {
        fs::create_directories(root_);
        std::ofstream(ListFile(), std::ios::binary | std::ios::trunc) << JoinListLines(installed_);
    }
    // Diffs against the installed list as the updater reads it from disk, stamp record and all.
    ListDiff Diff(const std::vector<std::string>& lines) {
        if (!fs::exists(ListFile())) WriteInstalledList();
        return DiffAgainstInstalled(lines, ReadInstalledForDiff(ListFile()), 0.0);
    }
    // The state before a change as an earlier update leaves it: every file there, its folders
    // stamped beside the list.
    void RecordStamps() {
        WriteInstalledList();
        const ListDiff diff = Diff(lines_);
        ASSERT_TRUE(diff.needed.empty());
        RecordFolderStamps(ListFile(), diff.verified, {});
        ASSERT_FALSE(ReadInstalledForDiff(ListFile()).stamps.empty());
        // File-system clocks tick coarsely; the change comes on a later tick, as in real use.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    std::vector<std::string> Needed(const std::vector<std::string>& lines) {
        const ListDiff diff = Diff(lines);
        EXPECT_FALSE(diff.refusedLine) << diff.refusedReason;
        std::vector<std::string> paths;
        for (const auto& entry : diff.needed) {
            const auto first = entry.path.find_first_not_of(' '), last = entry.path.find_last_not_of(' ');
            EXPECT_EQ(entry.local, root_ / entry.path.substr(first, last - first + 1)) << "the trimmed path on disk";
            paths.push_back(entry.path);
        }
        return paths;
    }

    fs::path root_, saved_;
    std::vector<std::string> lines_;
    std::vector<std::string> installed_;  // the installed list's lines
};

using Paths = std::vector<std::string>;

TEST_F(FileListDiffTest, OnlyWhatChangedOnTheListOrOnDiskIsFetched) {
    EXPECT_EQ(Needed(lines_), Paths{});

    struct Case {
        const char* name;
        void (*change)(FileListDiffTest&);
        Paths needed;
    };
    const Case cases[] = {
        {"a file deleted with its MD5 unchanged",
         [](FileListDiffTest& t) { fs::remove(t.root_ / "mainapp/b.vanta3d"); }, {"mainapp/b.vanta3d"}},
        {"a file replaced behind the updater's back (never hashed)",
         [](FileListDiffTest& t) { t.Write("mainapp/a.vanta3d", "other bytes"); }, {}},
        {"a file replaced by a folder",
         [](FileListDiffTest& t) {
             fs::remove(t.root_ / "top.bytes");
             fs::create_directories(t.root_ / "top.bytes");
         },
         {"top.bytes"}},
        {"a folder renamed",
         [](FileListDiffTest& t) { fs::rename(t.root_ / "mainapp", t.root_ / "mainapp-old"); },
         {"mainapp/a.vanta3d", "mainapp/b.vanta3d", "mainapp/sub/c.vanta3d"}},
        {"a folder replaced by a link to a copy",
         [](FileListDiffTest& t) {
             fs::rename(t.root_ / "lua", t.root_ / "lua-copy");
             fs::create_directory_symlink(t.root_ / "lua-copy", t.root_ / "lua");
         },
         {}},
        {"a file replaced by a dangling link",
         [](FileListDiffTest& t) {
             fs::remove(t.root_ / "mainapp/sub/c.vanta3d");
             fs::create_symlink(t.root_ / "gone", t.root_ / "mainapp/sub/c.vanta3d");
         },
         {"mainapp/sub/c.vanta3d"}},
    };
    // Each change gives the same set whatever the stamp record says: none at all, one taken just
    // before the change, one left by an older copy of the list, or a damaged one.
    enum class Record { None, BeforeTheChange, ForAnOlderList, Damaged };
    for (const Record record : {Record::None, Record::BeforeTheChange, Record::ForAnOlderList, Record::Damaged}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", stamp record " + std::to_string(static_cast<int>(record)));
            Reset();
            if (record != Record::None) RecordStamps();
            if (record == Record::ForAnOlderList) {
                // Another writer (an archive install) put a new copy of the list in place.
                fs::remove(ListFile());
                WriteInstalledList();
                EXPECT_TRUE(ReadInstalledForDiff(ListFile()).stamps.empty());
            }
            if (record == Record::Damaged) {
                std::ofstream(FolderStampsFile(ListFile()), std::ios::app) << "mainapp|1|x|3\n";
                EXPECT_TRUE(ReadInstalledForDiff(ListFile()).stamps.empty());
            }
            c.change(*this);
            EXPECT_EQ(Needed(lines_), c.needed);
        }
    }
}

// The stamp record is what spares the folder reads: with it, an unchanged folder is not read, yet a
// file that went from it since is still found missing.
TEST_F(FileListDiffTest, AStampThatHeldSparesTheReadAndOneThatMovedDoesNot) {
    RecordStamps();
    const auto recorded = ReadInstalledForDiff(ListFile()).stamps;
    EXPECT_EQ(recorded.size(), 4u);  // "", "mainapp", "mainapp/sub", "lua"
    EXPECT_TRUE(Needed(lines_).empty());
    fs::remove(root_ / "lua/d.vanta3e");
    const ListDiff diff = Diff(lines_);
    ASSERT_EQ(diff.needed.size(), 1u);
    EXPECT_EQ(diff.needed[0].path, "lua/d.vanta3e");
    EXPECT_FALSE(diff.verified.contains("lua")) << "a folder with a missing file is not vouched for";
    EXPECT_EQ(diff.verified.at("mainapp"), recorded.at("mainapp"));

    // Folders that took new files are left out of the next record, and a folder that changed too
    // recently to be sure of is not vouched for.
    RecordFolderStamps(ListFile(), diff.verified, {"mainapp/sub/c.vanta3d"});
    const auto next = ReadInstalledForDiff(ListFile()).stamps;
    EXPECT_FALSE(next.contains("mainapp/sub"));
    EXPECT_TRUE(next.contains("mainapp"));
    Write("mainapp/fresh.bytes");
    const ListDiff settled = DiffAgainstInstalled(lines_, ReadInstalledForDiff(ListFile()), kStampSettleSeconds);
    EXPECT_FALSE(settled.verified.contains("mainapp"));
}

TEST_F(FileListDiffTest, OrderSpellingAndChangedMd5sGiveTheSameSetInListOrder) {
    // A list in another order leaves the line-by-line walk at once, with or without stamps.
    for (const bool stamped : {false, true}) {
        SCOPED_TRACE(stamped ? "with a stamp record" : "without a stamp record");
        Reset();
        if (stamped) RecordStamps();
        fs::remove(root_ / "mainapp/b.vanta3d");
        std::vector<std::string> lines(lines_.rbegin(), lines_.rend());
        lines[0] = "top.bytes|md5-new|10";                      // changed MD5
        lines.push_back("mainapp/new.vanta3d|md5-new|3");       // not installed
        lines.push_back("./mainapp//a.vanta3d|md5-x|1");        // not installed under that spelling
        lines.push_back(" mainapp/sub/c.vanta3d |md5-mainapp/sub/c.vanta3d|10");  // spaces: not installed either
        lines.push_back("x");                                   // too short: skipped
        EXPECT_EQ(Needed(lines), (Paths{"top.bytes", "mainapp/b.vanta3d", "mainapp/new.vanta3d", "./mainapp//a.vanta3d",
                                        " mainapp/sub/c.vanta3d "}));
        installed_.push_back("./mainapp//a.vanta3d|md5-x");
        installed_.push_back(" mainapp/sub/c.vanta3d |md5-mainapp/sub/c.vanta3d");
        WriteInstalledList();
        EXPECT_EQ(Needed(lines), (Paths{"top.bytes", "mainapp/b.vanta3d", "mainapp/new.vanta3d"}))
            << "odd spellings resolve on disk like any path";
    }
}

TEST_F(FileListDiffTest, RefusedEntriesStopTheDiff) {
    for (const char* line : {"../escape|m|1", "settings.json|m|1", "./DATA.db|m|1", "/abs/path|m|1", " |m|1"}) {
        SCOPED_TRACE(line);
        std::vector<std::string> lines = lines_;
        lines.insert(lines.begin() + 2, line);
        const ListDiff diff = Diff(lines);
        EXPECT_EQ(diff.refusedLine, std::optional<std::string>(line));
        EXPECT_TRUE(diff.needed.empty());
    }
}

}  // namespace
}  // namespace delivery::test

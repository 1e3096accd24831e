#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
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
            installed_[path] = std::string("md5-") + path;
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
    std::vector<std::string> Needed(const std::vector<std::string>& lines) {
        const ListDiff diff = DiffAgainstInstalled(lines, installed_);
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
    std::unordered_map<std::string, std::string> installed_;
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.change(*this);
        EXPECT_EQ(Needed(lines_), c.needed);
    }
}

TEST_F(FileListDiffTest, OrderSpellingAndChangedMd5sGiveTheSameSetInListOrder) {
    fs::remove(root_ / "mainapp/b.vanta3d");
    std::vector<std::string> lines(lines_.rbegin(), lines_.rend());
    lines[0] = "top.bytes|md5-new|10";                      // changed MD5
    lines.push_back("mainapp/new.vanta3d|md5-new|3");       // not installed
    lines.push_back("./mainapp//a.vanta3d|md5-x|1");        // not installed under that spelling
    lines.push_back(" mainapp/sub/c.vanta3d |md5-mainapp/sub/c.vanta3d|10");  // spaces: not installed either
    lines.push_back("x");                                   // too short: skipped
    EXPECT_EQ(Needed(lines), (Paths{"top.bytes", "mainapp/b.vanta3d", "mainapp/new.vanta3d", "./mainapp//a.vanta3d",
                                    " mainapp/sub/c.vanta3d "}));
    installed_["./mainapp//a.vanta3d"] = "md5-x";
    installed_[" mainapp/sub/c.vanta3d "] = "md5-mainapp/sub/c.vanta3d";
    EXPECT_EQ(Needed(lines), (Paths{"top.bytes", "mainapp/b.vanta3d", "mainapp/new.vanta3d"}))
        << "odd spellings resolve on disk like any path";
}

TEST_F(FileListDiffTest, RefusedEntriesStopTheDiff) {
    for (const char* line : {"../escape|m|1", "settings.json|m|1", "./DATA.db|m|1", "/abs/path|m|1", " |m|1"}) {
        SCOPED_TRACE(line);
        std::vector<std::string> lines = lines_;
        lines.insert(lines.begin() + 2, line);
        const ListDiff diff = DiffAgainstInstalled(lines, installed_);
        EXPECT_EQ(diff.refusedLine, std::optional<std::string>(line));
        EXPECT_TRUE(diff.needed.empty());
    }
}

}  // namespace
}  // namespace delivery::test

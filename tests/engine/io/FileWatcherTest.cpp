// The file watcher on a real folder, in the ways editors save: rename over, truncate and write,
// a burst of saves, a folder that arrives later. Each wait ends as soon as the watcher answers.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/io/FileWatcher.h"
#include "tests/engine/bundle/BundleTestFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vanta::test::WriteFile;

// What the watcher hands over first, polling as a frame loop does; empty after five seconds.
std::vector<fs::path> NextChanges(vanta::FileWatcher& watcher) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        auto changed = watcher.Poll(50ms);
        if (!changed.empty()) return changed;
        std::this_thread::sleep_for(5ms);
    }
    return {};
}

// Each case on inotify and on the polling fallback.
class FileWatcherTest : public ::testing::TestWithParam<vanta::FileWatcher::Backend> {
protected:
    FileWatcherTest() {
        fs::create_directories(root / "lua/Comm");
        WriteFile(root / "lua/Comm/Main.lua", "return 1\n");
        std::string error;
        watcher = vanta::FileWatcher::Open(root, error, GetParam());
        EXPECT_TRUE(watcher) << error;
    }

    vanta::test::TempFolder folder;
    fs::path root = fs::absolute(folder.path()) / "content";
    std::unique_ptr<vanta::FileWatcher> watcher;
};

TEST_P(FileWatcherTest, EachWayOfSavingIsOneChangeOfTheFile) {
    ASSERT_TRUE(watcher);
    const fs::path main = root / "lua/Comm/Main.lua";
    // Through a temporary file renamed over the old one (its dot name is left out).
    WriteFile(root / "lua/Comm/.Main.lua.tmp", "return 2\n");
    fs::rename(root / "lua/Comm/.Main.lua.tmp", main);
    EXPECT_EQ(NextChanges(*watcher), std::vector<fs::path>{main});
    // In place, truncated and written.
    WriteFile(main, "return 3\n");
    EXPECT_EQ(NextChanges(*watcher), std::vector<fs::path>{main});
    // Removed.
    fs::remove(main);
    EXPECT_EQ(NextChanges(*watcher), std::vector<fs::path>{main});
}

TEST_P(FileWatcherTest, ABurstOfSavesComesAsOneAnswer) {
    ASSERT_TRUE(watcher);
    const fs::path main = root / "lua/Comm/Main.lua";
    const fs::path other = root / "lua/Other.lua";
    for (int i = 0; i < 5; ++i) {
        WriteFile(main, "return " + std::to_string(i) + "\n");
        WriteFile(other, "return " + std::to_string(i) + "\n");
    }
    EXPECT_EQ(NextChanges(*watcher), (std::vector<fs::path>{main, other}));
    EXPECT_TRUE(watcher->Poll(0ms).empty()) << "nothing is handed over twice";
}

TEST_P(FileWatcherTest, AFileBeingWrittenWaitsForItsWriter) {
    ASSERT_TRUE(watcher);
    if (GetParam() == vanta::FileWatcher::Backend::Poll) GTEST_SKIP() << "polling sees no writer, only the quiet time";
    const fs::path file = root / "lua/Slow.lua";
    {
        std::ofstream out(file);
        out << "return {" << std::flush;
        std::this_thread::sleep_for(150ms);
        EXPECT_TRUE(watcher->Poll(50ms).empty()) << "the file is still open for writing";
        out << "}\n";
    }
    EXPECT_EQ(NextChanges(*watcher), std::vector<fs::path>{file});
}

TEST_P(FileWatcherTest, FoldersMadeLaterAreWatched) {
    ASSERT_TRUE(watcher);
    fs::create_directories(root / "lua/UI/Panel");
    std::this_thread::sleep_for(20ms);  // the new folder's watch is placed on the next poll
    EXPECT_TRUE(watcher->Poll(0ms).empty());
    const fs::path login = root / "lua/UI/Panel/Login.lua";
    WriteFile(login, "return {}\n");
    EXPECT_EQ(NextChanges(*watcher), std::vector<fs::path>{login});
}

INSTANTIATE_TEST_SUITE_P(Backends, FileWatcherTest,
                         ::testing::Values(vanta::FileWatcher::Backend::Listen, vanta::FileWatcher::Backend::Poll),
                         [](const auto& info) { return info.param == vanta::FileWatcher::Backend::Listen ? "Inotify" : "Polling"; });

TEST(FileWatcherOpenTest, AMissingFolderIsRefusedWithTheReason) {
    std::string error;
    EXPECT_FALSE(vanta::FileWatcher::Open("/no/such/folder", error));
    EXPECT_NE(error.find("/no/such/folder"), std::string::npos);
}

}  // namespace

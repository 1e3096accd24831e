// The README's content steps, run as written on a fresh copy of the demo: the tools of this build
// stand in for "build/app/" and a free port for the example's 8765; every other word is the README's.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/engine/bundle/BundleTestFiles.h"

namespace {

namespace fs = std::filesystem;
using vanta::test::ReadFile;
using vanta::test::WriteFile;

// The shell block after the README's marker comment ("<!-- content-steps", "<!-- folder-steps").
std::string StepsOfTheReadme(const std::string& markerName = "content-steps") {
    const std::string readme = ReadFile(fs::path(VANTA_SOURCE_DIR) / "README.md");
    const auto marker = readme.find("<!-- " + markerName);
    if (marker == std::string::npos) return {};
    const auto open = readme.find("```sh\n", marker);
    const auto close = readme.find("```\n", open + 6);
    if (open == std::string::npos || close == std::string::npos) return {};
    return readme.substr(open + 6, close - open - 6);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
}

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// Runs the steps in a fresh folder beside the repository's content; the log of every step.
struct StepsRun {
    int status = -1;
    std::string log;
};
StepsRun RunSteps(std::string steps, const vanta::test::TempFolder& folder) {
    ReplaceAll(steps, "build/app/", fs::path(VANTA_TEST_PACK).parent_path().string() + "/");
    fs::create_directory_symlink(fs::path(VANTA_SOURCE_DIR) / "content", folder / "content");
    // The harness's part: stop at the first failing step, and never leave a background job behind.
    WriteFile(folder / "steps.sh", "set -e\ntrap 'kill $(jobs -p) 2>/dev/null || true' EXIT\n" + steps);
    const std::string command = "cd '" + folder.path().string() + "' && ALSOFT_DRIVERS=null bash steps.sh > log.txt 2>&1";
    StepsRun run;
    run.status = std::system(command.c_str());
    run.log = ReadFile(folder / "log.txt");
    return run;
}

TEST(ReadmeStepsTest, TheFolderStepsRunAndReloadAsWritten) {
    const std::string steps = StepsOfTheReadme("folder-steps");
    ASSERT_FALSE(steps.empty()) << "README.md has no folder-steps block";
    vanta::test::TempFolder folder;
    const auto run = RunSteps(steps, folder);
    ASSERT_EQ(run.status, 0) << run.log;
    for (const char* said : {"no server probe, no update", "Demo: scene loaded: MainPage", "vanta-host: watching",
                             "Lua reload: DemoConfig", "Demo: scripts reloaded"}) {
        EXPECT_NE(run.log.find(said), std::string::npos) << "the run never said: " << said << "\n" << run.log;
    }
    EXPECT_EQ(run.log.find("CountDown"), std::string::npos) << "the launch waited for a network\n" << run.log;
    EXPECT_FALSE(fs::exists(folder / "out/dev/mainapp")) << "nothing is installed";
}

TEST(ReadmeStepsTest, TheContentStepsRunAsWrittenOnACopyOfTheDemo) {
    std::string steps = StepsOfTheReadme();
    ASSERT_FALSE(steps.empty()) << "README.md has no content-steps block";
    const int port = FreePort();
    ASSERT_GT(port, 0);
    ReplaceAll(steps, "8765", std::to_string(port));
    vanta::test::TempFolder folder;
    const auto run = RunSteps(steps, folder);
    const std::string& log = run.log;
    ASSERT_EQ(run.status, 0) << log;

    for (const char* said : {"ok mycontent", "home_loading_finish normal", "Demo: scene loaded: MainPage",
                             "Demo: sprite atlas loaded: mainappraw/ui/demo_atlas.xml", "Demo: sub-app installed: level_1"}) {
        EXPECT_NE(log.find(said), std::string::npos) << "the run never said: " << said << "\n" << log;
    }
    EXPECT_EQ(log.find("warning"), std::string::npos) << "publish took the version the app asks for\n" << log;
    EXPECT_TRUE(fs::exists(folder / "out/server/file/kivra314/ios/test/2/mainapp.txt"));
    EXPECT_EQ(ReadFile(folder / "out/data/StreamingAssets/config.json"), ReadFile(folder / "mycontent/config.json"));
}

}  // namespace

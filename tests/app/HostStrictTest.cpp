// The host on a content package a developer broke, built by the real pack commands and served by
// the loopback content server: --strict ends the run with exit 3 on the first fault, the watchdog
// stops a call that never returns, and Lua's print lands in the log stream in order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/host/HostRunner.h"
#include "app/pack/Pack.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"
#include "tests/engine/bundle/BundleTestFiles.h"
#include "tests/support/ContentServer.h"

namespace {

namespace fs = std::filesystem;
using vanta::test::ReadFile;
using vanta::test::WriteFile;

const std::string kMainPageLoaded = "Demo: scene loaded: MainPage";

// Changes the first occurrence only. When the text is not found, the ASSERT marks the test as
// failed and leaves this function with the file unchanged, but the caller goes on. ASSERT also
// needs the function to return void.
void Replace(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = ReadFile(file);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << file;
    text.replace(at, from.size(), to);
    WriteFile(file, text);
}

// A test edits its copy of the demo, calls Run to pack, publish and play it, then searches the
// recorded log lines. Whole LogLine objects are kept, since the watchdog test also needs the type
// and the stack trace.
class HostStrictTest : public ::testing::Test {
protected:
    HostStrictTest() : savedApp_(vanta::App()) {
        vanta::WebRequest::SetPollWaitMilliseconds(2);
        subscription_ = vanta::Log::Subscribe([this](const vanta::LogLine& line) {
            lines.push_back(line);
            // The main page is the good end of a run, strict or not. A run that stops at a fault
            // before it never gets here.
            if (line.text.find(kMainPageLoaded) != std::string::npos) vanta::Engine::Current().RequestQuit();
        });
        fs::copy(fs::path(VANTA_SOURCE_DIR) / "content/demo", source, fs::copy_options::recursive);
    }
    ~HostStrictTest() override {
        vanta::Log::Unsubscribe(subscription_);
        vanta::WebRequest::SetPollWaitMilliseconds(0);
        vanta::App() = savedApp_;
    }

    // Builds the (changed) copy, packages its snapshot with a copy of the app data, publishes it
    // as the version the app asks for, serves it and runs the host until the main page is up.
    // No watchdog limit given: the default of a developer run (--strict is one) or of a plain run.
    int Run(bool strict, std::optional<double> watchdogSeconds = std::nullopt) {
        namespace pack = vanta::pack;
        // All three folders are fixed names below the fixture's folder, so a second Run in one
        // test meets the results of the first unless the test removes them.
        const fs::path built = folder / "built";
        const fs::path data = folder / "data";
        const fs::path server = folder / "server";
        // Each step uses what the one before it wrote, so the first failure ends Run with its
        // reason and the host is not started.
        if (auto r = pack::PackBundles(source, built); !r) return Failed(r.error);
        // overwrite_existing lets Run be called again over an existing data folder, as the last
        // run of the strict test does. Without it the copy would fail on the first file already
        // there.
        fs::copy(VANTA_TEST_APP_DATA, data, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        if (auto r = pack::WriteSnapshot(built, data / "StreamingAssets"); !r) return Failed(r.error);
        std::string error;
        // The version is read from the built content rather than written down here, so the
        // published version follows the demo when that changes.
        auto version = pack::PackagedWrapVersion(built, error);
        if (!version) return Failed(error);
        // The fields are filled by position, so their order here must match the declaration of
        // PublishRequest.
        pack::PublishRequest request{built, server, "ios", "test", *version, "mainapp", {{"level_1", source / "subapps"}}, ""};
        if (auto r = pack::Publish(request); !r) return Failed(r.error);

        // The server is a local that has to live until RunHost returns, because the launch fetches
        // from it while it runs.
        vanta::test::ContentServer content{server};
        vanta::host::HostOptions options;
        options.dataPath = data;
        options.persistentDataPath = folder / "persistent";
        options.temporaryCachePath = folder / "cache";
        options.contentServer = content.BaseUrl() + "/";
        options.fixedFrameDelta = 1.0 / 60.0;
        // 3000 frames at 1/60 second are 50 simulated seconds, the limit for a run that neither
        // reaches the main page nor stops at a fault.
        options.frames = 50 * 60;
        options.quiet = std::getenv("VANTA_TEST_QUIET") != nullptr;
        options.strict = strict;
        // An empty optional is handed on as it is and leaves the choice to the host. It is not the
        // same as 0, which turns the watchdog off even in a strict run.
        options.luaWatchdogSeconds = watchdogSeconds;
        return vanta::host::RunHost(options);
    }
    // Reports the failure to the test and gives Run a value, -1, that no test here expects as an
    // exit code.
    int Failed(const std::string& error) {
        ADD_FAILURE() << error;
        return -1;
    }
    // The first line holding `fragment`, or nullptr.
    const vanta::LogLine* Line(const std::string& fragment) const {
        // The pointer leads into lines, so it holds only until lines is cleared or grows, as it
        // may in another Run.
        for (const auto& line : lines) {
            if (line.text.find(fragment) != std::string::npos) return &line;
        }
        return nullptr;
    }
    // Text that is not found gives lines.size(), which is greater than every real index.
    // Comparisons of order have to rule that value out.
    std::size_t IndexOf(const std::string& fragment) const {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].text.find(fragment) != std::string::npos) return i;
        }
        return lines.size();
    }

    vanta::test::TempFolder folder;
    fs::path source = folder / "mycontent";
    fs::path mainScript = source / "lua/Comm/Main.lua";
    std::vector<vanta::LogLine> lines;

private:
    vanta::Application savedApp_;
    vanta::Log::SubscriptionId subscription_ = 0;
};

TEST_F(HostStrictTest, TheDemoRunsCleanUnderStrict) {
    EXPECT_EQ(Run(true), 0);
    EXPECT_TRUE(Line(kMainPageLoaded));
}

// Each fault ends a strict run with exit 3 and names what went wrong; without --strict the run
// goes on as a phone's does.
TEST_F(HostStrictTest, StrictExitsNonZeroOnTheFirstContentFault) {
    struct Case {
        const char* label;
        std::function<void()> breakIt;
        std::string said;
    };
    // The error line is the one inserted after the counter: its number follows the demo's script.
    const std::string errorAt = [] {
        // The script is read from the source tree, not from the copy, so the number is that of the
        // unchanged demo.
        std::ifstream script(fs::path(VANTA_SOURCE_DIR) / "content/demo/lua/Comm/Main.lua");
        std::string line;
        for (int number = 1; std::getline(script, line); ++number) {
            if (line == "    mainCalls = mainCalls + 1") return "Comm/Main.lua:" + std::to_string(number + 1) + ": boom";
        }
        // This text stands in for the expected line when the counter is gone, so the failure
        // message of the case tells why nothing matched.
        return std::string("the demo's Main() has no counter line");
    }();
    const std::vector<Case> cases = {
        {"Lua error in Main()",
         [&] { Replace(mainScript, "    mainCalls = mainCalls + 1\n", "    mainCalls = mainCalls + 1\n    error('boom')\n"); },
         errorAt},
        {"no Main()", [&] { Replace(mainScript, "function Main()", "function Mian()"); }, "defines no global function Main()"},
        {"scene that does not exist", [&] { Replace(mainScript, "LoadScene(\"Loading\")", "LoadScene(\"Loadnig\")"); },
         "Scene 'Loadnig' couldn't be loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Everything built from the previous case goes, and the source is copied afresh, so each
        // case holds exactly one fault. The break has to come after the copy and before Run, which
        // packs what it finds.
        fs::remove_all(folder / "built");
        fs::remove_all(folder / "data");
        fs::remove_all(folder / "server");
        fs::remove_all(source);
        fs::copy(fs::path(VANTA_SOURCE_DIR) / "content/demo", source, fs::copy_options::recursive);
        c.breakIt();
        // Without this, a line from an earlier case could satisfy the checks, such as the --strict
        // message that every case expects.
        lines.clear();
        EXPECT_EQ(Run(true), vanta::host::kExitContentFault);
        EXPECT_TRUE(Line(c.said)) << "no line says: " << c.said;
        EXPECT_TRUE(Line("--strict: stopped on the first content fault"));
        EXPECT_FALSE(Line(kMainPageLoaded)) << "the run stopped at the fault";
    }
    lines.clear();
    // The source is not copied again, so this run still has the misspelt scene name of the last
    // case.
    EXPECT_EQ(Run(false), 0) << "without --strict the last case runs on";
}

TEST_F(HostStrictTest, TheWatchdogEndsAnEndlessLoopWithItsTraceback) {
    // The loop sits in a function of its own so that the traceback has a name, Spin, to look for.
    // It is defined above Main(), since a Lua local is visible only after its declaration.
    Replace(mainScript, "function Main()\n", "local function Spin()\n    while true do end\nend\n\nfunction Main()\n    Spin()\n");
    // Real time is measured, because the fixed frame clock stands still while a script call does
    // not return. The 30 seconds also cover packing and publishing, so they are far above the 0.2
    // second limit.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(true, 0.2), vanta::host::kExitContentFault);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "the loop was not stopped";
    const auto* stopped = Line("watchdog: the script ran longer than");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->type, vanta::LogType::Exception);
    EXPECT_NE(stopped->stackTrace.find("Spin"), std::string::npos) << stopped->stackTrace;
    EXPECT_NE(stopped->stackTrace.find("Comm/Main.lua"), std::string::npos) << stopped->stackTrace;
}

TEST_F(HostStrictTest, PrintGoesThroughTheLogStreamInOrder) {
    // The \n escapes become real line breaks in the script, which puts a call to Util.Log between
    // two prints.
    Replace(mainScript, "    mainCalls = mainCalls + 1\n",
            "    mainCalls = mainCalls + 1\n    print('print one', 2, nil)\n"
            "    LuaFramework.Util.Log('log between')\n    print('print three')\n");
    EXPECT_EQ(Run(true), 0);
    // Lua's print joins its arguments with tabs and writes nil as a word, so the three arguments
    // arrive as one line.
    const std::size_t one = IndexOf("print one\t2\tnil");
    const std::size_t between = IndexOf("log between");
    const std::size_t three = IndexOf("print three");
    // This one check covers all three texts: a missing one would have the index lines.size(), and
    // the order one < between < three < size could not hold.
    ASSERT_LT(three, lines.size()) << "print did not reach the log stream";
    EXPECT_LT(one, between);
    EXPECT_LT(between, three);
}

}  // namespace

namespace {

// Folder options are refused at start with the reason, before anything runs.
TEST(HostFolderTest, FoldersThatDoNotExistOrCannotBeWrittenAreRefused) {
    vanta::test::TempFolder folder;
    // A plain file where a folder is needed makes creation fail, whether it is the folder itself
    // or a parent of it.
    vanta::test::WriteFile(folder / "a-file", "not a folder");
    struct Case {
        const char* label;
        std::function<void(vanta::host::HostOptions&)> set;
        const char* reason;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"data folder missing", [&](auto& o) { o.dataPath = folder / "no-data"; }, "the data folder"},
        {"streaming folder missing", [&](auto& o) { o.streamingAssetsPath = folder / "no-streaming"; }, "the streaming folder"},
        {"persistent below a file", [&](auto& o) { o.persistentDataPath = folder / "a-file/persistent"; }, "cannot create the folder"},
        {"cache is a file", [&](auto& o) { o.temporaryCachePath = folder / "a-file"; }, "cannot create the folder"},
        {"new writable folders", [&](auto& o) { o.persistentDataPath = folder / "new/persistent"; }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        vanta::host::HostOptions options;
        // Each case starts from options with an existing data folder and changes a single path, so
        // a refusal comes from that path.
        options.dataPath = folder.path();
        c.set(options);
        std::string error;
        const bool accepted = vanta::host::CheckFolders(options, error);
        // An empty reason stands for acceptance, so one comparison serves both outcomes.
        EXPECT_EQ(accepted, std::string(c.reason).empty()) << error;
        if (!accepted) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
    }
    // The cases above call CheckFolders directly; this one shows that RunHost refuses the same
    // mistake with its setup exit code.
    vanta::host::HostOptions refused;
    refused.dataPath = folder / "no-data";
    refused.quiet = true;
    EXPECT_EQ(vanta::host::RunHost(refused), vanta::host::kExitSetupFailed);
}

}  // namespace

// Saved scripts reloaded into a running host that reads them loose (a content folder run): modules
// under the names they were loaded by, the main script run again, OnReload after each reload, and a
// save that does not compile kept out with its file and line.
#include <gtest/gtest.h>

#include "tests/engine/bundle/BundleTestFiles.h"
#include "tests/runtime/lua/LuaHostFixture.h"

namespace LuaFramework::test {
namespace {

namespace fs = std::filesystem;
using vanta::test::WriteFile;

class LuaReloadTest : public LuaHostFixture {
protected:
    LuaReloadTest() {
        fs::copy(fs::path(VANTA_SOURCE_DIR) / "content/demo/lua", scripts, fs::copy_options::recursive);
        WriteFile(scripts / "Misc/Pulse.lua", "return { word = 'first' }\n");
        WriteFile(scripts / "Misc/Unused.lua", "return {}\n");
        WriteFile(scripts / "Comm/Main.lua", R"(
pulse = require("Misc.Pulse")
mainRuns = (mainRuns or 0) + 1
reloads = reloads or 0
function Main() end
function OnReload() reloads = reloads + 1 end
)");
        LuaManager::SetScriptFolder(scripts);
    }
    ~LuaReloadTest() override { LuaManager::SetScriptFolder({}); }

    fs::path scripts = root_ / "loose";
};

TEST_F(LuaReloadTest, SavedScriptsReplaceTheirRunningVersions) {
    auto& host = StartHost();
    ASSERT_FALSE(host.loader()->beZip()) << "a script folder reads loose files";
    EXPECT_EQ(Eval("pulse.word").AsString(), "first");

    WriteFile(scripts / "Misc/Pulse.lua", "return { word = 'second' }\n");
    EXPECT_EQ(host.ReloadScripts({"Misc/Pulse.lua"}), std::vector<std::string>{"Misc.Pulse"});
    EXPECT_EQ(Eval("require('Misc.Pulse').word").AsString(), "second");
    EXPECT_EQ(Eval("pulse.word").AsString(), "first") << "what Main.lua took stays until OnReload takes it again";
    EXPECT_EQ(Eval("reloads").AsInteger(), 1);
    EXPECT_EQ(Eval("mainRuns").AsInteger(), 1);

    // The main script is no module: it runs again, and takes the new module.
    EXPECT_EQ(host.ReloadScripts({"Comm/Main.lua"}), std::vector<std::string>{LuaManager::kMainScript});
    EXPECT_EQ(Eval("mainRuns").AsInteger(), 2);
    EXPECT_EQ(Eval("pulse.word").AsString(), "second");
    EXPECT_EQ(Eval("reloads").AsInteger(), 2);

    // A script nothing loaded yet: nothing to replace, its first require reads it.
    EXPECT_TRUE(host.ReloadScripts({"Misc/Unused.lua"}).empty());
    EXPECT_TRUE(log.Contains("Misc/Unused is not loaded"));
    EXPECT_EQ(Eval("reloads").AsInteger(), 2);
}

TEST_F(LuaReloadTest, ASaveThatDoesNotCompileKeepsTheRunningVersion) {
    auto& host = StartHost();
    WriteFile(scripts / "Misc/Pulse.lua", "return { word = 'broken'\n");
    EXPECT_TRUE(host.ReloadScripts({"Misc/Pulse.lua"}).empty());
    EXPECT_TRUE(log.Contains(vanta::LogType::Error, (scripts / "Misc/Pulse.lua").string() + ":2:"));
    EXPECT_TRUE(log.Contains(vanta::LogType::Error, "the running version stays"));
    EXPECT_EQ(Eval("require('Misc.Pulse').word").AsString(), "first");
    EXPECT_EQ(Eval("reloads").AsInteger(), 0) << "nothing was reloaded, so OnReload is not called";

    // It compiles but fails as it runs: the running version goes back into package.loaded.
    WriteFile(scripts / "Misc/Pulse.lua", "error('pulse broke')\n");
    EXPECT_TRUE(host.ReloadScripts({"Misc/Pulse.lua"}).empty());
    EXPECT_TRUE(log.Contains("pulse broke"));
    EXPECT_EQ(Eval("require('Misc.Pulse').word").AsString(), "first");
}

}  // namespace
}  // namespace LuaFramework::test

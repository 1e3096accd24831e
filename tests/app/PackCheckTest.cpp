/*
 * Runs the content check on copies of the demo package, as it stands and with one kind of damage
 * at a time, and looks for the expected text in the report. The damage goes into a temporary copy,
 * so the demo in the source tree stays as it is. The later tests start the pack tool as a separate
 * process and look at its exit code and at what it left on disk. Component types must be
 * registered before a check runs in this process, which the fixture and the table test both do.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/host/ComponentRegistration.h"
#include "app/pack/Check.h"
#include "app/pack/Pack.h"
#include "tests/engine/bundle/BundleTestFiles.h"

namespace vanta::pack {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// The source of the copies. Tests edit the copy and leave this folder alone, since it is the real
// demo content.
const fs::path kDemo = fs::path(VANTA_SOURCE_DIR) / "content/demo";

// Changes the first match and leaves later ones. The assertion guards against a demo edit that
// makes a case do nothing: without a match it fails and returns from this helper before the file
// is written, but the calling test carries on.
void Replace(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = ReadFile(file);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << file;
    text.replace(at, from.size(), to);
    WriteFile(file, text);
}

// The temporary folder is declared before the path built from it, because members are initialised
// in that order.
struct PackCheckTest : ::testing::Test {
    TempFolder folder;
    fs::path copy = folder / "mycontent";
    void SetUp() override {
        // The check reports component types it does not know, so the host's types have to be
        // registered before it reads the demo's scenes and templates.
        host::RegisterHostComponents();
        fs::copy(kDemo, copy, fs::copy_options::recursive);
    }
};

TEST_F(PackCheckTest, ACopyOfTheDemoPasses) {
    const auto report = CheckPackage(copy);
    EXPECT_TRUE(report.ok()) << report.Text();
    EXPECT_TRUE(report.warnings.empty());
}

// Each mistake a content developer makes, on a fresh copy of the demo, and what the check says.
TEST(PackCheckTableTest, EveryMistakeIsNamedWithItsFile) {
    // This test does not use the fixture, so it registers the types itself.
    host::RegisterHostComponents();
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> breakIt;
        // Parts of messages, so a case need not repeat the whole line.
        std::vector<std::string> messages;  // each must appear in one problem
    };
    // Positions count from 1 and name the spot where parsing failed. In the broken template the
    // second line starts with a space, the quoted layer takes columns 2 to 8, and the 5 standing
    // where a colon belongs is at column 10, hence 2:10.
    const std::vector<Case> cases = {
        {"Lua syntax error", [](const fs::path& d) { WriteFile(d / "lua/Misc/Bad.lua", "local x = 1\nfunction Main( end\n"); },
         {"lua/Misc/Bad.lua:2:"}},
        {"dependency on an undeclared bundle",
         [](const fs::path& d) { Replace(d / "bundles.json", "[\"mainapp_chinesefont\"]", "[\"mainapp_chinesfont\"]"); },
         {"bundles.json: bundle \"mainpage\" depends on \"mainapp_chinesfont\", which bundles.json does not declare"}},
        {"misspelt dependencies", [](const fs::path& d) { Replace(d / "bundles.json", "\"dependencies\"", "\"dependancies\""); },
         {"unknown key \"dependancies\" (did you mean dependencies?)"}},
        {"Lua in capitals", [](const fs::path& d) { Replace(d / "bundles.json", "\"lua\": {", "\"Lua\": {"); },
         {"unknown key \"Lua\" (did you mean lua?)"}},
        {"text file named .png", [](const fs::path& d) { WriteFile(d / "mainpage/photo.png", "not a picture"); },
         {"mainpage/photo.png: not a readable image"}},
        {"broken sound", [](const fs::path& d) { WriteFile(d / "raw/sfx/click.wav", "RIFF????"); },
         {"raw/sfx/click.wav: not a readable sound"}},
        {"broken font", [](const fs::path& d) { WriteFile(d / "chinesefont/chineseFont.ttf", "no font"); },
         {"chinesefont/chineseFont.ttf: not a readable font"}},
        {"JSON syntax error in a template", [](const fs::path& d) { WriteFile(d / "gamepop/Pop.template.json", "{\"name\": \"Pop\",\n \"layer\" 5}"); },
         {"gamepop/Pop.template.json:2:10: not valid JSON"}},
        {"JSON syntax error in bundles.json", [](const fs::path& d) { Replace(d / "bundles.json", "\"folder\": \"mainapp\",", "\"folder\": \"mainapp\""); },
         {"bundles.json:3:11: not valid JSON"}},
        {"bundle name with its folder", [](const fs::path& d) { Replace(d / "bundles.json", "\"name\": \"commonbgm\"", "\"name\": \"mainapp/commonbgm\""); },
         {"the name must be a plain file name (the folder \"mainapp\" is added when packed)"}},
        {"missing source folder", [](const fs::path& d) { fs::remove_all(d / "gamepop"); }, {"gamepop\" does not exist"}},
        {"renamed launch music",
         [](const fs::path& d) { fs::rename(d / "commonbgm/French Guitar Jazz V2 Verse Loop.wav", d / "commonbgm/music.wav"); },
         {"the launch music must be the file French Guitar Jazz V2 Verse Loop.wav or French Guitar Jazz V2 Verse Loop.ogg"}},
        {"renamed launch template",
         [](const fs::path& d) { fs::rename(d / "launchpage/Launch.template.json", d / "launchpage/Start.template.json"); },
         {"the launch page template must be the file Launch.template.json"}},
        {"loading page bundle missing",
         [](const fs::path& d) { Replace(d / "bundles.json", "\"name\": \"mainapp_loadingpage_assets\"", "\"name\": \"loading\""); },
         {"the bundle \"mainapp_loadingpage_assets\" is missing"}},
        {"unknown component type", [](const fs::path& d) { Replace(d / "mainpage/MainPage.scene.json", "VantaEngine.Camera", "VantaEngine.Camra"); },
         {"MainPage.scene.json: \"Main Camera\": unknown component type \"VantaEngine.Camra\""}},
        {"unknown setting", [](const fs::path& d) { Replace(d / "launchpage/Launch.template.json", "\"sortingOrder\"", "\"sortOrder\""); },
         {"Launch.template.json: \"Launch\": VantaEngine.Canvas has no setting \"sortOrder\""}},
        {"no Main.lua", [](const fs::path& d) { fs::remove(d / "lua/Comm/Main.lua"); }, {"lua/Comm/Main.lua: missing"}},
        {"two mistakes at once",
         [](const fs::path& d) {
             // Two unrelated files are broken to show that the check gathers problems and does not
             // stop at the first.
             WriteFile(d / "lua/Bad.lua", "end");
             WriteFile(d / "mainpage/x.jpg", "");
         },
         {"lua/Bad.lua:1:", "mainpage/x.jpg: not a readable image"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder per case keeps one case's damage out of the next.
        TempFolder folder;
        const fs::path copy = folder / "mycontent";
        fs::copy(kDemo, copy, fs::copy_options::recursive);
        c.breakIt(copy);
        const auto report = CheckPackage(copy);
        EXPECT_FALSE(report.ok());
        for (const auto& message : c.messages) {
            // The whole message must sit inside a single problem. Further problems are allowed,
            // since one mistake may cause several.
            const bool found = std::any_of(report.problems.begin(), report.problems.end(),
                                           [&](const std::string& p) { return p.find(message) != std::string::npos; });
            EXPECT_TRUE(found) << "wanted: " << message << "\ngot:\n" << report.Text();
        }
    }
}

// The tool runs the check before it packs: a broken package gives a non-zero exit and no output.
TEST_F(PackCheckTest, BundlesStopsOnAProblemAndWritesNothing) {
    // The script ends where a parameter list should continue, so it fails on its first line.
    WriteFile(copy / "lua/Misc/Bad.lua", "function (");
    const fs::path out = folder / "out";
    // The command goes through the shell, so the paths are quoted in case they hold spaces. Error
    // output goes to a file that is searched below, and normal output is dropped.
    const std::string command = std::string("'") + VANTA_TEST_PACK + "' bundles --source '" + copy.string() + "' --out '" +
                                out.string() + "' 2>'" + (folder / "err.txt").string() + "' >/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_NE(ReadFile(folder / "err.txt").find("lua/Misc/Bad.lua:1:"), std::string::npos) << ReadFile(folder / "err.txt");
}

// publish checks what it is given: a built package whose Lua does not compile (packed by hand,
// past the source check) or a file that is no bundle is refused with a non-zero exit.
TEST_F(PackCheckTest, PublishRefusesABuiltPackageWithBrokenLuaOrBundles) {
    // Packing and checking the intact copy first shows that the later problems come from the two
    // files replaced below.
    const fs::path built = folder / "built";
    ASSERT_TRUE(PackBundles(copy, built));
    EXPECT_TRUE(CheckBuiltPackage(built).ok()) << CheckBuiltPackage(built).Text();

    WriteFile(folder / "comm/Main.lua", "function Main(\n");
    ASSERT_TRUE(PackBundle(folder / "comm", built / "lua/lua_comm.vanta3d", "lua/lua_comm.vanta3d"));
    WriteFile(built / "mainapp/gamepop.vanta3d", "not a zip");
    const auto report = CheckBuiltPackage(built);
    EXPECT_NE(report.Text().find("lua_comm.vanta3d:assets/Main.lua:2:"), std::string::npos) << report.Text();
    EXPECT_NE(report.Text().find("gamepop.vanta3d: not a bundle"), std::string::npos) << report.Text();

    // Both output streams are dropped because the messages were tested above. Here the exit code
    // and the absent server folder count.
    const std::string command = std::string("'") + VANTA_TEST_PACK + "' publish --content '" + built.string() + "' --out '" +
                                (folder / "server").string() + "' --platform ios --mode test >/dev/null 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_FALSE(fs::exists(folder / "server"));
}

}  // namespace
}  // namespace vanta::pack

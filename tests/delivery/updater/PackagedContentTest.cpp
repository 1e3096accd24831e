/*
 * Runs the updater's unpacking of content that ships with the build: a file list and a zip in the
 * streaming folder have to end up as installed files in the writable folder. The updater's
 * callbacks append to events and progress. A test packs its content, sets the version, platform or
 * sub-app names in shared configuration, calls InitGame or InitSubApp, and usually waits for the
 * completion event before it looks at the disk. Several tests start twice, because what the first
 * start left behind decides what the second one does.
 */
#include <gtest/gtest.h>

#include "delivery/updater/AppUpdateAndDownloader.h"
#include "engine/core/Application.h"
#include "engine/core/Settings.h"
#include "config/AppConst.h"
#include "config/Obfuscator.h"
#include "tests/delivery/support/DeliveryFixture.h"

namespace delivery::test {
namespace {

using LuaFramework::AppConst;
namespace fs = std::filesystem;

const Files kSnapshot{{"mainapp/commonbgm.vanta3d", "music"}, {"lua/lua_comm.vanta3d", "lua code"}};

class PackagedContentTest : public DeliveryFixture {
protected:
    // The callbacks capture this fixture, so they are set anew for each test. The build counts as
    // version 2, the number a finished extraction is expected to store as MiniVersion.
    PackagedContentTest() : updater(AppUpdateAndDownloader::Instance()) {
        updater.OnComplete = [this](const std::string& app) { events.push_back("complete " + app); };
        updater.OnProgress = [this](float p) { progress.push_back(p); };
        AppConst::config.resVersion = 2;
    }
    // The list and the zip come from the same files, so they agree. A second call puts a newer
    // build's content in place of the first.
    void PackSnapshot(const Files& files) {
        WriteText(Streaming("mainapp.txt"), ListOf(files));
        auto bytes = ZipOf(files);
        WriteText(Streaming("mainapp.zip"), std::string(bytes.begin(), bytes.end()));
    }
    // Looks for the event anywhere in the record, so an earlier completion would satisfy it at
    // once. Clear events before waiting for the same event a second time.
    bool Run(const std::string& event) {
        return RunUntil([&] { return std::find(events.begin(), events.end(), event) != events.end(); });
    }
    AppUpdateAndDownloader& updater;
    std::vector<std::string> events;
    std::vector<float> progress;
};

TEST_F(PackagedContentTest, FirstStartExtractsTheSnapshotAndASecondStartDoesNothing) {
    PackSnapshot(kSnapshot);
    updater.InitGame();
    ASSERT_TRUE(Run("complete mainapp"));
    EXPECT_EQ(ReadText(Writable("mainapp/commonbgm.vanta3d")), "music");
    EXPECT_EQ(ReadText(Writable("mainapp.txt")), ListOf(kSnapshot));
    EXPECT_FALSE(fs::exists(Writable("mainapp.zip")));
    EXPECT_EQ(vanta::Settings::Current().GetInt("MiniVersion"), 2);

    events.clear();
    // Without the packaged list an extraction could not complete, so the completion below shows
    // that the list was not needed. It is checked without Run because it has to arrive inside
    // InitGame itself.
    fs::remove(Streaming("mainapp.txt"));
    updater.InitGame();
    EXPECT_EQ(events, std::vector<std::string>{"complete mainapp"}) << "same build: done at once, nothing read";
}

TEST_F(PackagedContentTest, ANewerBuildExtractsAgainAndStoresItsVersion) {
    PackSnapshot(kSnapshot);
    updater.InitGame();
    ASSERT_TRUE(Run("complete mainapp"));
    Files v3 = kSnapshot;
    v3["mainapp/commonbgm.vanta3d"] = "music v3";
    PackSnapshot(v3);
    // The stored version is still 2 from the first start; the higher number is what makes the
    // second start extract over installed files.
    AppConst::config.resVersion = 3;
    events.clear();
    updater.InitGame();
    ASSERT_TRUE(Run("complete mainapp"));
    EXPECT_EQ(ReadText(Writable("mainapp/commonbgm.vanta3d")), "music v3");
    EXPECT_EQ(vanta::Settings::Current().GetInt("MiniVersion"), 3);
}

TEST_F(PackagedContentTest, TheEditorCompletesAtOnceAndTheDesktopExtractsAsAPhoneDoes) {
    vanta::App().platform = vanta::PlatformKind::Editor;
    PackSnapshot(kSnapshot);
    updater.InitGame();
    EXPECT_EQ(events, std::vector<std::string>{"complete mainapp"});
    // The editor reports completion without installing anything, so the desktop start below still
    // has the whole snapshot to extract.
    EXPECT_FALSE(fs::exists(Writable("mainapp.txt")));

    events.clear();
    vanta::App().platform = vanta::PlatformKind::Desktop;
    updater.InitGame();
    // An extraction finishes in later steps, not inside InitGame, which tells it apart from the
    // editor's immediate completion.
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(Run("complete mainapp"));
    EXPECT_EQ(ReadText(Writable("lua/lua_comm.vanta3d")), "lua code");
    EXPECT_EQ(ReadText(Writable("mainapp.txt")), ListOf(kSnapshot));
}

TEST_F(PackagedContentTest, AnUnreadablePackagedListEndsWithoutACallback) {
    // Nothing was packed, so there is no list to read. The steps give a late callback time to show
    // up.
    updater.InitGame();
    Step(60);
    EXPECT_TRUE(events.empty());
}

TEST_F(PackagedContentTest, TwoPackagedSubAppsReportSixthsAndAnInstalledOneIsSkipped) {
    AppConst::config.androidLocalPro = "level_1,level_2";
    for (auto* app : {"level_1", "level_2"}) {
        Files files{{std::string(app) + "/main.lua", "lua"}};
        WriteText(Streaming(std::string(app) + ".txt"), ListOf(files));
        auto bytes = ZipOf(files);
        WriteText(Streaming(std::string(app) + ".zip"), std::string(bytes.begin(), bytes.end()));
    }
    updater.InitSubApp();
    ASSERT_TRUE(Run("complete AllSubApp"));
    // Each sub-app accounts for three reports, so two of them make sixths: level_1 gives 1/6 to
    // 3/6 and level_2 gives 4/6 to 6/6.
    std::vector<float> expected{1.f / 6, 2.f / 6, 3.f / 6, 4.f / 6, 5.f / 6, 1.f};
    ASSERT_EQ(progress.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(progress[i], expected[i], 1e-5f);
    EXPECT_TRUE(fs::exists(Writable("level_1/main.lua")));
    EXPECT_TRUE(fs::exists(Writable("level_2.txt")));

    // The installed list is what marks a sub-app as done; level_2 is extracted again although its
    // main.lua is still there. The skipped level_1 reports nothing but keeps its share, so the
    // first value is 4/6 and three reports remain.
    fs::remove(Writable("level_2.txt"));
    progress.clear();
    events.clear();
    updater.InitSubApp();
    ASSERT_TRUE(Run("complete AllSubApp"));
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_NEAR(progress.front(), 4.f / 6, 1e-5f);
}

TEST_F(PackagedContentTest, NoPackagedSubAppsCompleteQuietly) {
    // The second value splits into an empty name, level_1 and another empty name. No list is
    // packed for level_1, so it logs an error, yet the run still completes.
    for (const char* configured : {"", ",level_1,"}) {
        AppConst::config.androidLocalPro = configured;
        events.clear();
        updater.InitSubApp();
        ASSERT_TRUE(Run("complete AllSubApp"));
        EXPECT_FALSE(fs::exists(Writable(".txt"))) << "an empty name marks nothing installed";
    }
    EXPECT_FALSE(log.Contains(vanta::LogType::Error, "InitSubApp: the packaged list of  cannot"))
        << "an empty name is no sub-app, not an error";
    EXPECT_TRUE(log.Contains(vanta::LogType::Error, "InitSubApp: the packaged list of level_1 cannot"));
}

TEST_F(PackagedContentTest, AFullDiskLeavesTheSnapshotToBeExtractedAtTheNextStart) {
    Files snapshot = kSnapshot;
    // Text that does not compress keeps the zip as well as the extracted file above the 100000
    // byte limit set below.
    snapshot["mainapp/big.vanta3d"] = IncompressibleText(300000);
    PackSnapshot(snapshot);
    AppConst::config.androidLocalPro = "level_1";
    Files subApp{{"level_1/big.lua", IncompressibleText(300000, 2)}};
    WriteText(Streaming("level_1.txt"), ListOf(subApp));
    auto bytes = ZipOf(subApp);
    WriteText(Streaming("level_1.zip"), std::string(bytes.begin(), bytes.end()));
    {
        // The limit lasts until the end of this block, so the second start runs without it.
        FileSizeLimit fullDisk(100000);
        updater.InitGame();
        ASSERT_TRUE(Run("complete mainapp")) << "the launch goes on";
        updater.InitSubApp();
        ASSERT_TRUE(Run("complete AllSubApp"));
    }
    // A failed extraction must leave neither a list nor a version. Either one would make the next
    // start of the same build take the content as installed.
    EXPECT_FALSE(fs::exists(Writable("mainapp.txt")));
    EXPECT_EQ(vanta::Settings::Current().GetInt("MiniVersion"), 0);
    EXPECT_FALSE(fs::exists(Writable("level_1.txt")));

    // The next start, with space again.
    events.clear();
    updater.InitGame();
    ASSERT_TRUE(Run("complete mainapp"));
    updater.InitSubApp();
    ASSERT_TRUE(Run("complete AllSubApp"));
    EXPECT_EQ(ReadText(Writable("mainapp/big.vanta3d")), snapshot["mainapp/big.vanta3d"]);
    EXPECT_EQ(ReadText(Writable("mainapp.txt")), ListOf(snapshot));
    EXPECT_EQ(vanta::Settings::Current().GetInt("MiniVersion"), 2);
    EXPECT_EQ(ReadText(Writable("level_1/big.lua")), subApp["level_1/big.lua"]);
    EXPECT_TRUE(fs::exists(Writable("level_1.txt")));
}

TEST_F(PackagedContentTest, OnIosAScrambledSnapshotIsRestoredAndUnpacked) {
    vanta::App().platform = vanta::PlatformKind::IOS;
    PackSnapshot(kSnapshot);
    Obfuscator::EncodeFile(Streaming("mainapp.zip"));
    // Encoding takes the plain zip away, so the updater has only the scrambled one to work from.
    ASSERT_FALSE(fs::exists(Streaming("mainapp.zip")));
    updater.InitGame();
    ASSERT_TRUE(Run("complete mainapp"));
    EXPECT_EQ(ReadText(Writable("mainapp/commonbgm.vanta3d")), "music");
    EXPECT_FALSE(fs::exists(Writable("mainapp.zip" + Obfuscator::encoded_file_suffix())));
}

}  // namespace
}  // namespace delivery::test

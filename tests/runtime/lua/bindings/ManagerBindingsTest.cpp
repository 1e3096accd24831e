/*
 * Runs Lua chunks against the bundle, resource, audio and plugin managers and checks the outcome
 * through Lua globals and, in places, the C++ singletons. The loading tests put input files under
 * root_, start loads whose callbacks set globals, step the host until those globals appear, and
 * only then assert. Chunks share nothing but globals, so a local such as manager is fetched again
 * in each one. The managers are reached through Instance accessors, which is why the loading and
 * audio tests end by releasing what they loaded or started, except for the group test.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <fstream>

#include "engine/audio/AudioDevice.h"
#include "engine/bundle/AssetBundleWriter.h"
#include "engine/core/Application.h"
#include "engine/net/WebRequest.h"
#include "runtime/audio/AudioManager.h"
#include "runtime/bundles/AssetBundleManager.h"
#include "runtime/resources/ResManager.h"
#include "tests/engine/audio/AudioTestSignals.h"
#include "tests/runtime/lua/LuaHostFixture.h"

namespace LuaFramework::test {
namespace {

namespace fs = std::filesystem;

class ManagerBindingsTest : public LuaHostFixture {
protected:
    // The data path is saved before the body starts the host, so the saved value predates anything
    // a test changes.
    ManagerBindingsTest() : savedData_(vanta::App().dataPath) {
        vanta::WebRequest::SetPollWaitMilliseconds(2);
        StartHost();
    }
    // The application object is global, and the audio test redirects its data path; restoring it
    // here also covers a test that an ASSERT ended early.
    ~ManagerBindingsTest() override { vanta::App().dataPath = savedData_; }

    // Takes any Lua expression, not just a name. An expression like "failed or found" yields nil
    // when neither callback ran, and the tests count on that reading as false.
    bool Flag(const std::string& name) { return Eval(name).AsBool(); }
    void WriteFile(const fs::path& file, const std::string& text) {
        // An ofstream does not create directories, so the parents must exist first. The temporary
        // stream closes at the end of its statement, so the text is on disk before a load starts.
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    fs::path savedData_;
};

TEST_F(ManagerBindingsTest, BundleLoadedFromLuaAnswersTheCallback) {
    vanta::AssetBundleWriter writer("things");
    ASSERT_TRUE(writer.AddText("greeting", vanta::AssetKind::Text, "hello from a bundle"));
    fs::create_directories(root_ / "persistent/test");
    ASSERT_TRUE(writer.WriteTo(root_ / "persistent/test/things.vanta3d"));
    Run(R"(
        local manager = LuaFramework.AssetBundleManager.Instance
        manager.maxLoadingCount = 3
        manager:LoadAsset('test/things.vanta3d', function(bundle)
            greeting = bundle:LoadAsset('greeting').text
            names = bundle:GetAllAssetNames()
        end, function() failed = true end)
        manager:LoadAsset('test/missing.vanta3d', function() found = true end, function() missingFailed = true end))");
    // Waits for both outcomes, because one load must succeed and the other must fail, in whichever
    // order they finish.
    ASSERT_TRUE(StepUntil([&] { return Flag("greeting ~= nil and missingFailed == true"); }));
    EXPECT_EQ(Eval("greeting").AsString(), "hello from a bundle");
    EXPECT_EQ(Eval("names[1]").AsString(), "greeting");
    // These globals are set only by the callback that should not run for each request.
    EXPECT_FALSE(Flag("failed or found"));
    EXPECT_EQ(AssetBundleManager::Instance().maxLoadingCount, 3);
    Run(R"(
        local manager = LuaFramework.AssetBundleManager.Instance
        assert(manager:GetAssetBundle('test/things.vanta3d') ~= nil)
        manager:DisposeAll()
        assert(manager:GetAssetBundle('test/things.vanta3d') == nil))");
}

TEST_F(ManagerBindingsTest, TextAssetLoadedFromLuaThroughResManager) {
    WriteFile(root_ / "persistent/notes/hello.txt", "plain text");
    Run(R"(
        local R = D3GM_Utils.ResManager
        local asset = R.Asset.New('notes/hello.txt', R.AssetType.Text, R.AssetPath.PersistentData)
        R.Instance:LoadAsset(asset, function(loaded) text = loaded.text; key = loaded.key end,
                             function() failed = true end)
        R.Instance:LoadAsset(R.Asset.New('notes/none.txt', R.AssetType.Text, R.AssetPath.PersistentData),
                             function() found = true end, function(a) failedUrl = a.url end))");
    ASSERT_TRUE(StepUntil([&] { return Flag("text ~= nil and failedUrl ~= nil"); }));
    EXPECT_EQ(Eval("text").AsString(), "plain text");
    // The key is the location name joined directly to the relative path, with no separator, while
    // url below holds the relative path alone.
    EXPECT_EQ(Eval("key").AsString(), "PersistentDatanotes/hello.txt");
    EXPECT_EQ(Eval("failedUrl").AsString(), "notes/none.txt");
    EXPECT_FALSE(Flag("failed or found"));
    Run(R"(
        local R = D3GM_Utils.ResManager
        assert(R.Instance:GetAsset('notes/hello.txt', R.AssetPath.PersistentData).text == 'plain text')
        R.Instance:DisposeAsset('notes/hello.txt', R.AssetPath.PersistentData)
        assert(R.Instance:GetAsset('notes/hello.txt', R.AssetPath.PersistentData) == nil)
        assert(R.ReverseBytes('abc') == 'cba'))");
    // Also shows that the failed request for none.txt left no entry behind.
    EXPECT_TRUE(D3GM_Utils::ResManager::Instance().loadedAssets().empty());
}

TEST_F(ManagerBindingsTest, GroupFromLuaReportsProgressAndTheLoadedItems) {
    WriteFile(root_ / "persistent/a.txt", "A");
    WriteFile(root_ / "persistent/b.txt", "B");
    Run(R"(
        local R = D3GM_Utils.ResManager
        local P, T = R.AssetPath.PersistentData, R.AssetType.Text
        progress = {}
        R.Instance:LoadGroup({ R.Asset.New('a.txt', T, P), R.Asset.New('b.txt', T, P) },
            function(group) done = #group end,
            function(group, fraction) progress[#progress + 1] = fraction end))");
    // Waits only for the completion callback, so the count below also checks that both progress
    // calls came no later than the step that finished the group.
    ASSERT_TRUE(StepUntil([&] { return Flag("done ~= nil"); }));
    EXPECT_EQ(Eval("done").AsInteger(), 2);
    EXPECT_EQ(Eval("#progress").AsInteger(), 2);
    EXPECT_DOUBLE_EQ(Eval("progress[2]").AsNumber(), 1.0);
}

TEST_F(ManagerBindingsTest, AudioManagerPlaysClipsFromLua) {
    // OpenAL Soft reads this variable to choose its backend, and null needs no sound hardware. It
    // is set before closing the device so that the next open picks it up.
    setenv("ALSOFT_DRIVERS", "null", 1);
    vanta::AudioDevice::Close();
    // With this root, the Lua path 'music/loop' resolves to data/Resources/music/loop.wav, without
    // naming the extension.
    vanta::App().dataPath = root_ / "data";
    fs::create_directories(root_ / "data/Resources/music");
    ASSERT_TRUE(vanta::test::WriteSineFile(root_ / "data/Resources/music/loop.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1,
                                           8000, 2.0));
    Run(R"(
        local audio = D3GM_Utils.AudioManager.Instance
        assert(audio.loadPath == D3GM_Utils.AudioManager.LoadPath.Resources)
        audio.volume = 0.5
        trackId = audio:PlayMusic('music/loop', 0.7, true, false)
        local track = audio:GetMusicByGUID(trackId)
        assert(track.isPlaying and track.loop and track.clip.length > 1.9)
        assert(audio:GetMusicByPath('music/loop') == track)
        audio:PlayBgMusic(track.clip, false)
        assert(audio.BgmAudioSource.isPlaying)
        assert(audio:PlayMusic('music/none', 1, false, false) == nil))");
    // A GUID in text form has 32 hex digits and 4 hyphens, hence 36 characters.
    EXPECT_EQ(Eval("#trackId").AsInteger(), 36);
    EXPECT_FLOAT_EQ(D3GM_Utils::AudioManager::Instance().volume(), 0.5f);
    // trackId is a global, so it outlives the first chunk. StopAll(true) must both drop the track
    // from lookup and silence the background source.
    Run(R"(
        local audio = D3GM_Utils.AudioManager.Instance
        audio:StopAll(true)
        assert(audio:GetMusicByGUID(trackId) == nil and not audio.BgmAudioSource.isPlaying))");
    vanta::AudioDevice::Close();
}

// Off the phone every facade answers its default (analytics reads as in debug mode).
TEST_F(ManagerBindingsTest, FacadeCallsOffDeviceReturnTheirDefaults) {
    // The expected answers hold only off Android, so the test stops here on that platform.
    ASSERT_NE(vanta::App().platform, vanta::PlatformKind::Android);
    // Each answer becomes a string because table.concat rejects booleans and a nil would leave a
    // gap. The brackets keep the app name's place visible in the joined text. SendEvent and
    // requestRuntimePermissions only have to return without raising an error.
    Run(R"(
        local plugins = PluginManager.Instance
        answers = {
            tostring(plugins.adsPlugin:ShowAd(2722)),
            tostring(plugins.rateTool:HasRated()),
            tostring(plugins.internalSDk:isTablet()),
            '[' .. plugins.internalSDk:getAppName() .. ']',
            tostring(plugins.analyticsPlugin:GetDebugMode()),
            tostring(plugins.sharePlugin:SaveImage('x.png', 'bytes', 5)),
        }
        plugins.analyticsPlugin:SendEvent('level', { stage = '3' })
        plugins.permissiom:requestRuntimePermissions(100, 0x800000)
        assert(plugins.adsPlugin == PluginManager.Instance.adsPlugin))");
    EXPECT_EQ(Eval("table.concat(answers, ',')").AsString(), "false,false,false,[],true,nil");
}

}  // namespace
}  // namespace LuaFramework::test

/*
 * Checks the audio manager's channels: looping background music, tracks found by id or path, and
 * short sound effects. The fixture gives each test a null output and a temporary folder tree in
 * place of the application's paths, and restores the global settings afterwards. Tests start
 * sounds through the single manager instance, step the engine by hand and then look at the tracks,
 * the child objects or the log. Clips of different lengths show which file was loaded. The last
 * test plays in a child process instead and measures the recorded wave file.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Application.h"
#include "engine/net/WebRequest.h"
#include "engine/scene/SceneObject.h"
#include "runtime/audio/AudioManager.h"
#include "runtime/resources/LooseContent.h"
#include "tests/engine/audio/AudioTestSignals.h"
#include "tests/support/EngineHarness.h"

namespace {

using D3GM_Utils::AudioManager;
using vanta::AudioClip;
namespace fs = std::filesystem;

// One channel at 8000 Hz keeps clips small: 0.2 seconds are 1600 samples.
std::shared_ptr<AudioClip> Sine(double seconds, const char* name = "sine") {
    return AudioClip::FromSamples(name, 1, 8000, vanta::test::SineSamples(1, 8000, seconds));
}

// The null output keeps time on the manual clock; the folders are temporary.
class AudioManagerTest : public vanta::test::EngineHarness {
protected:
    AudioManagerTest() {
        // Chosen before the test opens a device; closing any device left open then makes the next
        // use open a new one.
        setenv("ALSOFT_DRIVERS", "null", 1);
        vanta::AudioDevice::Close();
        vanta::AudioSystem::SetVolume(1.0f);
        std::random_device random;
        // Two random numbers in the name keep test processes running side by side out of each
        // other's folders.
        root_ = fs::temp_directory_path() / ("vanta-audio-" + std::to_string(random()) + std::to_string(random()));
        for (auto* folder : {"writable", "streaming", "data/Resources"}) fs::create_directories(root_ / folder);
        // Copied before the paths are replaced, so the destructor can put the application's own
        // values back.
        saved_ = vanta::App();
        vanta::App().persistentDataPath = root_ / "writable";
        vanta::App().streamingAssetsPath = root_ / "streaming";
        vanta::App().dataPath = root_ / "data";
        vanta::WebRequest::SetPollWaitMilliseconds(2);
    }
    ~AudioManagerTest() override {
        vanta::App() = saved_;
        vanta::AudioSystem::SetVolume(1.0f);
        vanta::AudioDevice::Close();
        std::error_code error;
        // The overload with an error code does not throw when a file cannot be removed, which
        // matters inside a destructor.
        fs::remove_all(root_, error);
    }
    AudioManager& manager() { return AudioManager::Instance(); }
    // The assertion leaves only this helper; a test that calls it goes on with the failure
    // recorded.
    void WriteSine(const fs::path& file, double seconds) {
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(vanta::test::WriteSineFile(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, seconds));
    }
    // Tracks and sound effects are child objects of the manager, so both count here. The
    // background source sits on the manager's own object and does not.
    int ChildCount() { return manager().transform().childCount(); }

    fs::path root_;
    vanta::Application saved_;
};

TEST_F(AudioManagerTest, BackgroundChannelIsTheManagersOwnLoopingSource) {
    auto& m = manager();
    EXPECT_EQ(m.gameObject().name(), "[AudioManager]");
    ASSERT_NE(m.BgmAudioSource(), nullptr);
    EXPECT_EQ(&m.BgmAudioSource()->gameObject(), &m.gameObject());
    EXPECT_TRUE(m.BgmAudioSource()->loop());
    EXPECT_FALSE(m.BgmAudioSource()->playOnAwake());
    m.setBgMusicVolume(0.25f);
    EXPECT_FLOAT_EQ(m.bgMusicVolume(), 0.25f);
    // Unlike the background volume, this one is the listener's global volume, which is why the
    // fixture sets it back to 1 before and after each test.
    m.setVolume(0.5f);
    EXPECT_FLOAT_EQ(vanta::AudioSystem::volume(), 0.5f);
}

TEST_F(AudioManagerTest, MusicIdsAndPathsFindTheSameTrack) {
    Step();  // the manager starts, so its physics-step clean-up runs
    auto clip = Sine(1.0);
    auto id = manager().PlayMusic(clip, 0.7f, true, false);
    ASSERT_TRUE(id);
    // 36 characters is the usual GUID text: 32 hex digits and four hyphens.
    EXPECT_EQ(id->size(), 36u);
    auto* track = manager().GetMusicByGUID(*id);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->gameObject().name(), "Music_" + *id);
    EXPECT_EQ(track->transform().parent(), &manager().transform());
    EXPECT_FLOAT_EQ(track->volume(), 0.7f);
    EXPECT_TRUE(track->isPlaying());

    // By path, from the built-in store: the same path gives the same id and does not restart.
    WriteSine(root_ / "data/Resources/music/loop.wav", 2.0);
    // The path is relative to the Resources folder and has no extension. Loads from this store
    // finish within the call, so the id is there at once.
    auto byPath = manager().PlayMusic("music/loop", 1.0f, true, false, false);
    ASSERT_TRUE(byPath);
    // Moves the track to about 0.5 of its 2 seconds, so a restart would show as a jump back to 0
    // and the loop cannot wrap in between.
    StepSeconds(0.5);
    auto* pathTrack = manager().GetMusicByPath("music/loop");
    ASSERT_NE(pathTrack, nullptr);
    const float before = pathTrack->time();
    EXPECT_EQ(manager().PlayMusic("music/loop", 1.0f, true, false, false), byPath);
    EXPECT_NEAR(pathTrack->time(), before, 1e-4);

    // Stopping by path has to remove the track from the id map as well, or its id would still lead
    // to a stopped track.
    manager().StopMusicByPath("music/loop");
    EXPECT_EQ(manager().GetMusicByPath("music/loop"), nullptr);
    EXPECT_EQ(manager().GetMusicByGUID(*byPath), nullptr);
    manager().StopMusicByGUID(*id);
    EXPECT_TRUE(manager().musicById().empty());
    // An unknown id is ignored; reaching the next line is the check.
    manager().StopMusicByGUID("no-such-id");

    EXPECT_FALSE(manager().PlayMusic("", 1.0f, true, false, false));
    EXPECT_TRUE(log.Contains(vanta::LogType::Warning, "PlayMusic got Null or empty resourcePath"));
    EXPECT_FALSE(manager().PlayMusic("music/none", 1.0f, true, false, false));
}

TEST_F(AudioManagerTest, OneShotTrackLeavesBothMapsAtTheNextPhysicsStep) {
    Step();
    WriteSine(root_ / "data/Resources/music/short.wav", 0.2);
    auto id = manager().PlayMusic("music/short", 1.0f, false, false, false);
    ASSERT_TRUE(id);
    // A looping track of the same length shows that the clean-up goes by whether a track still
    // plays, not by its age.
    auto looping = manager().PlayMusic(Sine(0.2), 1.0f, true, false);
    auto* source = manager().GetMusicByGUID(*id);
    // Stops at the first frame in which the source is silent, so the next check sees the track
    // finished but still listed.
    ASSERT_TRUE(StepUntil([&] { return !source->isPlaying(); }));
    EXPECT_EQ(manager().GetMusicByGUID(*id), source) << "the clean-up waits for a physics step";
    StepSeconds(0.05);
    EXPECT_EQ(manager().GetMusicByGUID(*id), nullptr);
    EXPECT_EQ(manager().GetMusicByPath("music/short"), nullptr);
    EXPECT_NE(manager().GetMusicByGUID(*looping), nullptr);
}

TEST_F(AudioManagerTest, MusicFromFilesComesFromTheWritableFolderFirst) {
    manager().loadPath = AudioManager::LoadPath::StreamingAssets;
    WriteSine(root_ / "streaming/bgm/a.wav", 0.5);
    WriteSine(root_ / "writable/bgm/a.wav", 1.5);
    // No id comes back because the track does not exist until the file has been read; it can be
    // found by its path once it does.
    EXPECT_FALSE(manager().PlayMusic("bgm/a.wav", 1.0f, true, false, false)) << "file loads answer later";
    ASSERT_TRUE(StepUntil([&] { return manager().GetMusicByPath("bgm/a.wav") != nullptr; }));
    // The two files differ only in length, so 1.5 seconds means the writable folder won over the
    // streaming folder's 0.5.
    EXPECT_NEAR(manager().GetMusicByPath("bgm/a.wav")->clip()->length(), 1.5, 0.01);

    manager().PlayMusic("bgm/none.wav", 1.0f, true, false, false);
    // A missing file was not known at the time of the call, so it shows up later as a log line.
    ASSERT_TRUE(StepUntil([&] { return log.Contains("Sound not found: "); }));
}

// A content folder's raw part: "mainappraw/..." stands for files of one folder.
class RawFolder final : public LuaFramework::LooseContent {
public:
    explicit RawFolder(fs::path folder) : folder_(std::move(folder)) {}
    // Having no bundles to offer, it answers nothing for every name.
    std::optional<vanta::AssetBundleOpenResult> OpenBundle(const std::string&) override { return std::nullopt; }
    std::optional<fs::path> FileFor(const std::string& relativePath) const override {
        // rfind with position 0 can only match at the start, so this is a prefix test.
        if (relativePath.rfind("mainappraw/", 0) != 0) return std::nullopt;
        // 11 is the length of "mainappraw/", so "mainappraw/sfx/loop.wav" becomes sfx/loop.wav
        // inside the folder.
        return folder_ / relativePath.substr(11);
    }

private:
    fs::path folder_;
};

TEST_F(AudioManagerTest, ASavedSoundOfAContentFolderReachesTheTrackPlayingIt) {
    manager().loadPath = AudioManager::LoadPath::StreamingAssets;
    WriteSine(root_ / "folder/sfx/loop.wav", 0.5);
    WriteSine(root_ / "writable/mainappraw/sfx/loop.wav", 2.0);  // installed, and not the folder's
    LuaFramework::SetLooseContent(std::make_shared<RawFolder>(root_ / "folder"));
    // The content source is global. A destructor clears it even when a failed assertion leaves the
    // test early, so later tests do not read from this folder.
    struct Unset {
        ~Unset() { LuaFramework::SetLooseContent(nullptr); }
    } unset;
    manager().PlayMusic("mainappraw/sfx/loop.wav", 1.0f, true, false, false);
    ASSERT_TRUE(StepUntil([&] { return manager().GetMusicByPath("mainappraw/sfx/loop.wav") != nullptr; }));
    auto* track = manager().GetMusicByPath("mainappraw/sfx/loop.wav");
    EXPECT_NEAR(track->clip()->length(), 0.5, 0.01) << "the folder's file, not the installed one";

    WriteSine(root_ / "folder/sfx/loop.wav", 1.0);
    // The result counts the tracks that play the given file: one for loop.wav, none for a path
    // nobody plays.
    EXPECT_EQ(manager().ReloadFile("mainappraw/sfx/loop.wav"), 1);
    EXPECT_EQ(manager().ReloadFile("mainappraw/sfx/other.wav"), 0);
    // The count is returned at once but the new clip arrives some steps later. 0.9 lies between
    // the old length of 0.5 and the new one of 1.0.
    ASSERT_TRUE(StepUntil([&] { return track->clip()->length() > 0.9f; }));
    EXPECT_EQ(manager().GetMusicByPath("mainappraw/sfx/loop.wav"), track) << "the same track plays on";
    EXPECT_TRUE(track->isPlaying());
}

// On a common time line the click lasts from 0 to 0.2 and the pop, delayed by 0.3, from 0.3 to
// 0.5. At 0.35 only the pop is left, and at 0.65 neither is.
TEST_F(AudioManagerTest, SoundEffectsLiveForTheirDelayAndLength) {
    Step();
    manager().PlaySoundEffect(Sine(0.2, "click"), 0.5f, 0.0f);
    manager().PlaySoundEffect(Sine(0.2, "pop"), 0.5f, 0.3f);
    EXPECT_EQ(ChildCount(), 2);
    // Children keep the order in which they were made, so index 1 is the delayed effect. The
    // pointer is used only while that effect lives.
    auto* pop = vanta::Ref<vanta::AudioSource>(manager().transform().GetChild(1)->gameObject().GetComponent<vanta::AudioSource>()).get();
    EXPECT_EQ(pop->gameObject().name(), "pop");
    EXPECT_FALSE(pop->isPlaying()) << "the delayed effect waits";
    StepSeconds(0.35);
    EXPECT_EQ(ChildCount(), 1) << "the undelayed effect is gone after its length";
    EXPECT_TRUE(pop->isPlaying());
    StepSeconds(0.3);
    EXPECT_EQ(ChildCount(), 0);

    manager().setVolume(0.0f);
    manager().PlaySoundEffect(Sine(0.2), 1.0f);
    EXPECT_EQ(ChildCount(), 0) << "nothing is made while the listener is muted";
    manager().setVolume(1.0f);

    manager().PlaySoundEffect(Sine(1.0, "ui_click"), 1.0f);
    // Part of the name is enough: "click" stops the effect of the clip "ui_click". The clip lasts
    // a full second, so it cannot have ended by itself one step later.
    manager().StopSoundEffect("click");
    Step();
    EXPECT_EQ(ChildCount(), 0);
}

TEST_F(AudioManagerTest, BackgroundMusicContinuesOrRestarts) {
    auto clip = Sine(2.0);
    auto* bgm = manager().BgmAudioSource();
    // With nothing playing yet, asking to continue simply starts the clip.
    manager().PlayBgMusic(clip, true);
    StepSeconds(0.5);
    // The first case is at about 0.7 seconds when the clip is played again and the second at about
    // 0.9, both well inside the 2-second clip. A restart is therefore easy to tell from a
    // continuation.
    const struct {
        bool isContinue;
        bool restarted;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.isContinue);
        StepSeconds(0.2);
        const float before = bgm->time();
        manager().PlayBgMusic(clip, c.isContinue);
        EXPECT_TRUE(bgm->isPlaying());
        if (c.restarted) {
            EXPECT_LT(bgm->time(), 0.05f);
        } else {
            EXPECT_NEAR(bgm->time(), before, 1e-4);
        }
    }
}

TEST_F(AudioManagerTest, StopAllKeepsTheBackgroundMusicUnlessAsked) {
    manager().PlayBgMusic(Sine(2.0), false);
    manager().PlayMusic(Sine(2.0), 1.0f, true, false);
    manager().PlaySoundEffect(Sine(2.0), 1.0f);
    manager().StopAll(false);
    // Both maps are emptied within the call, while the child objects are checked only after a
    // step.
    EXPECT_TRUE(manager().musicById().empty());
    EXPECT_TRUE(manager().musicByPath().empty());
    Step();
    EXPECT_EQ(ChildCount(), 0);
    EXPECT_TRUE(manager().BgmAudioSource()->isPlaying());
    manager().StopAll(true);
    EXPECT_FALSE(manager().BgmAudioSource()->isPlaying());
}

// Real playback through OpenAL's wave writer, in a child process (OpenAL reads its configuration
// once per process): background music keeps playing through StopAll(false) and is recorded.
void PlayBackgroundMusicThroughTheWaveWriterAndExit() {
    const auto wave = vanta::test::UniqueTempPath("vanta-am-wave", ".wav");
    const auto conf = vanta::test::UniqueTempPath("vanta-am-alsoft", ".conf");
    // OpenAL Soft takes the wave writer's output file from this configuration, so it is written
    // before the device opens.
    std::ofstream(conf) << "[wave]\nfile = " << wave.string() << "\n";
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    vanta::AudioDevice::Close();
    // The exit code names the step that failed: 2 for a silent device, 3 for music still playing
    // at the deadline, 4 for no readable recording, 5 for too little sound. A later failure
    // replaces an earlier one, and 0 means success.
    int code = 0;
    if (vanta::AudioDevice::Get().silent()) code = 2;
    auto& manager = AudioManager::Instance();
    auto load = AudioClip::FromMemory("bgm", vanta::test::EncodeSine(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.4),
                                      vanta::AudioLoadMode::DecodeWhole);
    manager.PlayBgMusic(load.clip, false);
    // Background music loops by default; without this the 0.4-second clip would never end and the
    // loop below would run into its deadline.
    manager.BgmAudioSource()->setLoop(false);
    manager.StopAll(false);
    auto& engine = vanta::Engine::Current();
    // Real time is used here because the wave writer does not follow the manual clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (manager.BgmAudioSource()->isPlaying() && std::chrono::steady_clock::now() < deadline) {
        engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (manager.BgmAudioSource()->isPlaying()) code = 3;
    // Closing the device ends the recording, so it comes before the file is read.
    vanta::AudioDevice::Close();
    SF_INFO info{};
    SNDFILE* in = sf_open(wave.c_str(), SFM_READ, &info);
    if (!in) {
        code = 4;
    } else {
        // A frame holds one sample per channel, so the buffer needs frames times channels.
        std::vector<float> samples(static_cast<std::size_t>(info.frames) * info.channels);
        sf_readf_float(in, samples.data(), info.frames);
        sf_close(in);
        std::size_t loud = 0;
        for (float s : samples) loud += std::abs(s) > 0.05f;
        // Turns the count of loud samples into seconds: 35280 loud samples in two channels at
        // 44100 Hz are 0.4 seconds.
        const double heard = static_cast<double>(loud) / info.channels / info.samplerate;
        if (heard < 0.1) code = 5;  // a sine is loud for well over half of its samples
    }
    fs::remove(wave);
    fs::remove(conf);
    // Ends the child without running destructors of static or local objects, which is why the
    // temporary files are removed explicitly above.
    std::_Exit(code);
}

TEST_F(AudioManagerTest, WaveWriterRecordsTheBackgroundMusic) {
    // This style runs the test program anew for the child instead of only forking, so OpenAL has
    // not yet read a configuration there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(PlayBackgroundMusicThroughTheWaveWriterAndExit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

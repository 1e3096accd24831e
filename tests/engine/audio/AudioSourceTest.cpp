/*
 * Tests audio sources, the listener and the output device at two levels. Most tests use a null
 * output that follows the harness clock, so stepping the engine moves playback forward by known
 * amounts and ends can be predicted. The last two tests record real mixer output to a wave file in
 * child processes and measure its length or its left and right energy. Device, pause state, volume
 * and listener pose are shared by the whole process, so the fixture resets the first three around
 * each test.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/Transform.h"
#include "engine/scene/SceneObject.h"
#include "tests/engine/audio/AudioTestSignals.h"
#include "tests/support/EngineHarness.h"

namespace {

using vanta::AudioClip;
using vanta::AudioDevice;
using vanta::AudioSource;
using vanta::AudioSystem;
using vanta::SceneObject;

std::shared_ptr<AudioClip> Sine(double seconds, int rate = 8000) {
    return AudioClip::FromSamples("sine", 1, rate, vanta::test::SineSamples(1, rate, seconds));
}

// Each test gets a fresh device; the null output keeps time on the harness's manual clock.
class AudioSourceTest : public vanta::test::EngineHarness {
protected:
    // The driver variable is set before the device is closed, so the next use of the device opens
    // it with the null driver. Pause and volume are reset because an earlier test may have left
    // them changed; the volume test, for one, ends with the master volume at 0.
    AudioSourceTest() {
        setenv("ALSOFT_DRIVERS", "null", 1);
        AudioDevice::Close();
        AudioSystem::SetPaused(false);
        AudioSystem::SetVolume(1.0f);
    }
    // This body runs before the harness base is destroyed, so the device closes while the engine
    // still exists.
    ~AudioSourceTest() override {
        AudioSystem::SetPaused(false);
        AudioDevice::Close();
    }
    // The returned reference belongs to the scene object and must not be used once that object is
    // destroyed.
    AudioSource& NewSource(std::shared_ptr<AudioClip> clip) {
        auto& source = SceneObject::Create("Speaker").AddComponent<AudioSource>();
        source.setClip(std::move(clip));
        return source;
    }
};

TEST_F(AudioSourceTest, NullOutputIsChosenForTheNullDriver) {
    EXPECT_EQ(AudioDevice::Get().backendName(), "null");
    EXPECT_TRUE(AudioDevice::Get().silent());
}

TEST_F(AudioSourceTest, PlayEndsAtTheClipsEndOnTheEngineClock) {
    auto& source = NewSource(Sine(0.5));
    source.Play();
    EXPECT_TRUE(source.isPlaying());
    StepSeconds(0.3);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_NEAR(source.time(), 0.3f, 0.02f);
    // 0.3 + 0.25 = 0.55 s passes the end of the 0.5 s clip, after which the time reads exactly 0
    // again.
    StepSeconds(0.25);
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(source.time(), 0.0f);
}

TEST_F(AudioSourceTest, LoopingSourceWrapsAroundAndKeepsPlaying) {
    auto& source = NewSource(Sine(0.5));
    source.setLoop(true);
    source.Play();
    // 1.2 s is two full passes of 0.5 s and 0.2 s of a third.
    StepSeconds(1.2);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_NEAR(source.time(), 0.2f, 0.02f);
    source.setLoop(false);
    // Looping was switched off at about 0.2 s into a pass, so 0.3 s remain and 0.35 s carries it
    // over the end.
    StepSeconds(0.35);
    EXPECT_FALSE(source.isPlaying()) << "the loop ends at the next end of the clip";
}

TEST_F(AudioSourceTest, PauseHoldsTheTimeAndUnPauseGoesOn) {
    auto& source = NewSource(Sine(0.5));
    source.Play();
    StepSeconds(0.2);
    source.Pause();
    EXPECT_FALSE(source.isPlaying());
    const float pausedAt = source.time();
    // Twice the clip's length: if paused time counted, the source would have ended here. After
    // UnPause the played time is 0.2 + 0.25 = 0.45 s, still inside the clip, and another 0.1 s
    // passes its end.
    StepSeconds(1.0);
    EXPECT_EQ(source.time(), pausedAt);
    source.UnPause();
    EXPECT_TRUE(source.isPlaying());
    StepSeconds(0.25);
    EXPECT_TRUE(source.isPlaying());
    StepSeconds(0.1);
    EXPECT_FALSE(source.isPlaying());
}

TEST_F(AudioSourceTest, StopRewindsAndPlayRestartsFromTheTop) {
    auto& source = NewSource(Sine(1.0));
    source.Play();
    StepSeconds(0.4);
    source.Play();
    EXPECT_LT(source.time(), 0.02f) << "Play while playing starts over";
    StepSeconds(0.2);
    source.Stop();
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(source.time(), 0.0f);
    // From 0.9 s only 0.1 s remains, so 0.15 s is enough to finish. Had Play begun at 0, the
    // source would still be playing.
    source.setTime(0.9f);
    source.Play();
    StepSeconds(0.15);
    EXPECT_FALSE(source.isPlaying()) << "a time set while stopped is where Play begins";
}

TEST_F(AudioSourceTest, PlayOnAwakeStartsWhenTheObjectTurnsOn) {
    for (bool playOnAwake : {true, false}) {
        SCOPED_TRACE(playOnAwake);
        auto& object = SceneObject::Create("Music");
        // Switched off before the component is added, so that the flag and the clip are both in
        // place when activation decides whether to play.
        object.SetActive(false);
        auto& source = object.AddComponent<AudioSource>();
        source.setPlayOnAwake(playOnAwake);
        source.setClip(Sine(1.0));
        object.SetActive(true);
        EXPECT_EQ(source.isPlaying(), playOnAwake);
        object.SetActive(false);
        EXPECT_FALSE(source.isPlaying()) << "switching off stops the sound";
    }
}

TEST_F(AudioSourceTest, PlayOnADisabledSourceIsRefused) {
    auto& source = NewSource(Sine(1.0));
    source.setEnabled(false);
    source.Play();
    EXPECT_FALSE(source.isPlaying());
    EXPECT_TRUE(log.Contains(vanta::LogType::Warning, "cannot play a disabled audio source"));
}

TEST_F(AudioSourceTest, OneShotsPlayOverTheClipAndEndOnTheirOwn) {
    auto& source = NewSource(Sine(2.0));
    // The first shot runs from 0 to 0.3 s, the second from 0.2 to 0.5 s. At 0.4 s only the second
    // is left, and at 0.55 s none is. isPlaying covers shots as well as the main clip, while time
    // follows the main clip alone.
    source.PlayOneShot(Sine(0.3), 0.5f);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_EQ(source.time(), 0.0f) << "the main clip is not started";
    StepSeconds(0.2);
    source.PlayOneShot(Sine(0.3));
    StepSeconds(0.2);
    EXPECT_TRUE(source.isPlaying()) << "the second shot is still going";
    StepSeconds(0.15);
    EXPECT_FALSE(source.isPlaying());

    source.Play();
    source.PlayOneShot(Sine(0.3));
    source.Stop();
    EXPECT_FALSE(source.isPlaying()) << "Stop ends the shots too";
    // A null clip is ignored and starts no voice.
    source.PlayOneShot(nullptr);
    EXPECT_FALSE(source.isPlaying());
}

TEST_F(AudioSourceTest, PausingAllAudioHoldsEveryVoiceWithoutStoppingIt) {
    auto& early = NewSource(Sine(0.5));
    early.Play();
    StepSeconds(0.2);
    // The global pause differs from a source's own Pause: isPlaying stays true, since the voices
    // are only held.
    AudioSystem::SetPaused(true);
    auto& late = NewSource(Sine(0.5));
    late.Play();
    StepSeconds(1.0);
    EXPECT_TRUE(early.isPlaying());
    EXPECT_TRUE(late.isPlaying());
    EXPECT_NEAR(early.time(), 0.2f, 0.02f);
    EXPECT_EQ(late.time(), 0.0f) << "a voice started while paused waits too";

    AudioSystem::SetPaused(false);
    // The early source reaches 0.2 + 0.35 = 0.55 s and ends. The late one has played just 0.35 s
    // and needs the next 0.2 s to finish.
    StepSeconds(0.35);
    EXPECT_FALSE(early.isPlaying());
    EXPECT_TRUE(late.isPlaying());
    StepSeconds(0.2);
    EXPECT_FALSE(late.isPlaying());
}

TEST_F(AudioSourceTest, VolumesAreClampedToTheUnitRange) {
    AudioSystem::SetVolume(1.5f);
    EXPECT_EQ(AudioSystem::volume(), 1.0f);
    AudioSystem::SetVolume(-1.0f);
    EXPECT_EQ(AudioSystem::volume(), 0.0f);
    auto& source = NewSource(Sine(0.5));
    source.setVolume(2.0f);
    EXPECT_EQ(source.volume(), 1.0f);
}

TEST_F(AudioSourceTest, DestroyingThePlayingObjectOrClosingTheDeviceIsSafe) {
    auto& gone = NewSource(Sine(1.0));
    gone.Play();
    gone.PlayOneShot(Sine(1.0));
    vanta::Destroy(&gone.gameObject());
    // Gives the engine frames in which the destroyed object and its two voices are gone. From here
    // on the reference to the source must not be touched.
    Step(2);

    auto& kept = NewSource(Sine(1.0));
    kept.Play();
    AudioDevice::Close();
    Step();
    EXPECT_FALSE(kept.isPlaying()) << "voices of a closed device are silent and stopped";
    kept.Play();
    EXPECT_TRUE(kept.isPlaying()) << "a new Play opens the device again";
}

TEST_F(AudioSourceTest, AHookServesEachNewEngine) {
    // The fixture's engine is new; a source on it must still advance.
    auto& source = NewSource(Sine(0.1));
    source.Play();
    // Twice the clip's length, so a source that nothing advanced would still report that it plays.
    StepSeconds(0.2);
    EXPECT_FALSE(source.isPlaying());
}

TEST_F(AudioSourceTest, AClipPlayedAtAPointPlaysOnItsOwnObjectThatGoesWhenItEnds) {
    EXPECT_EQ(AudioSource::PlayClipAtPoint(nullptr, {1, 2, 3}), nullptr);
    auto* source = AudioSource::PlayClipAtPoint(Sine(0.4), {1, 2, 3}, 0.5f);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->gameObject().name(), "One shot audio");
    EXPECT_EQ(source->transform().position(), glm::vec3(1, 2, 3));
    EXPECT_TRUE(source->spatial());
    EXPECT_FLOAT_EQ(source->volume(), 0.5f);
    EXPECT_TRUE(source->isPlaying());
    StepSeconds(0.3);
    ASSERT_NE(SceneObject::Find("One shot audio"), nullptr);
    // Total time is now 0.5 s, past the 0.4 s clip. The object has gone and taken the source with
    // it, so the test looks it up by name and no longer uses the pointer.
    StepSeconds(0.2);
    EXPECT_EQ(SceneObject::Find("One shot audio"), nullptr);
}

TEST_F(AudioSourceTest, TheListenerFollowsItsObject) {
    auto& object = SceneObject::Create("Ears");
    object.transform().setPosition({4, 5, 6});
    object.AddComponent<vanta::AudioListener>();
    // The pose is taken as soon as the component is added, without a step. Later moves reach the
    // audio system through stepping.
    EXPECT_EQ(AudioSystem::listenerPosition(), glm::vec3(4, 5, 6));
    object.transform().setPosition({-1, 0, 2});
    Step(2);
    EXPECT_EQ(AudioSystem::listenerPosition(), glm::vec3(-1, 0, 2));
    // The pose outlives this test's objects, so it is put back to the origin for whatever runs
    // next.
    AudioSystem::SetListenerPose({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
}

// Real playback: OpenAL Soft's wave writer records what the mixer plays. OpenAL reads its
// configuration once per process, so each run is a child process of its own. The child checks
// that the recording holds the sine for as long as the clip lasts (or holds nothing when the
// listener is muted) and exits with 0 when it does.
void PlayThroughTheWaveWriterAndExit(bool streamed, float listenerVolume) {
    const auto wave = vanta::test::UniqueTempPath("vanta-wave", ".wav");
    const auto conf = vanta::test::UniqueTempPath("vanta-alsoft", ".conf");
    // The stream is a temporary that closes at the end of this statement, so the configuration is
    // fully on disk before OpenAL reads it.
    std::ofstream(conf) << "[wave]\nfile = " << wave.string() << "\n";
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    // The fixture has already chosen the null driver in this process. Closing after the variables
    // change makes the next Get open the wave writer.
    AudioDevice::Close();
    AudioSystem::SetVolume(listenerVolume);

    int code = 0;
    // Notes the failure without returning, so the temporary files are still removed. If several
    // checks fail, the last code is the one reported, while each reason is printed.
    auto fail = [&code](int value, const std::string& why) {
        std::fprintf(stderr, "%s\n", why.c_str());
        code = value;
    };
    if (AudioDevice::Get().silent()) fail(2, "the wave writer did not open");
    const double seconds = streamed ? 1.0 : 0.4;
    auto load = AudioClip::FromMemory(
        "sine", vanta::test::EncodeSine(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, seconds),
        streamed ? vanta::AudioLoadMode::Stream : vanta::AudioLoadMode::DecodeWhole);
    auto& source = SceneObject::Create("Speaker").AddComponent<AudioSource>();
    source.setClip(load.clip);
    source.Play();
    // The writer mixes in real time; wait it out while the engine keeps stepping.
    auto& engine = vanta::Engine::Current();
    // A limit in real time keeps a sound that never ends from hanging the test run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (source.isPlaying() && std::chrono::steady_clock::now() < deadline) {
        engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (source.isPlaying()) fail(3, "the sound never ended");
    // Closing the device ends the recording, which has to happen before the file is read back.
    AudioDevice::Close();

    SF_INFO info{};
    SNDFILE* in = sf_open(wave.c_str(), SFM_READ, &info);
    if (!in) {
        fail(4, "no recording at " + wave.string());
    } else {
        std::vector<float> samples(static_cast<std::size_t>(info.frames) * info.channels);
        sf_readf_float(in, samples.data(), info.frames);
        sf_close(in);
        // Start values for an empty range: if no sample is loud enough, first stays at the size
        // and the heard time becomes 0.
        std::size_t first = samples.size(), last = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Quiet samples are skipped, including those near the sine's zero crossings. This does
            // no harm, because only the outermost loud samples set the length.
            if (std::abs(samples[i]) < 0.05f) continue;
            first = std::min(first, i);
            last = i;
        }
        // The indices count interleaved values, so the channel count is divided out first. In a
        // stereo recording at 44100 Hz, a span of 35280 values is 17640 frames, or 0.4 s.
        const double heard = first < samples.size()
                                 ? static_cast<double>(last - first) / info.channels / info.samplerate
                                 : 0.0;
        if (listenerVolume > 0.0f && std::abs(heard - seconds) > 0.1) {
            fail(5, "heard " + std::to_string(heard) + " s of a " + std::to_string(seconds) + " s clip");
        }
        if (listenerVolume == 0.0f && heard > 0.0) fail(6, "a muted listener was heard");
    }
    std::filesystem::remove(wave);
    std::filesystem::remove(conf);
    // Whether _Exit writes out buffered streams is up to the implementation, so the messages are
    // flushed first.
    std::fflush(stderr);
    // Straight out: the child has nothing to clean up, and leak checks of the audio library's
    // process-wide state are not this test's business.
    std::_Exit(code);
}

// A clip played at a point beside a turned listener: the recording's right channel is the louder one
// exactly when the point lies to the listener's right in our world (+x right, +z forward).
void PlayBesideTheListenerThroughTheWaveWriterAndExit(float listenerYaw, glm::vec3 point, bool rightLouder) {
    const auto wave = vanta::test::UniqueTempPath("vanta-wave", ".wav");
    const auto conf = vanta::test::UniqueTempPath("vanta-alsoft", ".conf");
    std::ofstream(conf) << "[wave]\nfile = " << wave.string() << "\n";
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    AudioDevice::Close();
    int code = 0;
    if (AudioDevice::Get().silent()) code = 2;
    auto& ears = SceneObject::Create("Ears");
    // Turned before the listener is added, so that the pose it takes up at once already has the
    // right direction.
    ears.transform().setLocalEulerAngles({0.0f, listenerYaw, 0.0f});
    ears.AddComponent<vanta::AudioListener>();
    auto load = AudioClip::FromMemory("sine", vanta::test::EncodeSine(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.4),
                                      vanta::AudioLoadMode::DecodeWhole);
    auto* source = AudioSource::PlayClipAtPoint(load.clip, point);
    auto& engine = vanta::Engine::Current();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits by name because the source is destroyed together with its object when the clip ends.
    while (vanta::SceneObject::Find("One shot audio") && std::chrono::steady_clock::now() < deadline) {
        engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    (void)source;
    AudioDevice::Close();
    SF_INFO info{};
    SNDFILE* in = sf_open(wave.c_str(), SFM_READ, &info);
    // Without exactly two channels there are no sides to compare.
    if (!in || info.channels != 2) {
        std::fprintf(stderr, "no stereo recording at %s\n", wave.c_str());
        code = 4;
    } else {
        std::vector<float> samples(static_cast<std::size_t>(info.frames) * 2);
        sf_readf_float(in, samples.data(), info.frames);
        double left = 0.0, right = 0.0;
        // Sums the squares of each side, which measures energy regardless of sign. Even positions
        // are the left channel, odd ones the right.
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            left += samples[i] * samples[i];
            right += samples[i + 1] * samples[i + 1];
        }
        // A nearly silent recording gets its own code, since it has no louder side. Otherwise the
        // expected side needs more than twice the other's energy: with the right expected, left 10
        // and right 25 pass, but left 10 and right 15 give 6 because 15 is not above 20.
        if (left + right < 1e-3) code = 5;
        else if ((right > left * 2.0) != rightLouder || (left > right * 2.0) == rightLouder) code = 6;
        std::fprintf(stderr, "left %f right %f\n", left, right);
    }
    if (in) sf_close(in);
    std::filesystem::remove(wave);
    std::filesystem::remove(conf);
    std::fflush(stderr);
    std::_Exit(code);
}

TEST_F(AudioSourceTest, WaveWriterHearsAClipPlayedAtAPointFromTheListenersSide) {
    // The threadsafe style starts the test program afresh for each child instead of continuing a
    // fork of this process. OpenAL then reads its configuration only after the child has set its
    // own variables. The fixture runs again in that child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* label;
        float yaw;
        glm::vec3 point;
        bool rightLouder;
    } cases[] = {
        {"to the right", 0.0f, {5, 0, 0}, true},
        {"to the left", 0.0f, {-5, 0, 0}, false},
        {"-x is the right of a listener turned round", 180.0f, {-5, 0, 0}, true},
        {"-z is the right of a listener facing +x", 90.0f, {0, 0, -5}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EXIT(PlayBesideTheListenerThroughTheWaveWriterAndExit(c.yaw, c.point, c.rightLouder),
                    ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(AudioSourceTest, WaveWriterRecordsTheSoundThatPlayed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* label;
        bool streamed;
        float listenerVolume;
    } cases[] = {{"decoded clip", false, 1.0f}, {"streamed clip", true, 1.0f}, {"muted listener", false, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Exit codes 2 to 6 each name a different failed check, so the status in a failure report
        // tells which step went wrong.
        EXPECT_EXIT(PlayThroughTheWaveWriterAndExit(c.streamed, c.listenerVolume), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace

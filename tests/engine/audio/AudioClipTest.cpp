/*
 * Checks that audio clips load from memory, files and raw samples with the right shape, and that
 * unusable input comes back as an error value. Test sounds are sine waves encoded on the fly. A
 * load result is tested as a boolean before its clip is used, and its error text explains a
 * failure. Clips are either decoded whole, with their samples at hand, or streamed through a
 * reader, and both ways must yield identical samples.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/audio/AudioClip.h"
#include "tests/engine/audio/AudioTestSignals.h"

namespace {

using vanta::AudioClip;
using vanta::AudioLoadMode;

int Peak(std::span<const std::int16_t> samples) {
    int peak = 0;
    // Widening to int first lets the lowest 16-bit value, -32768, give 32768. An empty span gives
    // 0.
    for (auto s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

struct EncodedCase {
    const char* label;
    int format;
    int channels;
    int rate;
    double seconds;
};

TEST(AudioClipTest, DecodesGeneratedFilesWithTheirShape) {
    const EncodedCase cases[] = {
        {"wav pcm16 mono", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 0.5},
        {"wav float stereo", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 0.25},
        {"ogg vorbis mono", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto bytes = vanta::test::EncodeSine(c.format, c.channels, c.rate, c.seconds);
        ASSERT_FALSE(bytes.empty());
        auto load = AudioClip::FromMemory("tone", std::move(bytes));
        ASSERT_TRUE(load) << load.error;
        EXPECT_EQ(load.clip->name(), "tone");
        EXPECT_EQ(load.clip->channels(), c.channels);
        EXPECT_EQ(load.clip->frequency(), c.rate);
        // The sample count is per channel: 0.25 s at 44100 Hz is 11025, while the stereo decode
        // holds 22050 interleaved values.
        EXPECT_EQ(load.clip->samples(), static_cast<int>(c.seconds * c.rate));
        EXPECT_NEAR(load.clip->length(), c.seconds, 1e-3);
        EXPECT_FALSE(load.clip->streamed());
        EXPECT_EQ(load.clip->decodedSamples().size(), static_cast<std::size_t>(load.clip->samples() * c.channels));
        EXPECT_GT(Peak(load.clip->decodedSamples()), 10000) << "the sine survives decoding";
    }
}

TEST(AudioClipTest, FileClipIsNamedAfterTheFile) {
    const auto file = vanta::test::UniqueTempPath("jump", ".wav");
    ASSERT_TRUE(vanta::test::WriteSineFile(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 0.1));
    auto load = AudioClip::FromFile(file);
    // Removed before the assertion, which would leave the test early on a failed load and keep the
    // file on disk.
    std::filesystem::remove(file);
    ASSERT_TRUE(load) << load.error;
    EXPECT_EQ(load.clip->name(), file.stem().string());
}

TEST(AudioClipTest, BrokenDataIsAnErrorValue) {
    auto wav = vanta::test::EncodeSine(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 0.1);
    // Twenty bytes cover the 12-byte RIFF header and the 8-byte header of the first chunk, so the
    // data ends before the format fields.
    std::vector<std::uint8_t> header(wav.begin(), wav.begin() + 20);
    std::vector<std::uint8_t> garbage(4096);
    // A fixed formula instead of random numbers gives the same bytes on each run: 0, 138, 25 and
    // so on.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 7919 % 251);
    // This is a well-formed file; what makes it unusable as a clip is its channel count.
    std::vector<std::uint8_t> sixChannels =
        vanta::test::EncodeSine(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 8000, 0.1);

    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"empty", {}}, {"cut-off header", header}, {"garbage", garbage}, {"six channels", sixChannels}};
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        auto load = AudioClip::FromMemory("broken", bytes);
        EXPECT_FALSE(load);
        // The message has to carry the clip's name, so that a log line tells which asset failed.
        EXPECT_NE(load.error.find("broken"), std::string::npos) << load.error;
    }
    auto missing = AudioClip::FromFile("/nonexistent/folder/none.wav");
    EXPECT_FALSE(missing);
    EXPECT_FALSE(missing.error.empty());
}

TEST(AudioClipTest, StreamedClipReadsTheSameSamplesAsAWholeDecode) {
    auto bytes = vanta::test::EncodeSine(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 8000, 0.5);
    auto whole = AudioClip::FromMemory("whole", bytes, AudioLoadMode::DecodeWhole);
    auto streamed = AudioClip::FromMemory("streamed", bytes, AudioLoadMode::Stream);
    ASSERT_TRUE(whole && streamed);
    EXPECT_TRUE(streamed.clip->streamed());
    EXPECT_TRUE(streamed.clip->decodedSamples().empty());
    EXPECT_EQ(streamed.clip->samples(), whole.clip->samples());

    // Read in odd-sized chunks, the way a player refills its buffers.
    auto reader = streamed.clip->OpenReader();
    // Read counts frames, not values, so a stereo chunk of 333 frames needs 666 slots. The clip's
    // 4000 frames are no multiple of 333: twelve full reads make 3996 and leave 4, which exercises
    // a short final read. A result of 0 ends the loop.
    std::vector<std::int16_t> all, chunk(333 * 2);
    while (int n = reader->Read(chunk.data(), 333)) all.insert(all.end(), chunk.begin(), chunk.begin() + n * 2);
    auto expected = whole.clip->decodedSamples();
    // With both end iterators given, a difference in length fails as well as a difference in
    // value.
    EXPECT_TRUE(std::equal(all.begin(), all.end(), expected.begin(), expected.end()));

    // The reader is at its end by now, so this also shows that it can go back. Seek takes frames:
    // frame 1000 of a stereo clip begins at value 2000.
    ASSERT_TRUE(reader->Seek(1000));
    ASSERT_EQ(reader->Read(chunk.data(), 1), 1);
    EXPECT_EQ(chunk[0], expected[2000]);
}

TEST(AudioClipTest, LongClipsStreamByDefault) {
    auto longBytes = vanta::test::EncodeSine(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000,
                                             AudioClip::kStreamAboveSeconds + 1.0);
    auto shortBytes = vanta::test::EncodeSine(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 1.0);
    // No load mode is passed, so the choice rests on the length: one second above the limit
    // streams, one second in total does not.
    EXPECT_TRUE(AudioClip::FromMemory("long", longBytes).clip->streamed());
    EXPECT_FALSE(AudioClip::FromMemory("short", shortBytes).clip->streamed());
}

TEST(AudioClipTest, SamplesMadeInCodeNeedAPlayableShape) {
    EXPECT_TRUE(AudioClip::FromSamples("ok", 2, 8000, std::vector<std::int16_t>(16)));
    // 15 values cannot be split into stereo frames, whereas the 16 above make 8. In the last case
    // 12 values do make 2 whole frames, so the six channels alone cause the refusal.
    EXPECT_FALSE(AudioClip::FromSamples("odd", 2, 8000, std::vector<std::int16_t>(15)));
    EXPECT_FALSE(AudioClip::FromSamples("rate", 1, 0, std::vector<std::int16_t>(16)));
    EXPECT_FALSE(AudioClip::FromSamples("surround", 6, 8000, std::vector<std::int16_t>(12)));
}

}  // namespace

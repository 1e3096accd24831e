#pragma once
// Decoded sound: 16-bit PCM, mono or stereo, from WAV or OGG data (file or memory).
//
// Short clips are decoded whole when loaded. Long ones ("streamed") keep their encoded bytes and
// decode in chunks while they play; both kinds are read through the same AudioReader, so players
// never care which kind they hold. A clip never changes after loading and may be shared by any
// number of players.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/scene/Object.h"

namespace vanta {

class AudioClip;

// A loaded clip, or the reason there is none.
struct AudioClipLoad {
    std::shared_ptr<AudioClip> clip;
    std::string error;
    explicit operator bool() const { return clip != nullptr; }
};

enum class AudioLoadMode { Auto, DecodeWhole, Stream };

// A playback cursor over a clip's frames (one frame = one sample per channel).
class AudioReader {
public:
    virtual ~AudioReader() = default;
    // Fills `out` with up to `frames` interleaved frames; returns how many; 0 at the end.
    virtual int Read(std::int16_t* out, int frames) = 0;
    // Moves to a frame inside the clip; false when the data cannot seek there.
    virtual bool Seek(int frame) = 0;
};

class AudioClip : public Object {
public:
    // Clips longer than this are streamed under AudioLoadMode::Auto.
    static constexpr double kStreamAboveSeconds = 10.0;

    static AudioClipLoad FromMemory(std::string name, std::vector<std::uint8_t> bytes,
                                    AudioLoadMode mode = AudioLoadMode::Auto);
    // The clip is named after the file name without its extension.
    static AudioClipLoad FromFile(const std::filesystem::path& file, AudioLoadMode mode = AudioLoadMode::Auto);
    // A clip from samples made in code; channels 1 or 2. Empty when the arguments make no clip.
    static std::shared_ptr<AudioClip> FromSamples(std::string name, int channels, int frequency,
                                                  std::vector<std::int16_t> interleaved);

    ~AudioClip() override;

    std::string name() const override { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    // Frames per channel.
    int samples() const { return samples_; }
    // Seconds.
    float length() const { return frequency_ > 0 ? static_cast<float>(samples_) / frequency_ : 0.0f; }
    bool streamed() const { return encoded_ != nullptr; }

    // The decoded samples, interleaved; empty for a streamed clip.
    std::span<const std::int16_t> decodedSamples() const;
    std::unique_ptr<AudioReader> OpenReader() const;

    // Use the factories above; public only so they can make_shared it.
    AudioClip(std::string name, int channels, int frequency, int samples);

private:
    std::string name_;
    int channels_ = 0;
    int frequency_ = 0;
    int samples_ = 0;
    std::shared_ptr<const std::vector<std::int16_t>> pcm_;
    std::shared_ptr<const std::vector<std::uint8_t>> encoded_;
};

}  // namespace vanta

/*
 * Makes a sine tone as 16-bit samples, lets libsndfile write it to a uniquely named temporary
 * file, and reads that file back as bytes. Encoding goes by way of the disk, and the temporary
 * file is removed before the bytes are returned. A failed write comes out as an empty byte vector.
 */
#pragma once
// Sound made in the test: sine waves as samples, and encoded into WAV/OGG bytes by libsndfile.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace vanta::test {

inline std::vector<std::int16_t> SineSamples(int channels, int rate, double seconds, double hz = 440.0,
                                             double amplitude = 0.5) {
    // The cast drops a partial frame: 0.01 s at 22050 Hz is 220.5, so 220 frames, or 440
    // interleaved values in stereo.
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<std::int16_t> out(frames * channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const double value = amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate);
        // At the default amplitude the peak is 0.5 * 32767 = 16383.5, cut to 16383. An amplitude
        // above 1 would leave the 16-bit range.
        for (int c = 0; c < channels; ++c) out[i * channels + c] = static_cast<std::int16_t>(value * 32767.0);
    }
    return out;
}

inline std::filesystem::path UniqueTempPath(const std::string& stem, const std::string& extension) {
    std::random_device device;
    return std::filesystem::temp_directory_path() /
           (stem + "-" + std::to_string(device()) + std::to_string(device()) + extension);
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes a sine with libsndfile in `format` (SF_FORMAT_WAV | SF_FORMAT_PCM_16, ...) to `file`.
inline bool WriteSineFile(const std::filesystem::path& file, int format, int channels, int rate, double seconds) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!out) return false;
    auto samples = SineSamples(channels, rate, seconds);
    // libsndfile counts frames here, not single values, so the interleaved size is divided by the
    // channels.
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
    const bool ok = sf_writef_short(out, samples.data(), frames) == frames;
    sf_close(out);
    return ok;
}

inline std::vector<std::uint8_t> EncodeSine(int format, int channels, int rate, double seconds) {
    const auto file = UniqueTempPath("vanta-sine", ".snd");
    std::vector<std::uint8_t> bytes;
    if (WriteSineFile(file, format, channels, rate, seconds)) bytes = ReadBytes(file);
    // Runs after a failed write too: remove returns false when there is no file.
    std::filesystem::remove(file);
    return bytes;
}

}  // namespace vanta::test

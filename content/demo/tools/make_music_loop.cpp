// Writes the demo's launch music: a short synthesised guitar-like loop as 16-bit mono WAV.
// Plucked notes come from a Karplus-Strong string (a noise burst through a damped delay line),
// with a fixed seed so every build writes the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

constexpr int kSampleRate = 22050;
constexpr double kBeatSeconds = 0.25;

void PutLe(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Adds one plucked string note at `start` (samples) to `mix`.
void Pluck(std::vector<double>& mix, std::size_t start, double frequency, double seconds, std::uint32_t& seed) {
    const auto period = static_cast<std::size_t>(kSampleRate / frequency);
    std::vector<double> line(period);
    for (auto& value : line) {
        seed = seed * 1664525u + 1013904223u;
        value = static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
    }
    const auto length = static_cast<std::size_t>(seconds * kSampleRate);
    for (std::size_t i = 0; i < length && start + i < mix.size(); ++i) {
        const std::size_t at = i % period;
        const double next = line[(at + 1) % period];
        mix[start + i] += line[at] * 0.3;
        line[at] = 0.996 * 0.5 * (line[at] + next);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_music_loop OUT.wav\n";
        return 2;
    }
    // A swing-ish two-bar progression: Dm7, G7, Cmaj7, A7 as root-fifth-seventh arpeggios.
    const double chords[4][4] = {{146.83, 220.00, 261.63, 349.23},
                                 {98.00, 146.83, 174.61, 246.94},
                                 {130.81, 196.00, 246.94, 329.63},
                                 {110.00, 164.81, 196.00, 277.18}};
    const int beatsPerChord = 4;
    const auto beatSamples = static_cast<std::size_t>(kBeatSeconds * kSampleRate);
    std::vector<double> mix(beatSamples * beatsPerChord * 4, 0.0);
    std::uint32_t seed = 314159u;
    for (int chord = 0; chord < 4; ++chord) {
        for (int beat = 0; beat < beatsPerChord; ++beat) {
            const std::size_t start = (chord * beatsPerChord + beat) * beatSamples;
            Pluck(mix, start, chords[chord][beat], kBeatSeconds * 2, seed);
            if (beat == 0) Pluck(mix, start, chords[chord][0] / 2, kBeatSeconds * 4, seed);
        }
    }

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    const auto dataBytes = static_cast<std::uint32_t>(mix.size() * 2);
    out.write("RIFF", 4);
    PutLe(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, 1, 2);  // mono
    PutLe(out, kSampleRate, 4);
    PutLe(out, kSampleRate * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    out.write("data", 4);
    PutLe(out, dataBytes, 4);
    for (double sample : mix) {
        const double clipped = std::fmax(-1.0, std::fmin(1.0, sample));
        PutLe(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clipped * 30000))), 2);
    }
    out.flush();
    if (!out) {
        std::cerr << "make_music_loop: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}

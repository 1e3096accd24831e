// Unpacking 200 MiB in 2,000 files: UnzipToFolder (validation, staging, parallel inflate on the
// engine's workers, renames) against `unzip -o -q` of the same archive into a fresh folder. Wall
// time, median of 3 each, runs interleaved so both see the same machine load.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/Figure.h"
#include "engine/io/Archive.h"
#include "engine/io/ZipWriter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The folder spread, the expected totals in the printed texts and the length of a run all follow
// from this count, so change the texts with it.
constexpr int kFiles = 2000;
constexpr std::size_t kFileSize = 100 << 10;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Takes a copy, so the caller's list keeps its round order. The list must not be empty; with three
// times the result is index 1 after sorting, so 310, 290 and 900 ms give 310.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    const fs::path root = fs::temp_directory_path() / ("vanta-unpack-bench-" + std::to_string(getpid()));
    fs::create_directories(root);
    const fs::path archive = root / "content.zip";
    {
        // Game content compresses a little: runs of repeated bytes between random ones.
        std::mt19937 random(5);
        // The fixed seed above gives the same bytes in each run, which keeps results comparable
        // between builds.
        vanta::ZipWriter writer;
        for (int i = 0; i < kFiles; ++i) {
            std::vector<std::uint8_t> bytes(kFileSize);
            // Each 8-byte block draws a value and then a coin. An odd coin repeats the value eight
            // times, an even one draws every byte anew, so about half of the blocks compress well.
            for (std::size_t b = 0; b < bytes.size(); b += 8) {
                const auto value = static_cast<std::uint8_t>(random());
                const std::size_t run = (random() & 1) ? 8 : 1;
                for (std::size_t k = 0; k < 8 && b + k < bytes.size(); ++k)
                    bytes[b + k] = run == 8 ? value : static_cast<std::uint8_t>(random());
            }
            // The remainder spreads the files over 40 folders of 50; file 41 becomes
            // bundle1/file41.bytes.
            writer.AddBytes("bundle" + std::to_string(i % 40) + "/file" + std::to_string(i) + ".bytes",
                            std::move(bytes));
        }
        if (!writer.WriteTo(archive)) {
            std::printf("figure unpack 200 MiB in 2000 files: cannot write the archive, missed\n");
            return 1;
        }
    }
    std::vector<double> ours, anchor;
    for (int round = 0; round < 3; ++round) {
        // New folders for each round mean that neither side ever replaces files left by an earlier
        // one.
        const fs::path a = root / ("ours" + std::to_string(round));
        const fs::path b = root / ("unzip" + std::to_string(round));
        auto start = Clock::now();
        const auto result = vanta::UnzipToFolder(archive, a);
        // The time is stored before the result is checked, so reporting stays out of it.
        ours.push_back(Seconds(start));
        if (!result) {
            std::printf("figure unpack 200 MiB in 2000 files: %s, missed\n", result.error.c_str());
            return 1;
        }
        const std::string command = "unzip -o -q '" + archive.string() + "' -d '" + b.string() + "'";
        start = Clock::now();
        // This span also holds the start of the shell and of the unzip process.
        const int status = std::system(command.c_str());
        anchor.push_back(Seconds(start));
        if (status != 0) std::printf("unzip exited with %d\n", status);
        std::error_code ignored;
        // Removal happens outside both timed spans, and the error code keeps a failed removal from
        // throwing.
        fs::remove_all(a, ignored);
        fs::remove_all(b, ignored);
        std::printf("round %d: ours %.0f ms, unzip %.0f ms\n", round + 1, ours.back() * 1e3, anchor.back() * 1e3);
    }
    const double mine = Median(ours), theirs = Median(anchor);
    // The ratio is the anchor's time over ours: 900 ms against 300 ms gives 3.0 and meets the
    // goal, 500 against 300 gives 1.67 and misses it.
    vanta::bench::PrintFigure("unpack 200 MiB in 2000 files", vanta::bench::Format("%.0f ms", mine * 1e3),
                              vanta::bench::Format("%.0f ms (unzip -o -q)", theirs * 1e3), theirs / mine,
                              ">= 2x faster", theirs / mine >= 2.0);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}

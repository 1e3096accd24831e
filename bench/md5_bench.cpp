// Throughput of the streamed file digest against the system's md5sum on the same 256 MiB file.
// Prints "md5file vs md5sum: throughput ratio X.XX" (above 1 means md5file is faster).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/Util.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileBytes = std::size_t{256} << 20;
constexpr int kRounds = 3;

void WritePseudoRandomFile(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 generator(20240601);
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    for (std::size_t written = 0; written < kFileBytes; written += block.size() * sizeof(std::uint64_t)) {
        for (auto& word : block) word = generator();
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Best of several rounds: the first may still pay for pages the file write left behind.
double BestSeconds(const std::function<void()>& run) {
    double best = 1e300;
    for (int i = 0; i < kRounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

std::string ReadFirstWord(const fs::path& path) {
    std::ifstream in(path);
    std::string word;
    in >> word;
    return word;
}

}  // namespace

int main() {
    std::random_device device;
    const fs::path folder = fs::temp_directory_path() / ("vanta-md5-bench-" + std::to_string(device()));
    const fs::path data = folder / "data.bin";
    const fs::path sumOutput = folder / "md5sum.txt";
    int status = 0;
    try {
        fs::create_directories(folder);
        WritePseudoRandomFile(data);

        std::string ours;
        const double oursSeconds = BestSeconds([&] { ours = LuaFramework::Util::md5file(data); });

        // The folder name is ours and holds no quote, so single quotes keep the shell from reading it.
        const std::string command = "md5sum '" + data.string() + "' > '" + sumOutput.string() + "'";
        int sumStatus = 0;
        const double sumSeconds = BestSeconds([&] { sumStatus = std::system(command.c_str()); });
        const std::string theirs = ReadFirstWord(sumOutput);

        if (sumStatus != 0 || theirs.size() != 32) {
            std::cerr << "md5sum did not run (status " << sumStatus << ")\n";
            status = 2;
        } else if (ours != theirs) {
            std::cerr << "digests differ: md5file " << ours << ", md5sum " << theirs << "\n";
            status = 1;
        } else {
            const double mib = static_cast<double>(kFileBytes) / (1 << 20);
            std::printf("md5file: %.1f MiB/s, md5sum: %.1f MiB/s (digest %s)\n", mib / oursSeconds,
                        mib / sumSeconds, ours.c_str());
            std::printf("md5file vs md5sum: throughput ratio %.2f\n", sumSeconds / oursSeconds);
        }
    } catch (const std::exception& error) {
        std::cerr << "benchmark failed: " << error.what() << "\n";
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return status;
}

// Transfer and unpack throughput against the command-line tools, printed as ratios (median of 3).
//
// (a) A 256 MiB file streamed over loopback from the test content server through WebRequest and a
//     file-writing handler with a 64 KiB buffer, the app's way: one PumpAll a frame at 60 fps,
//     sleeping out the rest of each frame; against `curl -s -o` of the same URL. The longest pump
//     is the frame time the transfer costs.
// (b) Unpacking a 200 MiB archive of 2,000 files with UnzipToFolder, against `unzip -o -q`.
// Files are generated in a temporary folder at run time and removed afterwards.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/Figure.h"
#include "engine/io/Archive.h"
#include "engine/io/ZipWriter.h"
#include "engine/net/WebRequest.h"
#include "tests/support/ContentServer.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMiB = 1 << 20;
// An odd count gives a true middle value: three sorted times have it at index 3 / 2 = 1.
constexpr int kRuns = 3;

// Pseudo-random bytes; `alphabetBits` below 8 leaves the data partly compressible.
void FillRandom(std::vector<std::uint8_t>& bytes, std::uint64_t& state, int alphabetBits = 8) {
    // The shift is done in unsigned int, so 8 bits give 256 - 1 = 255 and keep whole bytes, while
    // 6 bits give 63 and leave the top two bits of each byte zero for Deflate to squeeze.
    const std::uint8_t mask = static_cast<std::uint8_t>((1u << alphabetBits) - 1);
    for (auto& b : bytes) {
        // An xorshift step: a state of zero would stay zero forever, so callers seed it with a
        // nonzero value. The state is passed by reference, so successive calls continue one
        // sequence and successive files differ.
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        b = static_cast<std::uint8_t>(state >> 24) & mask;
    }
}

bool WriteWhole(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed even after a short write, and a failing close counts as failure because
    // buffered bytes may only reach the disk there.
    return std::fclose(file) == 0 && ok;
}

// Times whole calls of `run`, including any clean-up inside it. The first failing run ends the
// measurement with -1, which callers catch by testing for <= 0. Times of 0.9, 0.7 and 0.8 s yield
// 0.8.
double MedianSeconds(const std::function<bool()>& run) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!run()) return -1.0;
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Owns its descriptor from construction to destruction. A failed open leaves it negative, which
// shows up as false on the first ReceiveData rather than in the constructor.
class FileWriter : public vanta::DownloadHandler {
public:
    explicit FileWriter(const fs::path& path) : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {}
    ~FileWriter() override {
        if (fd_ >= 0) close(fd_);
    }
    bool ReceiveData(const std::uint8_t* data, int length) override {
        // Written straight to the descriptor with no buffer in between; a partial write is
        // reported as failure, not continued.
        return fd_ >= 0 && write(fd_, data, static_cast<std::size_t>(length)) == length;
    }

private:
    int fd_;
};

// Judged by the shell's exit status. The name goes into the command unquoted, so it must be a
// plain word.
bool HaveTool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

void StreamingBench(const fs::path& scratch) {
    vanta::test::ContentServer server(scratch / "served");
    std::vector<std::uint8_t> bytes(256 * kMiB);
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    FillRandom(bytes, state);
    if (!WriteWhole(server.root() / "big.bin", bytes)) {
        std::printf("streaming: cannot write the source file\n");
        return;
    }
    bytes = {};
    const std::string url = server.Url("/big.bin");
    const fs::path ours = scratch / "ours.bin";
    const fs::path theirs = scratch / "curl.bin";

    using Clock = std::chrono::steady_clock;
    // The clock counts in whole ticks, so the fractional 1/60 s has to be cast explicitly; with
    // nanosecond ticks it becomes 16,666,666.
    const auto frame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
    // Captured by reference and never reset, so it is the worst pump of all the runs, not of the
    // median one.
    double longestPump = 0;
    const double engineSeconds = MedianSeconds([&] {
        auto request = vanta::WebRequest::Get(url);
        request->SetRequestHeader("Accept-Encoding", "");
        request->SetDownloadHandler(std::make_unique<FileWriter>(ours), 65536);
        request->Send();
        auto next = Clock::now();
        while (!request->isDone()) {
            const auto start = Clock::now();
            vanta::WebRequest::PumpAll();
            longestPump = std::max(longestPump, std::chrono::duration<double>(Clock::now() - start).count());
            // The deadline moves by a fixed step instead of restarting from now. After a 20 ms
            // pump it has already passed, the sleep returns at once, and the next frame has only
            // about 13 ms left to keep the 60 fps schedule.
            next += frame;
            std::this_thread::sleep_until(next);
        }
        // The size check catches a transfer that ended without a network error but left an
        // incomplete file.
        return !request->isNetworkError() && fs::file_size(ours) == 256 * kMiB;
    });
    if (!HaveTool("curl")) {
        std::printf("streaming: curl not installed; WebRequest took %.3f s\n", engineSeconds);
        return;
    }
    // Single quotes keep the shell from splitting or expanding the paths and the URL.
    const std::string command = "curl -s -o '" + theirs.string() + "' '" + url + "'";
    const double curlSeconds = MedianSeconds([&] { return std::system(command.c_str()) == 0; });
    if (engineSeconds <= 0 || curlSeconds <= 0) {
        std::printf("streaming: a run failed\n");
        return;
    }
    std::printf("streaming 256 MiB over loopback at 60 fps: WebRequest %.0f MiB/s, curl %.0f MiB/s, throughput ratio "
                "%.2f, longest pump %.1f ms\n",
                256 / engineSeconds, 256 / curlSeconds, curlSeconds / engineSeconds, longestPump * 1e3);
    // Both sides move the same bytes, so the throughput ratio is the inverse ratio of times: 0.40
    // s for curl against 0.50 s here gives 0.80, below the target.
    const double ratio = curlSeconds / engineSeconds;
    vanta::bench::PrintFigure("256 MiB streamed at 60 fps",
                              vanta::bench::Format("%.0f MiB/s", 256 / engineSeconds) +
                                  vanta::bench::Format(" (longest frame's pump %.1f ms)", longestPump * 1e3),
                              vanta::bench::Format("%.0f MiB/s (curl -s -o)", 256 / curlSeconds), ratio,
                              ">= 0.95x and no frame over 20 ms", ratio >= 0.95 && longestPump < 0.020);
}

void UnpackBench(const fs::path& scratch) {
    const fs::path sources = scratch / "sources";
    const fs::path archive = scratch / "bench.zip";
    constexpr int kFiles = 2000;
    // Integer division: 209,715,200 / 2000 gives 104,857 bytes, so the whole set is 1,200 bytes
    // short of 200 MiB.
    constexpr std::size_t kFileSize = 200 * kMiB / kFiles;
    std::vector<std::uint8_t> bytes(kFileSize);
    std::uint64_t state = 0x2545f4914f6cdd1dull;
    vanta::ZipWriter writer;
    for (int i = 0; i < kFiles; ++i) {
        FillRandom(bytes, state, 6);
        // A hundred files to a folder: file 1999 lands in pack19, the last of twenty.
        const std::string name = "pack" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".bin";
        if (!WriteWhole(sources / name, bytes)) {
            std::printf("unpack: cannot write source files\n");
            return;
        }
        writer.AddFile(name, sources / name, vanta::ZipMethod::Deflate);
    }
    if (auto written = writer.WriteTo(archive); !written) {
        std::printf("unpack: cannot write the archive: %s\n", written.error.c_str());
        return;
    }
    // Removed only after WriteTo has returned, since the writer was given paths to these files.
    fs::remove_all(sources);
    std::printf("archive: %d files, %.0f MiB unpacked, %.0f MiB packed\n", kFiles,
                static_cast<double>(kFiles * kFileSize) / kMiB, static_cast<double>(fs::file_size(archive)) / kMiB);

    const fs::path ours = scratch / "ours";
    const fs::path theirs = scratch / "unzip";
    const double engineSeconds = MedianSeconds([&] {
        // Each run unpacks into a fresh folder. Deleting the previous result is inside the timed
        // part, and the unzip runs below do the same, so both sides carry that cost.
        fs::remove_all(ours);
        auto result = vanta::UnzipToFolder(archive, ours);
        if (!result) std::printf("unpack failed: %s\n", result.error.c_str());
        return result.ok;
    });
    if (!HaveTool("unzip")) {
        std::printf("unpack: unzip not installed; UnzipToFolder took %.3f s\n", engineSeconds);
        return;
    }
    const std::string command = "unzip -o -q '" + archive.string() + "' -d '" + theirs.string() + "'";
    const double unzipSeconds = MedianSeconds([&] {
        fs::remove_all(theirs);
        return std::system(command.c_str()) == 0;
    });
    if (engineSeconds <= 0 || unzipSeconds <= 0) {
        std::printf("unpack: a run failed\n");
        return;
    }
    std::printf("unpacking 200 MiB / 2,000 files: UnzipToFolder %.3f s, unzip %.3f s, speed ratio %.2f\n",
                engineSeconds, unzipSeconds, unzipSeconds / engineSeconds);
    // Time of unzip over our time, so larger is better: 2.4 s against 1.0 s gives 2.4 and meets
    // the target.
    vanta::bench::PrintFigure("unpack 200 MiB in 2000 files", vanta::bench::Format("%.0f ms", engineSeconds * 1e3),
                              vanta::bench::Format("%.0f ms (unzip -o -q)", unzipSeconds * 1e3),
                              unzipSeconds / engineSeconds, ">= 2x", unzipSeconds / engineSeconds >= 2.0);
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "vanta-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the string must be writable, and it holds the real
    // folder name only after this call.
    if (!mkdtemp(pattern.data())) {
        std::printf("cannot create a temporary folder\n");
        return 1;
    }
    const fs::path scratch = pattern;
    fs::create_directories(scratch / "served");
    std::printf("ratios above 1 mean the engine is faster than the tool (median of %d runs each)\n", kRuns);
    // The benchmarks run one after the other, so they don't compete for disk or processor. A
    // missed target or failed run is only printed; the exit code stays 0.
    StreamingBench(scratch);
    UnpackBench(scratch);
    std::error_code ignored;
    // The error_code overload keeps a failed clean-up from throwing after the results are out.
    fs::remove_all(scratch, ignored);
    return 0;
}

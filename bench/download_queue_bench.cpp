// The single-file queue against the command line: 200 small files over loopback through
// DownloadSingleFiles on the steady clock at 60 frames per second, against
// `curl --parallel --parallel-max 10` of the same URLs. The queue starts at most one transfer per
// frame and runs at most ten at a time, so its floor is set by frames, not by the network: the
// design floor printed below is that frame count at 60 frames per second.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "delivery/transfer/DownloadSingleFiles.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"
#include "tests/support/ContentServer.h"

namespace fs = std::filesystem;
using CustomDownloader::DownloadSingleFiles;

namespace {

constexpr int kFiles = 200;
constexpr std::size_t kFileSize = 4096;
constexpr int kFramesPerSecond = 60;
constexpr int kRuns = 3;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// One run of the queue in a fresh engine; the wall time in seconds, or -1 when a file failed.
double QueueRun(const std::vector<std::string>& urls, const fs::path& into, int& framesUsed) {
    fs::remove_all(into);
    vanta::Engine engine(std::make_unique<vanta::SteadyClock>());
    vanta::App().targetFrameRate = kFramesPerSecond;
    DownloadSingleFiles::AssetList assets;
    for (std::size_t i = 0; i < urls.size(); ++i)
        assets.push_back(std::make_shared<DownloadSingleFiles::Asset>(urls[i], (into / ("f" + std::to_string(i))).string()));

    bool loaded = false;
    bool failed = false;
    const auto start = std::chrono::steady_clock::now();
    DownloadSingleFiles::Instance().LoadGroup(
        assets, [&](const DownloadSingleFiles::AssetList&) { loaded = true; },
        [&](const DownloadSingleFiles::AssetList&) { failed = true; }, nullptr);
    framesUsed = 0;
    while (!loaded && !failed && framesUsed < 100 * kFiles) {
        engine.Step();
        ++framesUsed;
    }
    const double seconds = Seconds(start);
    return loaded ? seconds : -1.0;
}

double CurlRun(const fs::path& config, const fs::path& into) {
    fs::remove_all(into);
    fs::create_directories(into);
    const auto start = std::chrono::steady_clock::now();
    const std::string command = "cd '" + into.string() + "' && curl -s --parallel --parallel-max 10 -K '" +
                                config.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return -1.0;
    return Seconds(start);
}

}  // namespace

int main() {
    vanta::Log::SetEchoToStderr(false);
    std::string pattern = (fs::temp_directory_path() / "vanta-queue-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::printf("cannot create a scratch folder\n");
        return 1;
    }
    const fs::path scratch = pattern;
    {
        vanta::test::ContentServer server(scratch / "served");
        std::vector<std::string> urls;
        std::ofstream config(scratch / "curl.cfg");
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "files/f" + std::to_string(i) + ".lua";
            server.WriteFile(name, std::string(kFileSize, static_cast<char>('a' + i % 26)));
            urls.push_back(server.Url("/" + name));
            config << "url = \"" << urls.back() << "\"\noutput = \"f" << i << "\"\n";
        }
        config.close();

        // A little waiting inside the pump lets loopback data in without spinning; the frame cap
        // still sets the pace.
        vanta::WebRequest::SetPollWaitMilliseconds(1);
        double queueBest = 1e300;
        int frames = 0;
        for (int run = 0; run < kRuns; ++run) {
            int used = 0;
            const double seconds = QueueRun(urls, scratch / "queue", used);
            if (seconds < 0) {
                std::printf("queue: a file failed\n");
                return 1;
            }
            if (seconds < queueBest) {
                queueBest = seconds;
                frames = used;
            }
        }

        // One start per frame for every file, and the last one is seen complete a frame after its
        // start. Ten at a time does not bind: a slot is free again two frames after its start.
        const int floorFrames = kFiles + 1;
        std::printf("%d files of %zu bytes over loopback\n", kFiles, kFileSize);
        std::printf("DownloadSingleFiles at %d fps: %.3f s in %d frames\n", kFramesPerSecond, queueBest, frames);
        std::printf("design floor: %d frames = %.3f s\n", floorFrames, static_cast<double>(floorFrames) / kFramesPerSecond);

        if (!HaveTool("curl")) {
            std::printf("curl not installed\n");
        } else {
            double curlBest = 1e300;
            for (int run = 0; run < kRuns; ++run) {
                const double seconds = CurlRun(scratch / "curl.cfg", scratch / "curl");
                if (seconds < 0) {
                    std::printf("curl: a run failed\n");
                    break;
                }
                curlBest = std::min(curlBest, seconds);
            }
            if (curlBest < 1e300) std::printf("curl --parallel --parallel-max 10: %.3f s\n", curlBest);
        }
    }
    std::error_code error;
    fs::remove_all(scratch, error);
    return 0;
}

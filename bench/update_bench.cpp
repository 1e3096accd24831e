// The per-file update: (1) reading an installed list of 50,000 entries and comparing a server list
// that differs in 1% of its entries with it, per entry; (2) a whole update of 200 changed small files
// from a loopback server on the real clock at 60 frames per second, against the design floor (one new
// transfer per frame, ten at a time) and against `curl --parallel --parallel-max 10`; (3) a 256 MiB
// archive through the updater's archive transfer; the longest frame of (2) and (3).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/Figure.h"
#include "delivery/server/Deployment.h"
#include "delivery/updater/AppUpdateAndDownloader.h"
#include "delivery/updater/FileList.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/net/WebRequest.h"
#include "runtime/Util.h"
#include "config/AppConst.h"
#include "tests/support/ContentServer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string Md5Of(int i, int version) { return LuaFramework::Util::md5("file " + std::to_string(i) + " v" + std::to_string(version)); }

void DiffBenchmark(const fs::path& work) {
    constexpr int kEntries = 50000;
    constexpr int kPerFolder = 500;
    std::vector<std::string> installedLines, serverLines;
    std::unordered_map<std::string, std::string> installed;
    vanta::App().persistentDataPath = work;
    for (int i = 0; i < kEntries; ++i) {
        std::string path = "mainapp/p" + std::to_string(i / kPerFolder) + "/f" + std::to_string(i) + ".vanta3d";
        installedLines.push_back(path + "|" + Md5Of(i, 1));
        serverLines.push_back(path + "|" + Md5Of(i, i % 100 == 0 ? 2 : 1));
        installed[path] = Md5Of(i, 1);
        if (i % kPerFolder == 0) fs::create_directories((work / path).parent_path());
        std::ofstream(work / path) << "x";
    }
    const fs::path listFile = work / "mainapp.txt";
    std::ofstream(listFile, std::ios::binary) << delivery::JoinListLines(installedLines);
    // The app's state before an update: the previous update (or check) found every file and left
    // its folders' stamps beside the list, long enough ago for the stamps to be trusted.
    std::this_thread::sleep_for(std::chrono::duration<double>(delivery::kStampSettleSeconds + 0.2));
    const auto unstamped = delivery::ReadInstalledForDiff(listFile);
    auto start = Clock::now();
    const auto first = delivery::DiffAgainstInstalled(installedLines, unstamped);
    const double unstampedSeconds = Since(start);
    delivery::RecordFolderStamps(listFile, first.verified, {});

    delivery::ListDiff diff;
    // VANTA_DIFF_ROUNDS raises the rounds, for a profiler.
    const int rounds = std::getenv("VANTA_DIFF_ROUNDS") ? std::max(1, std::atoi(std::getenv("VANTA_DIFF_ROUNDS"))) : 5;
    // Medians of the rounds, for ours and the anchor alike: a shared machine stalls single rounds.
    auto median = [](std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        start = Clock::now();
        diff = delivery::DiffAgainstInstalled(serverLines, delivery::ReadInstalledForDiff(listFile));
        times.push_back(Since(start));
    }
    const double seconds = median(times);
    std::printf("list diff: %d entries in %d folders, %zu changed, read and compared in %.1f ns per entry (%.2f ms "
                "per list); without a stamp record %.1f ns per entry\n",
                kEntries, kEntries / kPerFolder, diff.needed.size(), seconds * 1e9 / kEntries, seconds * 1e3,
                unstampedSeconds * 1e9 / kEntries);
    // The anchor: one hash lookup and one MD5 compare per line, nothing else.
    std::size_t differing = 0;
    times.clear();
    for (int r = 0; r < rounds; ++r) {
        start = Clock::now();
        for (const auto& line : serverLines) {
            const std::string_view view = line;
            const auto bar = view.find('|');
            const auto found = installed.find(std::string(view.substr(0, bar)));
            differing += found == installed.end() || found->second != view.substr(bar + 1);
        }
        times.push_back(Since(start));
    }
    const double anchor = median(times);
    std::printf("anchor (lookup + compare): %.1f ns per entry (%zu differ)\n", anchor * 1e9 / kEntries,
                differing / static_cast<std::size_t>(rounds));
    const double ours = seconds * 1e9 / kEntries;
    // The updater compares a list this long on a worker, so no frame holds it; it is also short
    // enough for a frame of its own.
    vanta::bench::PrintFigure("file-list diff, 50000 entries", vanta::bench::Format("%.0f ns/entry", ours) +
                                  vanta::bench::Format(" (%.1f ms, on a worker)", seconds * 1e3),
                              vanta::bench::Format("%.0f ns/entry", anchor * 1e9 / kEntries),
                              ours / (anchor * 1e9 / kEntries), "<= 100 ns/entry and no frame over 16 ms",
                              ours <= 100 && seconds < 0.016);
}

void UpdateBenchmark(const fs::path& work) {
    constexpr int kFiles = 200;
    vanta::test::ContentServer server;
    std::string root = "file/kivra314/android/production/7/";
    std::string list;
    std::vector<std::string> urls;
    for (int i = 0; i < kFiles; ++i) {
        std::string path = "mainapp/f" + std::to_string(i) + ".bytes";
        std::string contents(2048, static_cast<char>('a' + i % 26));
        server.WriteFile(root + path, contents);
        list += path + "|" + LuaFramework::Util::md5(contents) + "\n";
        urls.push_back(server.Url("/" + root + path));
    }
    server.WriteFile(root + "mainapp.txt", list);
    server.WriteFile(root + "mainapp.zip.txt", "0|0");

    auto& app = vanta::App();
    app.platform = vanta::PlatformKind::Android;
    app.persistentDataPath = work / "update";
    app.targetFrameRate = 60;
    auto& deployment = delivery::ContentDeployment::Current();
    deployment.storageHostUrl = server.BaseUrl() + "/";
    deployment.globalCdnUrl = deployment.chinaCdnUrl = server.BaseUrl() + "/unused/";
    LuaFramework::AppConst::UpdateMode = true;
    LuaFramework::AppConst::DebugMode = false;
    LuaFramework::AppConst::config.wrapVersion = 7;
    vanta::Log::SetEchoToStderr(std::getenv("VANTA_BENCH_LOG") != nullptr);

    vanta::Engine engine(std::make_unique<vanta::SteadyClock>());
    auto& updater = AppUpdateAndDownloader::Instance();
    bool done = false;
    std::string outcome;
    updater.OnComplete = [&](const std::string&) { done = true; outcome = "complete"; };
    updater.OnFail = [&](const std::string&) { done = true; outcome = "fail"; };
    updater.OnNoUpdate = [&] { done = true; outcome = "no update"; };
    auto start = Clock::now();
    int frames = 0;
    updater.UpdateGame("mainapp", 7);
    // A frame is the time between two steps' ends: the step's own work plus its wait for the
    // frame's turn, so anything past 1/60 s is a hitch.
    double longestUpdateFrame = 0;
    auto lastEnd = Clock::now();
    while (!done && frames < 20000) {
        engine.Step();
        ++frames;
        if (frames > 1) longestUpdateFrame = std::max(longestUpdateFrame, Since(lastEnd));
        lastEnd = Clock::now();
    }
    double updateSeconds = Since(start);
    vanta::Log::SetEchoToStderr(true);
    // The floor: every file needs its own frame to start, ten run at a time, so at 60 fps the
    // starts alone take kFiles frames.
    double floorSeconds = kFiles / 60.0;

    fs::path curlDir = work / "curl";
    fs::create_directories(curlDir);
    std::string command = "cd " + curlDir.string() + " && curl -s --no-progress-meter --parallel --parallel-max 10";
    for (std::size_t i = 0; i < urls.size(); ++i) command += " -o f" + std::to_string(i) + " " + urls[i];
    auto curlStart = Clock::now();
    int curlStatus = std::system(command.c_str());
    double curlSeconds = Since(curlStart);

    std::printf("update of %d changed files: %s in %.2f s over %d frames; design floor %.2f s (ratio %.2f); "
                "curl --parallel-max 10 %.3f s%s (ratio %.1f)\n",
                kFiles, outcome.c_str(), updateSeconds, frames, floorSeconds, updateSeconds / floorSeconds, curlSeconds,
                curlStatus == 0 ? "" : " (curl failed)", updateSeconds / curlSeconds);

    // A 256 MiB archive fetched through the updater's own archive transfer (description check,
    // streaming, the MD5 taken as the bytes arrive and compared at the end), the engine stepping.
    std::string big(256u << 20, '\0');
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    for (auto& b : big) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        b = static_cast<char>(state >> 24);
    }
    server.WriteFile(root + "big.zip", big);
    server.WriteFile(root + "big.zip.txt", LuaFramework::Util::md5(big) + "|" + std::to_string(big.size()));
    big = {};
    auto outcomeOfZip = delivery::TransferOutcome::Failed;
    const vanta::RoutineHandle zip =
        vanta::StartRoutine(updater.DownloadZip("big.zip", "big.zip", 1, 1, true, &outcomeOfZip));
    double longestDownloadFrame = 0;
    int downloadFrames = 0;
    const auto downloadStart = Clock::now();
    lastEnd = Clock::now();
    while (zip.IsRunning() && downloadFrames < 100000) {
        engine.Step();
        ++downloadFrames;
        if (downloadFrames > 1) longestDownloadFrame = std::max(longestDownloadFrame, Since(lastEnd));
        lastEnd = Clock::now();
    }
    const double downloadSeconds = Since(downloadStart);
    const bool downloaded = outcomeOfZip == delivery::TransferOutcome::Complete &&
                            fs::file_size(app.persistentDataPath / "big.zip") == (std::uintmax_t{256} << 20);
    std::printf("256 MiB archive download at 60 fps: %s in %.2f s over %d frames (%.0f MiB/s), longest frame "
                "%.1f ms; longest frame of the 200-file update %.1f ms\n",
                downloaded ? "complete" : "failed", downloadSeconds, downloadFrames, 256 / downloadSeconds,
                longestDownloadFrame * 1e3, longestUpdateFrame * 1e3);
    const double longest = std::max(longestUpdateFrame, longestDownloadFrame);
    vanta::bench::PrintFigure("longest frame, 200-file update and 256 MiB download",
                              vanta::bench::Format("%.1f ms", longest * 1e3), "16.7 ms (one frame at 60 fps)",
                              longest * 60.0, "no frame over 20 ms", downloaded && outcome == "complete" && longest <= 0.020);
}

}  // namespace

int main() {
    fs::path work = fs::temp_directory_path() / ("vanta-update-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(work);
    DiffBenchmark(work / "diff");
    UpdateBenchmark(work);
    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}

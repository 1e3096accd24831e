// Cold start to the content's Main(): the shipped vanta-host, started as its own process on the
// build's packaged app data (the snapshot in its streaming folder), against the published demo
// content on a loopback server, runs its launch as a phone does, frame waits included, until the
// demo's Main() announces itself on the log. The figure is the CPU time (user + system, every
// thread) the process spent up to that line; the anchor is the wall time it took.
//
// Two launches are measured: the first one after installing (a fresh writable folder, so the
// packaged content is extracted) and a later one (the content is installed and current). The
// figure is the first, the costlier. Desktop platform: the Android build would also start the JVM
// of its native layer, which the desktop has not.
//
//   cold_start_bench [RUNS]   (default 5; the median is reported)
//   VANTA_HOST, VANTA_APP_DATA, VANTA_DEMO_SERVER override the build's paths; VANTA_HOST_PLATFORM
//   (default desktop) runs another platform's launch, "android" with the reference native layer
//   in a JVM.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/Figure.h"
#include "tests/support/ContentServer.h"

namespace {

namespace fs = std::filesystem;

// The demo's main script says this first thing in Main() on the launch page.
constexpr const char* kMainReached = "Demo: Main() started in scene MainApp_LaunchPage";
constexpr double kTargetCpuMs = 150.0;
// A launch that has not reached Main() by then is broken, not slow.
constexpr double kGiveUpSeconds = 60.0;

fs::path FromEnvOr(const char* name, const fs::path& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? fs::path(value) : fallback;
}

struct Launch {
    double cpuMs = 0;  // user + system
    double systemMs = 0;
    double wallMs = 0;
};

// Runs vanta-host with `persistent` as its writable folder until Main() is announced, then ends
// it; nullopt (with the reason on stderr) when it never got there.
std::optional<Launch> RunToMain(const fs::path& host, const std::string& platform, const fs::path& data,
                                const fs::path& persistent, const fs::path& cache, const std::string& server) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        dup2(pipeFds[1], STDERR_FILENO);
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        const std::string seconds = std::to_string(kGiveUpSeconds);
        execl(host.c_str(), host.c_str(), "--platform", platform.c_str(), "--data", data.c_str(), "--persistent",
              persistent.c_str(), "--cache", cache.c_str(), "--content-server", server.c_str(), "--seconds",
              seconds.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string pending;
    bool reached = false;
    double wallMs = 0;
    char buffer[4096];
    while (!reached) {
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
        if (pending.find(kMainReached) != std::string::npos) {
            wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            // Stopped at once: what the process spends after Main() is not the start's.
            kill(child, SIGKILL);
            reached = true;
        } else if (auto lastLine = pending.rfind('\n'); lastLine != std::string::npos) {
            // Keep only a line that is still arriving.
            pending.erase(0, lastLine + 1);
        }
    }
    close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    if (!reached) kill(child, SIGKILL);
    wait4(child, &status, 0, &usage);
    if (!reached) {
        std::fprintf(stderr, "cold_start_bench: vanta-host ended without reaching Main() (status %d)\n", status);
        return std::nullopt;
    }
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return Launch{ms(usage.ru_utime) + ms(usage.ru_stime), ms(usage.ru_stime), wallMs};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::error_code error;
    const fs::path buildDir = fs::read_symlink("/proc/self/exe", error).parent_path().parent_path();
    const fs::path host = FromEnvOr("VANTA_HOST", buildDir / "app" / "vanta-host");
    const fs::path data = FromEnvOr("VANTA_APP_DATA", buildDir / "app" / "data");
    const fs::path served = FromEnvOr("VANTA_DEMO_SERVER", buildDir / "demo-server");
    for (const auto& needed : {host, data, served}) {
        if (!fs::exists(needed, error)) {
            std::fprintf(stderr, "cold_start_bench: %s is missing (build the project first)\n", needed.c_str());
            return 1;
        }
    }
    const char* platformSetting = std::getenv("VANTA_HOST_PLATFORM");
    const std::string platform = platformSetting && *platformSetting ? platformSetting : "desktop";
    // The host's audio opens no device here.
    setenv("ALSOFT_DRIVERS", "null", 0);

    vanta::test::ContentServer server{served};
    const std::string serverUrl = server.BaseUrl() + "/";
    std::random_device random;
    const fs::path base = fs::temp_directory_path() / ("vanta-cold-start-" + std::to_string(random()));

    std::vector<double> firstCpu, firstWall, laterCpu, laterWall;
    for (int run = 0; run < runs; ++run) {
        const fs::path persistent = base / std::to_string(run) / "persistent";
        const fs::path cache = base / std::to_string(run) / "cache";
        fs::create_directories(persistent, error);
        fs::create_directories(cache, error);
        auto first = RunToMain(host, platform, data, persistent, cache, serverUrl);
        auto later = first ? RunToMain(host, platform, data, persistent, cache, serverUrl) : std::nullopt;
        if (!first || !later) {
            fs::remove_all(base, error);
            return 1;
        }
        std::printf("run %d: first launch %.1f ms CPU (%.1f system), %.1f ms wall; later launch %.1f ms CPU (%.1f system), "
                    "%.1f ms wall\n",
                    run + 1, first->cpuMs, first->systemMs, first->wallMs, later->cpuMs, later->systemMs, later->wallMs);
        firstCpu.push_back(first->cpuMs);
        firstWall.push_back(first->wallMs);
        laterCpu.push_back(later->cpuMs);
        laterWall.push_back(later->wallMs);
    }
    fs::remove_all(base, error);

    std::printf("platform %s; later launch (content installed): %.1f ms CPU, %.1f ms wall (median of %d)\n",
                platform.c_str(), Median(laterCpu), Median(laterWall), runs);
    const double cpu = Median(firstCpu);
    const double wall = Median(firstWall);
    using vanta::bench::Format;
    vanta::bench::PrintFigure("cold start to Main()", Format("%.1f ms", cpu) + " CPU", Format("%.1f ms", wall) + " wall",
                              cpu / wall, "≤150 ms CPU", cpu <= kTargetCpuMs);
    return 0;
}

// A content folder run as a developer has it: how long each demo bundle takes to build from its
// source folder when content loads it, against opening its packed file, and how long a saved
// module takes to reach the running host (vanta-host --content --watch on the real clock, the
// engine stepping frames as it does, saves every 0.3 s once the main page is up). Plain main:
// prints the figures. Reads the source tree's content/demo and the build's app data unless given.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/host/ContentFolder.h"
#include "app/host/HostRunner.h"
#include "app/pack/Pack.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Write(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace

int main(int argc, char** argv) {
    std::error_code ignored;
    const fs::path buildDir = fs::read_symlink("/proc/self/exe", ignored).parent_path().parent_path();
    const fs::path demo = argc > 1 ? fs::path(argv[1]) : fs::path(VANTA_SOURCE_DIR) / "content" / "demo";
    const fs::path appData = argc > 2 ? fs::path(argv[2]) : buildDir / "app" / "data";
    if (!fs::is_directory(demo) || !fs::is_directory(appData)) {
        std::fprintf(stderr, "usage: content_folder_bench [CONTENT_FOLDER] [APP_DATA] (defaults: %s, %s)\n",
                     demo.c_str(), appData.c_str());
        return 2;
    }
    // The host's audio opens no device here.
    setenv("ALSOFT_DRIVERS", "null", 0);
    const fs::path work = fs::temp_directory_path() / ("vanta-content-bench-" + std::to_string(::getpid()));
    const fs::path source = work / "mycontent";
    fs::create_directories(work);
    fs::copy(demo, source, fs::copy_options::recursive);
    vanta::App().temporaryCachePath = work / "cache";
    vanta::Log::SetEchoToStderr(false);

    // Bundles: built from the sources at each load, against the packed file.
    std::string error;
    auto content = vanta::host::ContentFolder::Open(source, error);
    if (!content || !vanta::pack::PackBundles(source, work / "built")) {
        std::fprintf(stderr, "cannot read the demo: %s\n", error.c_str());
        return 1;
    }
    auto declaration = nlohmann::json::parse(std::ifstream(source / "bundles.json"));
    constexpr int kRounds = 10;
    std::printf("%-44s %12s %12s\n", "bundle (first load)", "from source", "packed file");
    for (const auto& bundle : declaration["bundles"]) {
        const std::string file = bundle["name"].get<std::string>() + vanta::kBundleExtension;
        const std::string name = "mainapp/" + file;
        auto start = Clock::now();
        for (int i = 0; i < kRounds; ++i) content->OpenBundle(name);
        const double loose = Milliseconds(Clock::now() - start) / kRounds;
        start = Clock::now();
        for (int i = 0; i < kRounds; ++i) vanta::AssetBundle::OpenFromFile(work / "built/mainapp" / file);
        const double packed = Milliseconds(Clock::now() - start) / kRounds;
        std::printf("%-44s %9.2f ms %9.2f ms\n", name.c_str(), loose, packed);
    }

    // Saves: from the write to the reload's log line, in a running host.
    Write(source / "lua/Misc/Pulse.lua", "return 0\n");
    {
        std::ofstream main(source / "lua/Comm/Main.lua", std::ios::app);
        main << "\nUpdateBeat:Add(function() require(\"Misc/Pulse\") end)\n";
    }
    constexpr int kSaves = 10;
    std::vector<double> latencies;  // main thread only
    std::atomic<bool> mainPage{false};
    std::atomic<int> saves{0};
    std::atomic<int> reloads{0};
    std::atomic<Clock::rep> savedAt{0};
    auto subscription = vanta::Log::Subscribe([&](const vanta::LogLine& line) {
        if (line.text.find("Demo: scene loaded: MainPage") != std::string::npos) mainPage = true;
        if (line.text.find("Lua reload: Misc/Pulse") != std::string::npos && saves > 0) {
            latencies.push_back(Milliseconds(Clock::now() - Clock::time_point(Clock::duration(savedAt.load()))));
            if (++reloads == kSaves) vanta::Engine::Current().RequestQuit();
        }
    });
    // The editor: one save every 0.3 s, each once the last one was reloaded.
    std::atomic<bool> stop{false};
    std::thread editor([&] {
        while (!stop && saves < kSaves) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (!mainPage || saves != reloads) continue;
            const fs::path temporary = source / "lua/Misc/.Pulse.lua";
            Write(temporary, "return " + std::to_string(saves + 1) + "\n");
            savedAt = Clock::now().time_since_epoch().count();
            fs::rename(temporary, source / "lua/Misc/Pulse.lua");
            ++saves;
        }
    });
    vanta::host::HostOptions options;
    options.dataPath = appData;
    options.persistentDataPath = work / "persistent";
    options.temporaryCachePath = work / "cache";
    options.contentFolder = source;
    options.watch = true;
    options.seconds = 30;
    options.quiet = true;
    const int exit = vanta::host::RunHost(options);
    stop = true;
    editor.join();
    vanta::Log::Unsubscribe(subscription);
    std::error_code code;
    fs::remove_all(work, code);
    if (exit != 0 || latencies.empty()) {
        std::fprintf(stderr, "the watched run did not reload (exit %d)\n", exit);
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("save to reload, %zu saves: median %.1f ms, worst %.1f ms\n", latencies.size(),
                latencies[latencies.size() / 2], latencies.back());
    return 0;
}

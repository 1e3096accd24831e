// Opening eight Lua bundles (about 50 scripts of 4 KiB each) and reading every script, against
// reading the same bytes as loose files. Prints both times and their ratio.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetBundleWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBundles = 8;
constexpr int kScriptsPerBundle = 50;
constexpr std::size_t kScriptBytes = 4096;
constexpr int kRounds = 20;

// Adds numbered assignments until the text reaches kScriptBytes, then cuts the overshoot, possibly
// mid-line, so each script is exactly 4096 bytes. The bundle and index in the first line keep any
// two scripts different.
std::string Script(int bundle, int index) {
    std::string text = "-- bundle " + std::to_string(bundle) + " script " + std::to_string(index) + "\n";
    while (text.size() < kScriptBytes) text += "local value_" + std::to_string(text.size()) + " = " + std::to_string(index) + "\n";
    text.resize(kScriptBytes);
    return text;
}

// Mean wall time of one call to body over kRounds calls, with no warm-up left out. Since body runs
// 20 times, it must reset whatever it sums up.
template <typename Body>
double Seconds(Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

}  // namespace

int main() {
    std::random_device random;
    // The random suffix keeps runs at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("vanta-bundle-bench-" + std::to_string(random()));
    fs::create_directories(root / "loose");
    std::vector<fs::path> bundles;
    std::vector<fs::path> looseFiles;
    for (int b = 0; b < kBundles; ++b) {
        vanta::AssetBundleWriter writer("lua/lua_" + std::to_string(b) + ".vanta3d");
        for (int s = 0; s < kScriptsPerBundle; ++s) {
            const auto name = "Game" + std::to_string(b) + "/Script" + std::to_string(s) + ".lua.bytes";
            const auto text = Script(b, s);
            writer.AddText(name, vanta::AssetKind::Bytes, text);
            const auto loose = root / "loose" / name;
            // The name carries a folder, as in Game3/Script7.lua.bytes, which must exist before
            // the stream can create the file.
            fs::create_directories(loose.parent_path());
            // The temporary stream closes at the end of this statement, so the file is written out
            // before any timing starts.
            std::ofstream(loose, std::ios::binary) << text;
            looseFiles.push_back(loose);
        }
        bundles.push_back(root / ("lua_" + std::to_string(b) + ".vanta3d"));
        if (!writer.WriteTo(bundles.back())) {
            std::fprintf(stderr, "could not write %s\n", bundles.back().c_str());
            return 1;
        }
    }

    std::size_t bundleBytes = 0, looseBytes = 0;
    const double fromBundles = Seconds([&] {
        // Reset each round, so the total left at the end is that of the last round alone.
        bundleBytes = 0;
        for (const auto& file : bundles) {
            auto opened = vanta::AssetBundle::OpenFromFile(file);
            // A bundle that does not open adds no bytes, so the comparison after the timing fails
            // the run.
            if (!opened) continue;
            for (auto& asset : opened.bundle->LoadAllAssets<vanta::TextAsset>()) bundleBytes += asset->bytes().size();
            // Unloading is part of the timed work, and the next round opens the same file again.
            opened.bundle->Unload(true);
        }
    });
    const double fromFiles = Seconds([&] {
        looseBytes = 0;
        for (const auto& file : looseFiles) {
            std::ifstream in(file, std::ios::binary);
            std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            looseBytes += bytes.size();
        }
    });
    std::error_code error;
    // Removed before the totals are compared, so both outcomes clean up; with the error code a
    // failed removal does not throw and lose the results.
    fs::remove_all(root, error);
    // Both sides should come to 8 x 50 x 4096 = 1,638,400 bytes; otherwise the times would compare
    // unequal work.
    if (bundleBytes != looseBytes) {
        std::fprintf(stderr, "read %zu bytes from bundles but %zu from files\n", bundleBytes, looseBytes);
        return 1;
    }
    std::printf("%d bundles x %d scripts of %zu bytes (%zu bytes per round, %d rounds)\n", kBundles,
                kScriptsPerBundle, kScriptBytes, bundleBytes, kRounds);
    std::printf("bundles:     %.3f ms per round\n", fromBundles * 1e3);
    std::printf("loose files: %.3f ms per round\n", fromFiles * 1e3);
    // Below 1 the bundles were faster.
    std::printf("ratio bundles / loose files: %.2f\n", fromFiles > 0 ? fromBundles / fromFiles : 0.0);
    return 0;
}

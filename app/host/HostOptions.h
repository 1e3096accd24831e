#pragma once
// What the command line of vanta-host decides.
#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/Application.h"

namespace vanta::host {

struct HostOptions {
    PlatformKind platform = PlatformKind::Desktop;
    std::filesystem::path dataPath;           // empty: "data" beside the executable
    std::filesystem::path streamingAssetsPath;  // empty: dataPath / "StreamingAssets"
    std::filesystem::path persistentDataPath;   // empty: the desktop default
    std::filesystem::path temporaryCachePath;   // empty: the desktop default
    std::optional<long> frames;               // stop after this many frames
    std::optional<double> seconds;            // stop after this much clock time
    int targetFrameRate = 60;
    // A fixed delta per frame instead of the real clock (reproducible runs).
    std::optional<double> fixedFrameDelta;
    // "none", "reference", or "auto": the reference layer when the platform is Android.
    std::string nativeLayer = "auto";
    std::filesystem::path nativeScenario;
    std::filesystem::path configFile;  // the deployment configuration (content server URLs)
    std::string contentServer;         // one base URL for all three content servers (overrides)
    bool quiet = false;  // no log echo on standard error (tests)

    // Pictures: a window, or the offscreen renderer when pictures are asked for without one.
    bool window = false;
    std::filesystem::path screenshot;    // the frame after the run's last frame, as PNG
    std::filesystem::path recordFolder;  // every recordEvery-th frame, as PNG
    int recordEvery = 1;
    // The screen (and window) size; 0 keeps the application default.
    int screenWidth = 0;
    int screenHeight = 0;

    bool wantsRenderer() const { return window || !screenshot.empty() || !recordFolder.empty(); }

    // End the run with a non-zero exit on the first Lua error or exception, a missing Main() or a
    // scene that does not exist (a phone logs these and goes on).
    bool strict = false;
    // Longest time one call into Lua may run before the watchdog stops it; 0: no watchdog. Unset:
    // kDeveloperWatchdogSeconds for developer runs (--content, --watch, --strict), else off, since
    // the watchdog keeps LuaJIT from compiling traces.
    std::optional<double> luaWatchdogSeconds;
    static constexpr double kDeveloperWatchdogSeconds = 5;

    // A content package folder run as it is: scripts and assets read loose, no server, no update.
    std::filesystem::path contentFolder;
    // With contentFolder: saves in it reach the running host.
    bool watch = false;

    bool isDeveloperRun() const { return !contentFolder.empty() || watch || strict; }
    double EffectiveWatchdogSeconds() const {
        return luaWatchdogSeconds ? *luaWatchdogSeconds : (isDeveloperRun() ? kDeveloperWatchdogSeconds : 0.0);
    }
};

// Fills the process's application facts from the options.
void ApplyToApplication(const HostOptions& options, Application& app);

}  // namespace vanta::host

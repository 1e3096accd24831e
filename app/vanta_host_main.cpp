// vanta-host: the host program on the desktop.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/host/HostRunner.h"

// Options either write straight into HostOptions or go through a local that is converted or copied
// after the parse. The locals serve values that need converting (platform, size) and values where
// leaving the option out must stay distinct from any number (frames, seconds, fixed delta,
// watchdog). The exit code of a run is whatever RunHost returns.
int main(int argc, char** argv) {
    using vanta::host::HostOptions;
    // Built before the options are added, because the defaults shown by --help are read from the
    // bound fields at the moment an option is added.
    HostOptions options;
    CLI::App cli{"vanta-host: runs the game host on its packaged app data, or on a content folder (--content)"};
    // --help shows each option's default beside it.
    cli.option_defaults()->always_capture_default();
    std::string platform = "desktop";
    cli.add_option("--platform", platform, "android, ios, desktop or editor (device paths run on the desktop)")
        ->check(CLI::IsMember({"android", "ios", "desktop", "editor"}, CLI::ignore_case));
    cli.add_option("--data", options.dataPath, "packaged app data folder (default: data beside the executable)");
    cli.add_option("--streaming", options.streamingAssetsPath, "packaged content folder (default: DATA/StreamingAssets)");
    cli.add_option("--persistent", options.persistentDataPath, "writable data folder (default: $XDG_DATA_HOME/vanta-host or ~/.local/share/vanta-host)");
    cli.add_option("--cache", options.temporaryCachePath, "temporary cache folder (default: TMPDIR/vanta-host-cache)");
    long frames = 0;
    double seconds = 0;
    double fixedDelta = 0;
    // The captured default would be the local's 0, which the check itself rejects, so default_str
    // clears it and the description states the real default. The returned pointer is kept to ask
    // after the parse whether the option was given.
    auto* framesOption = cli.add_option("--frames", frames, "stop after N frames (default: no limit)")
                             ->check(CLI::PositiveNumber)
                             ->default_str("");
    auto* secondsOption = cli.add_option("--seconds", seconds, "stop after S seconds (default: no limit)")
                              ->check(CLI::PositiveNumber)
                              ->default_str("");
    auto* deltaOption = cli.add_option("--fixed-delta", fixedDelta, "advance a fixed time per frame instead of the real clock (default: the real clock)")
                            ->check(CLI::PositiveNumber)
                            ->default_str("");
    cli.add_option("--fps", options.targetFrameRate, "target frame rate")->check(CLI::Range(1, 1000));
    cli.add_option("--native", options.nativeLayer,
                   "native layer: none, reference (the JVM-backed reference layer), or auto (reference on android)")
        ->check(CLI::IsMember({"none", "reference", "auto"}));
    cli.add_option("--native-scenario", options.nativeScenario, "JSON scenario for the reference native layer (default: none)");
    cli.add_option("--config", options.configFile, "deployment configuration (content server URLs; default: DATA/deployment.json)")
        ->check(CLI::ExistingFile);
    cli.add_option("--content-server", options.contentServer, "base URL of the content server (all three entries; default: from the deployment configuration)");
    cli.add_flag("--window", options.window, "show the game in a resizable window (F1: the inspector)");
    cli.add_option("--screenshot", options.screenshot, "write the frame after the run's last frame to FILE.png");
    cli.add_option("--record", options.recordFolder, "write frames as PNG files into FOLDER");
    cli.add_option("--record-every", options.recordEvery, "with --record: every Nth frame (default 1)")
        ->check(CLI::PositiveNumber);
    std::string size;
    cli.add_option("--size", size, "screen size WIDTHxHEIGHT (default 1280x720)")
        ->check([](const std::string& text) -> std::string {
            // A validator returns an empty string to accept and a message to refuse. "1280x720"
            // gives three conversions, 1280, x and 720, and passes; "1280x" gives two and is
            // refused, as is "0x720" for its width below 1.
            int w = 0, h = 0;
            char x = 0;
            if (std::sscanf(text.c_str(), "%d%c%d", &w, &x, &h) != 3 || (x != 'x' && x != 'X') || w < 1 || h < 1 ||
                w > 16384 || h > 16384)
                return "expected WIDTHxHEIGHT, each 1 to 16384";
            return "";
        });
    cli.add_flag("--strict", options.strict,
                 "exit non-zero (3) on the first Lua error or exception, a missing Main() or a scene that does not exist");
    double watchdog = 0;
    // Unlike the counts above, 0 is accepted here, since it is the way to switch the watchdog off.
    auto* watchdogOption =
        cli.add_option("--lua-watchdog", watchdog,
                       "stop a Lua call that runs longer than S seconds, with its traceback (default: 5 with --content, "
                       "--watch or --strict, else 0 = off; while on, LuaJIT compiles no traces)")
            ->check(CLI::NonNegativeNumber)
            ->default_str("");
    cli.add_option("--content", options.contentFolder,
                   "run a content package folder as it is (the one holding bundles.json): scripts and assets read "
                   "loose, no content server, no update")
        ->check(CLI::ExistingDirectory);
    cli.add_flag("--watch", options.watch,
                 "with --content: reload saved Lua scripts, textures, sounds and atlases into the running host");
    // On --help or a bad argument this macro returns from main, so the code below sees values that
    // have passed their checks.
    CLI11_PARSE(cli, argc, argv);
    if (!size.empty()) {
        // The check has already matched this text against the same format, so the conversions
        // succeed again and their count is not tested. Without --size the screen size that
        // HostOptions starts with stays.
        char x = 0;
        std::sscanf(size.c_str(), "%d%c%d", &options.screenWidth, &x, &options.screenHeight);
    }

    vanta::ParsePlatformKind(platform, options.platform);
    // An option tests true when it was given on the command line. Copying under that test keeps an
    // omitted option apart from its local's 0: "--lua-watchdog 0" stores 0, while no
    // --lua-watchdog leaves the field as HostOptions set it.
    if (*framesOption) options.frames = frames;
    if (*secondsOption) options.seconds = seconds;
    if (*deltaOption) options.fixedFrameDelta = fixedDelta;
    if (*watchdogOption) options.luaWatchdogSeconds = watchdog;
    if (options.dataPath.empty()) {
        // The link names the running executable, so the default does not depend on the current
        // folder: /opt/game/vanta-host gives /opt/game/data. If the link cannot be read, ec is set
        // and data under the current folder is used instead.
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        options.dataPath = (ec ? std::filesystem::current_path() : exe.parent_path()) / "data";
    }
    return vanta::host::RunHost(options);
}

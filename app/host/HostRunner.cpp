/*
 * Runs the host from checked options to an exit code. RunHost validates folders, fills the
 * application facts, registers components, optionally installs a content folder, configures
 * deployment and the native layer, then builds the engine and steps it until a limit, a quit, a
 * closed window or a strict fault. Much of the state is process-wide (App(), the loose content,
 * the Java bridge, the fault handler), so the order of setup and teardown matters.
 * ContentFolderRun and StrictWatch undo their share in their destructors, which covers the early
 * returns too.
 */
#include "app/host/HostRunner.h"

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/host/ComponentRegistration.h"
#include "app/host/ContentFolder.h"
#include "app/host/ContentReloader.h"
#include "app/host/HostDisplay.h"
#include "app/pack/Check.h"
#include "delivery/server/Deployment.h"
#include "native/JavaBridge.h"
#include "native/ReferenceNativeLayer.h"
#include "engine/core/ContentFault.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/resources/ResourceStore.h"
#include "engine/scene/SceneManager.h"
#include "toolkit/RegisterToolkit.h"
#include "runtime/lua/LuaManager.h"
#include "runtime/resources/LooseContent.h"

namespace vanta::host {
namespace {

// Missing files and syntax errors both give an empty optional with a reason; the parser is told
// not to throw.
std::optional<nlohmann::json> ReadJsonFile(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open " + file.string();
        return std::nullopt;
    }
    auto parsed = nlohmann::json::parse(in, nullptr, false);
    if (parsed.is_discarded()) {
        error = file.string() + " is not valid JSON";
        return std::nullopt;
    }
    return parsed;
}

}  // namespace

namespace {
// The app's folders are absolute on a device, and parts of the host (the Lua search paths, file
// URLs) take only absolute ones: a relative option counts from the current folder.
std::filesystem::path Absolute(const std::filesystem::path& path) {
    std::error_code code;
    auto absolute = std::filesystem::absolute(path, code);
    // If the current folder cannot be determined, the path is used as it was given.
    return code ? path : absolute.lexically_normal();
}
}  // namespace

// An empty path or a zero size leaves the application's own default in place, apart from the
// streaming folder, which is set on each call.
void ApplyToApplication(const HostOptions& options, Application& app) {
    app.platform = options.platform;
    if (!options.dataPath.empty()) app.dataPath = Absolute(options.dataPath);
    // Falls back on app.dataPath, so it must come after the data path has been set above.
    app.streamingAssetsPath = options.streamingAssetsPath.empty() ? app.dataPath / "StreamingAssets"
                                                                  : Absolute(options.streamingAssetsPath);
    if (!options.persistentDataPath.empty()) app.persistentDataPath = Absolute(options.persistentDataPath);
    if (!options.temporaryCachePath.empty()) app.temporaryCachePath = Absolute(options.temporaryCachePath);
    app.targetFrameRate = options.targetFrameRate;
    if (options.screenWidth > 0) app.screenWidth = options.screenWidth;
    if (options.screenHeight > 0) app.screenHeight = options.screenHeight;
}

// The order of the list gives the build indices, and RunHost starts with index 0. One bad entry
// rejects the whole list, since skipping it would shift the indices after it.
std::optional<std::vector<BuildScene>> ReadBuildScenes(const std::filesystem::path& dataPath, std::string& error) {
    auto json = ReadJsonFile(dataPath / "scenes.json", error);
    if (!json) return std::nullopt;
    std::vector<BuildScene> scenes;
    auto list = json->find("scenes");
    if (list == json->end() || !list->is_array()) {
        error = "scenes.json has no \"scenes\" list";
        return std::nullopt;
    }
    for (auto& entry : *list) {
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
            error = "scenes.json has an entry without a name";
            return std::nullopt;
        }
        BuildScene scene;
        scene.name = entry["name"].get<std::string>();
        // A scene without a path is in the build's list (it has a build index) but comes from a
        // content bundle.
        scene.file = entry.value("path", std::string());
        // Normalising first exposes hidden climbs: "a/../../b" becomes "../b" and is refused. An
        // empty path passes, as a bundled scene needs.
        if (scene.file.is_absolute() || scene.file.lexically_normal().string().starts_with("..")) {
            error = "scenes.json names a scene file outside the data folder: " + scene.file.string();
            return std::nullopt;
        }
        scenes.push_back(std::move(scene));
    }
    return scenes;
}

bool InstallBuildScenes(Engine& engine, const std::filesystem::path& dataPath, std::string& error) {
    auto scenes = ReadBuildScenes(dataPath, error);
    if (!scenes) return false;
    std::vector<std::string> names;
    // Scenes without a file are named here as well, so they keep their place in the index order.
    for (auto& scene : *scenes) names.push_back(scene.name);
    engine.scenes().SetBuildScenes(names);
    // The built-in scenes come last: bundles loaded later register themselves in front.
    engine.scenes().AddSceneSource([dataPath, scenes = *scenes](const std::string& name) -> std::optional<nlohmann::json> {
        // The source holds its own copies of the folder and the list, because it is called after
        // this function has returned. Scene files are read on each request.
        for (auto& scene : scenes) {
            if (scene.name != name || scene.file.empty()) continue;
            std::string readError;
            auto json = ReadJsonFile(dataPath / scene.file, readError);
            // A file that cannot be read is logged, then answered with the same empty optional as
            // an unknown scene.
            if (!json) Log::Error("Built-in scene " + name + ": " + readError);
            return json;
        }
        return std::nullopt;
    }, false, [](const std::string& name, const std::string& type) {
        return ResourceStore::BuiltIn().Lookup()(name, type);
    });
    return true;
}

// Sources are applied from weakest to strongest: the packaged file, the file named in the options,
// then the single server URL, which replaces all three addresses. It reads App().dataPath, so
// ApplyToApplication must have run.
bool ConfigureDeployment(const HostOptions& options, std::string& error) {
    auto& deployment = delivery::ContentDeployment::Current();
    auto packaged = App().dataPath / "deployment.json";
    // A missing packaged file is fine; one that exists but does not load ends the setup.
    if (std::filesystem::exists(packaged) && !deployment.LoadFile(packaged, error)) return false;
    if (!options.configFile.empty() && !deployment.LoadFile(options.configFile, error)) return false;
    if (!options.contentServer.empty()) {
        deployment.chinaCdnUrl = deployment.storageHostUrl = deployment.globalCdnUrl = options.contentServer;
    }
    // Runs after the last source, so it works on the final values whichever source set them.
    deployment.Normalise();
    return true;
}

bool StartNativeLayer(const HostOptions& options, std::string& error) {
    // "auto" starts the layer for the Android platform only: with Desktop it is not wanted, and
    // the function returns true because there is nothing to start.
    bool wanted = options.nativeLayer == "reference" ||
                  (options.nativeLayer == "auto" && options.platform == PlatformKind::Android);
    if (!wanted) return true;
    auto bridge = StartReferenceNativeLayer(options.nativeScenario.string());
    if (!bridge) {
        error = "the reference native layer did not start: " + bridge.error();
        return false;
    }
    // The bridge is global, and RunHost clears it again when the run ends.
    SetJavaBridge(bridge.value());
    Log::Info("vanta-host: reference native layer running (" + ReferenceNativeJarPath() + ")");
    return true;
}

namespace {

// Creates the folder if needed and proves it writable by writing one byte, which takes in
// permissions, read-only mounts and a full disk alike.
bool IsWritableFolder(const std::filesystem::path& folder, std::string& error) {
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code || !std::filesystem::is_directory(folder, code)) {
        error = "cannot create the folder " + folder.string() + (code ? ": " + code.message() : "");
        return false;
    }
    const auto probe = folder / ".vanta-host-write-probe";
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        out << "x";
        // Buffered output can hide a failed write; flushing brings the failure into the stream
        // state before it is tested.
        out.flush();
        if (!out) {
            error = "cannot write in the folder " + folder.string();
            return false;
        }
    }
    // The inner scope has closed the stream by now, which some platforms need before a file can be
    // deleted. A failed removal is ignored.
    std::filesystem::remove(probe, code);
    return true;
}

// A --content run: the folder stands for the installed content until the run ends.
class ContentFolderRun {
public:
    ContentFolderRun() = default;
    ContentFolderRun(const ContentFolderRun&) = delete;
    ContentFolderRun& operator=(const ContentFolderRun&) = delete;
    // An empty content_ means that Start was not called or failed before it set anything global,
    // so there is nothing to undo.
    ~ContentFolderRun() {
        if (!content_) return;
        LuaFramework::SetLooseContent(nullptr);
        LuaFramework::LuaManager::SetScriptFolder({});
        App().contentFolder.clear();
    }

    bool Start(const std::filesystem::path& folder, std::string& error) {
        content_ = ContentFolder::Open(folder, error);
        if (!content_) return false;
        // What packing would refuse, said up front; the run goes on, so a developer can mend it
        // with --watch while it runs.
        const auto report = pack::CheckPackage(folder);
        for (const auto& problem : report.problems) Log::Warning("vanta-host: --content: " + problem);
        App().contentFolder = folder;
        // Script folder and loose content are both process-wide and must be in place before the
        // first scene loads; RunHost calls this well before that.
        LuaFramework::LuaManager::SetScriptFolder(content_->scriptFolder());
        LuaFramework::SetLooseContent(content_);
        Log::Info("vanta-host: running the content folder " + folder.string() + " (scripts " +
                  content_->scriptFolder().string() + ", bundles of \"" + content_->bundleFolder() +
                  "\" built from their sources)");
        return true;
    }
    const std::shared_ptr<ContentFolder>& content() const { return content_; }

private:
    std::shared_ptr<ContentFolder> content_;
};

// Ends the run of --strict on the first fault; remembers it for the closing line.
class StrictWatch {
public:
    // Listens on two channels, logged exceptions and reported content faults. Both callbacks hold
    // this object's address, so it cannot be copied and must unhook them when it dies.
    explicit StrictWatch(bool strict) : strict_(strict) {
        if (!strict_) return;
        subscription_ = Log::Subscribe([this](const LogLine& line) {
            // Only exception lines count here; an ordinary error line does not end the run.
            if (line.type == LogType::Exception) Fault(line.text);
        });
        SetContentFaultHandler([this](std::string_view text) { Fault(std::string(text)); });
    }
    ~StrictWatch() {
        if (!strict_) return;
        Log::Unsubscribe(subscription_);
        SetContentFaultHandler(nullptr);
    }
    StrictWatch(const StrictWatch&) = delete;
    StrictWatch& operator=(const StrictWatch&) = delete;

    bool failed() const { return !first_.empty(); }
    const std::string& first() const { return first_; }

private:
    // Later faults are often consequences of the first, so only that one is kept. An empty message
    // gets a substitute text, because failed() judges by first_ not being empty.
    void Fault(const std::string& text) {
        if (first_.empty()) first_ = text.empty() ? "(no message)" : text;
    }
    bool strict_;
    Log::SubscriptionId subscription_ = 0;
    std::string first_;
};

}  // namespace

// Data and streaming folders are inputs and must exist already; the persistent and cache folders
// are outputs and are created. Folders left at their defaults are not checked.
bool CheckFolders(const HostOptions& options, std::string& error) {
    std::error_code code;
    if (!options.dataPath.empty() && !std::filesystem::is_directory(options.dataPath, code)) {
        error = "the data folder " + options.dataPath.string() + " does not exist";
        return false;
    }
    if (!options.streamingAssetsPath.empty() && !std::filesystem::is_directory(options.streamingAssetsPath, code)) {
        error = "the streaming folder " + options.streamingAssetsPath.string() + " does not exist";
        return false;
    }
    if (!options.persistentDataPath.empty() && !IsWritableFolder(options.persistentDataPath, error)) return false;
    if (!options.temporaryCachePath.empty() && !IsWritableFolder(options.temporaryCachePath, error)) return false;
    return true;
}

int RunHost(const HostOptions& options) {
    // Comes first, so that a quiet run also keeps setup errors off standard error.
    Log::SetEchoToStderr(!options.quiet);
    std::string setupError;
    if (!CheckFolders(options, setupError)) {
        Log::Error("vanta-host: " + setupError);
        return kExitSetupFailed;
    }
    if (options.watch && options.contentFolder.empty()) {
        Log::Error("vanta-host: --watch needs --content DIR, the folder to watch");
        return kExitSetupFailed;
    }
    // Everything below that reads App(), from the deployment file to the window size, depends on
    // this call.
    ApplyToApplication(options, App());
    RegisterHostComponents();
    LuaFramework::LuaManager::SetWatchdogLimit(options.EffectiveWatchdogSeconds());
    std::unique_ptr<ContentReloader> reloader;
    // Declared before the engine and so destroyed after it: the loose content stays installed
    // while the engine is torn down, on each way out.
    ContentFolderRun contentRun;
    if (!options.contentFolder.empty()) {
        if (!contentRun.Start(Absolute(options.contentFolder), setupError)) {
            Log::Error("vanta-host: --content: " + setupError);
            return kExitSetupFailed;
        }
        if (options.watch) {
            reloader = ContentReloader::Start(contentRun.content(), setupError);
            if (!reloader) {
                Log::Error("vanta-host: --watch: " + setupError);
                return kExitSetupFailed;
            }
        }
    }
    // The second step is skipped when the first fails, so setupError holds the reason of the step
    // that stopped.
    if (!ConfigureDeployment(options, setupError) || !StartNativeLayer(options, setupError)) {
        Log::Error("vanta-host: " + setupError);
        return kExitSetupFailed;
    }
    // Starts listening before the engine exists and outlives it, so faults from building the
    // engine, loading and quitting are caught too.
    StrictWatch strict(options.strict);

    std::unique_ptr<Clock> clock;
    // The time limit below is read from this same clock, so with a fixed delta it counts simulated
    // seconds, not real ones.
    if (options.fixedFrameDelta) {
        clock = std::make_unique<ManualClock>(*options.fixedFrameDelta);
    } else {
        clock = std::make_unique<SteadyClock>();
    }
    Engine engine(std::move(clock));
    std::string error;
    if (!InstallBuildScenes(engine, App().dataPath, error)) {
        Log::Error("vanta-host: " + error);
        return kExitSetupFailed;
    }
    // Guards the load of scene 0 below, which needs at least one entry.
    if (engine.scenes().sceneCountInBuildSettings() == 0) {
        Log::Error("vanta-host: the build's scene list is empty");
        return kExitSetupFailed;
    }
    Log::Info("vanta-host: platform " + std::string(ToString(App().platform)) + ", data " + App().dataPath.string() +
              ", writable data " + App().persistentDataPath.string());
    // Opened after the engine it attaches to, and before the first scene is loaded.
    std::unique_ptr<HostDisplay> display;
    if (options.wantsRenderer()) {
        display = HostDisplay::Open(options, engine, error);
        if (!display) {
            Log::Error("vanta-host: no picture can be drawn: " + error);
            SetJavaBridge(nullptr);
            return 3;
        }
    }
    engine.scenes().LoadScene(0);

    long frames = 0;
    // Tested between frames, so a frame in which a fault occurs is still finished and, with a
    // display, shown.
    while (!engine.quitRequested() && !strict.failed()) {
        // Tested before the step: a limit of 3 runs at counts 0, 1 and 2 and stops at 3, and a
        // limit of 0 runs no frame at all.
        if (options.frames && frames >= *options.frames) break;
        if (options.seconds && engine.clock().Elapsed() >= *options.seconds) break;
        // A closed window leaves before the step, so that frame is neither run nor counted.
        if (display && !display->BeginFrame()) break;
        engine.Step();
        ++frames;
        // Reloads happen after the step, so content is not exchanged while the engine is in the
        // middle of a frame.
        if (reloader) reloader->Poll();
        if (display) display->EndFrame(frames);
    }
    Log::Info("vanta-host: ran " + std::to_string(frames) + " frames, " + std::to_string(Time::time()) +
              " s of game time");
    int exitCode = 0;
    if (!options.screenshot.empty()) {
        // The display cannot be null here, because a screenshot path makes wantsRenderer() true.
        // The picture must be taken before the teardown below.
        if (display->SaveFrame(options.screenshot, error)) {
            Log::Info("vanta-host: screenshot " + options.screenshot.string());
        } else {
            Log::Error("vanta-host: --screenshot " + options.screenshot.string() + ": " + error);
            exitCode = kExitSetupFailed;
        }
    }
    // The engine quits while display and bridge still exist; then the display goes, while the
    // engine it refers to is alive, and the bridge last.
    engine.Quit();
    display.reset();
    SetJavaBridge(nullptr);
    // Asked after Quit, so a fault raised during shutdown counts as well, and it takes precedence
    // over a failed screenshot's exit code.
    if (strict.failed()) {
        Log::Error("vanta-host: --strict: stopped on the first content fault: " + strict.first());
        return kExitContentFault;
    }
    return exitCode;
}

}  // namespace vanta::host

#pragma once
// The host of the app's one Lua state. Coming to life it builds the state, opens the bindings,
// registers the content's Lua bundles, runs the binding layer's base library ("Vanta"), then
// "Comm/Main.lua" and its global Main(); from the next frame a looper fires the Lua beats.
//
// Close() takes the state down (the instance stays registered until its object is destroyed); the
// next Instance() after that destruction builds a fresh host and runs the whole start again.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/Singleton.h"
#include "runtime/lua/LuaFileLoader.h"
#include "script/LuaCall.h"
#include "script/LuaRef.h"

namespace vanta {
class Scene;
enum class LoadSceneMode;
}  // namespace vanta

namespace LuaFramework {

class LuaLooperBehaviour;

class LuaManager final : public vanta::Singleton<LuaManager> {
public:
    static constexpr const char* kObjectName = "LuaManager";
    // The script the binding layer's base library starts from; content carries it in bundle "lua".
    static constexpr const char* kBaseLibrary = "Vanta";
    static constexpr const char* kMainScript = "Comm/Main.lua";
    static inline const std::vector<std::string> kLuaBundles = {
        "lua/lua.vanta3d",          "lua/lua_math.vanta3d",        "lua/lua_system.vanta3d",
        "lua/lua_system_reflection.vanta3d", "lua/lua_vantaengine.vanta3d", "lua/lua_misc.vanta3d",
        "lua/lua_cjson.vanta3d",    "lua/lua_comm.vanta3d"};

    LuaManager();
    ~LuaManager() override;

    // Longest time one call into Lua may run before the watchdog stops it (script/LuaWatchdog.h);
    // 0, the default, sets no watchdog. Read when a state is built.
    static void SetWatchdogLimit(double seconds);

    // Developer runs of a content folder: scripts are read loose from this folder (the loader's
    // file mode) instead of the Lua bundles. Empty, the default: bundles. Read when a host starts.
    static void SetScriptFolder(std::filesystem::path folder);
    static const std::filesystem::path& ScriptFolder();

    // Reloads changed scripts (names as require takes them, "Comm/Main.lua") into the running
    // state. Each is compiled first: one that does not compile is logged as "file:line: message"
    // and its running version stays. The others leave package.loaded and are required again under
    // the names they were loaded by (the main script runs again; a script nothing loaded yet is
    // read fresh by its first require); a module that fails as it runs gets its running version
    // back in package.loaded. When any was reloaded, the content's global OnReload(),
    // when it defines one, is called so content can rebuild what it made from the old versions.
    // Returns the scripts reloaded.
    std::vector<std::string> ReloadScripts(const std::vector<std::string>& scriptNames);

    // Empty after Close().
    vanta::script::LuaState* Lua() const { return _lua.get(); }
    LuaFileLoader* loader() const { return _loader.get(); }
    bool hasLooper() const;
    const vanta::script::LuaRef& profiler() const { return profiler_; }

    // Runs a script through the loader; failure (missing file, Lua error) is in the result and
    // in the log with its traceback.
    vanta::script::CallResult DoFile(const std::string& filename);
    // require(filename): the module's table (or whatever it returned); failure as for DoFile.
    vanta::script::CallResult RequireFile(const std::string& filename);
    vanta::script::CallResult DoLuaString(const std::string& data, const std::string& chunkName);
    // The results of the global (or dotted-path) function; nothing when it is missing or fails.
    std::vector<vanta::script::LuaValue> CallFunction(const std::string& funcName,
                                                      const std::vector<vanta::script::LuaValue>& args = {});
    void LuaGC();
    void Close();
    void OpenLibs() { OpenCJson(); }
    void OpenCJson();
    void AttachProfiler();
    void DetachProfiler();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    bool StartLua();
    void InitSearchPath();
    void OnSceneLoaded(vanta::Scene scene, vanta::LoadSceneMode mode);
    void Unsubscribe();
    // Calls profiler.name(profiler).
    void CallProfiler(const char* name);

    std::unique_ptr<LuaFileLoader> _loader;
    std::unique_ptr<vanta::script::LuaState> _lua;
    vanta::Ref<LuaLooperBehaviour> _loop;
    vanta::script::LuaRef profiler_;
    bool subscribed_ = false;
};

// Fires the Lua beats of the host's state once per frame, late frame step and physics step, and
// releases the references dropped during the frame.
class LuaLooperBehaviour final : public vanta::Behaviour {
public:
    void SetState(vanta::script::LuaState* state) { state_ = state; }

protected:
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;

private:
    vanta::script::LuaState* state_ = nullptr;
};

}  // namespace LuaFramework

/*
 * Ties the Lua state, the script loader and the per-frame looper into one lifetime. Awake builds
 * them in a fixed order and runs the first script only when bindings, print, watchdog and search
 * paths stand, since scripts rely on these from their first line. The public calls into Lua test
 * _lua first, because Close empties it while the object can live on. ReloadScripts changes modules
 * inside the running state by editing package.loaded and requiring them again. Close takes things
 * down users first: scene hook, looper, references, state, then loader.
 */
#include "runtime/lua/LuaManager.h"

#include <algorithm>

#include "engine/core/Application.h"
#include "engine/core/ContentFault.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneManager.h"
#include "runtime/Util.h"
#include "runtime/lua/bindings/HostBindings.h"
#include "script/EngineBindings.h"
#include "script/LuaCoroutine.h"
#include "script/LuaLooper.h"
#include "script/LuaWatchdog.h"
#include "config/AppConst.h"

namespace LuaFramework {

using vanta::script::CallResult;
using vanta::script::LuaRef;
using vanta::script::LuaState;
using vanta::script::LuaValue;

namespace {

// A function-local static is built on first use, so the limit can be set before any host exists.
// Awake reads it once, so a later change reaches only the next state.
double& WatchdogLimit() {
    static double seconds = 0;
    return seconds;
}

// Lua's print, through the log stream: in order with the host's own lines and seen by its
// subscribers, where the standard print writes to stdout on its own.
int LogPrint(lua_State* L) {
    std::string line;
    const int count = lua_gettop(L);
    // Looked up on each call, so a tostring that content has replaced is honoured.
    lua_getglobal(L, "tostring");
    // With print("a", 2) the arguments sit at 1 and 2 and tostring at 3. Each round works on
    // copies above that and pops its result, so tostring is on top again for the next round.
    for (int i = 1; i <= count; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        std::size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        if (!text) return luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1) line += '\t';
        // The explicit length keeps zero bytes inside a Lua string.
        line.append(text, length);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    vanta::Log::Info(line);
    return 0;
}

std::filesystem::path& ScriptFolderSetting() {
    static std::filesystem::path folder;
    return folder;
}

}  // namespace

void LuaManager::SetWatchdogLimit(double seconds) { WatchdogLimit() = seconds; }

void LuaManager::SetScriptFolder(std::filesystem::path folder) { ScriptFolderSetting() = std::move(folder); }

const std::filesystem::path& LuaManager::ScriptFolder() { return ScriptFolderSetting(); }

namespace {

// The string keys of package.loaded.
std::vector<std::string> LoadedModuleNames(lua_State* L) {
    std::vector<std::string> names;
    // The early returns leave values on the stack and count on this guard to drop them.
    vanta::script::StackGuard guard(L);
    lua_getglobal(L, "package");
    if (!lua_istable(L, -1)) return names;
    lua_getfield(L, -1, "loaded");
    if (!lua_istable(L, -1)) return names;
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        // The type is tested before lua_tostring because that call turns a number key into a
        // string in place, which would confuse lua_next.
        if (lua_type(L, -2) == LUA_TSTRING) names.emplace_back(lua_tostring(L, -2));
        // Pops the value only; lua_next needs the key to find the next entry.
        lua_pop(L, 1);
    }
    return names;
}

// Takes the module out of package.loaded; returns a registry reference to what it held, so a
// reload that fails can put the running version back.
int ForgetModule(lua_State* L, const std::string& name) {
    vanta::script::StackGuard guard(L);
    lua_getglobal(L, "package");
    if (!lua_istable(L, -1)) return LUA_NOREF;
    lua_getfield(L, -1, "loaded");
    if (!lua_istable(L, -1)) return LUA_NOREF;
    lua_getfield(L, -1, name.c_str());
    // luaL_ref pops the value, so "loaded" is on top again and is at -2 once the nil below is
    // pushed.
    const int previous = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushnil(L);
    // Setting nil removes the entry; without that, require would return the old value and not run
    // the script.
    lua_setfield(L, -2, name.c_str());
    return previous;
}

// Puts the value a reference holds back as the module (and lets go of the reference).
void RestoreModule(lua_State* L, const std::string& name, int previous) {
    vanta::script::StackGuard guard(L);
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "loaded");
        if (lua_istable(L, -1)) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, previous);
            lua_setfield(L, -2, name.c_str());
        }
    }
    // Runs even when package.loaded was not found, so the reference is not leaked. luaL_unref
    // ignores LUA_NOREF and LUA_REFNIL.
    luaL_unref(L, LUA_REGISTRYINDEX, previous);
}

}  // namespace

// Works in two passes: the first only proves that each script can be read and compiled, the second
// swaps modules. Nothing in package.loaded changes until the first pass is through, so a syntax
// error cannot disturb the running content.
std::vector<std::string> LuaManager::ReloadScripts(const std::vector<std::string>& scriptNames) {
    std::vector<std::string> reloaded;
    if (!_lua || !_loader) return reloaded;
    lua_State* L = _lua->L();
    std::vector<std::string> compiled;  // script keys
    for (const auto& name : scriptNames) {
        auto source = _loader->ReadFile(name);
        if (!source) {
            vanta::Log::Warning("Lua reload: " + name + " cannot be read");
            continue;
        }
        auto file = _loader->FindFile(name);
        // The leading "@" tells Lua the chunk name is a file name, which gives messages the form
        // file:line.
        const std::string shown = "@" + (file ? file->string() : name);
        vanta::script::StackGuard guard(L);
        // The compiled chunk is not run; the guard drops it, or the error message, at the end of
        // each round. The code that runs later is read afresh by require or DoFile.
        if (luaL_loadbuffer(L, source->data(), source->size(), shown.c_str()) != 0) {
            const char* message = lua_tostring(L, -1);
            vanta::Log::Error(std::string(message ? message : "(no message)") + " (the running version stays)");
            continue;
        }
        compiled.push_back(LuaFileLoader::ScriptKey(name));
    }
    if (compiled.empty()) return reloaded;

    // Every changed module leaves package.loaded before any is required again, so modules that
    // require each other get the new versions.
    struct Module {
        std::string loadedName;
        std::string key;
        int previous = LUA_NOREF;
    };
    std::vector<Module> modules;
    for (const auto& loadedName : LoadedModuleNames(L)) {
        // Both sides are compared as script keys, so a requested name matches whatever spelling
        // the module was required by. One script loaded under two names gives two entries here,
        // and each is reloaded.
        const auto key = LuaFileLoader::ScriptKey(loadedName);
        if (std::find(compiled.begin(), compiled.end(), key) != compiled.end()) modules.push_back({loadedName, key});
    }
    for (auto& module : modules) module.previous = ForgetModule(L, module.loadedName);
    for (const auto& key : compiled) {
        bool wasModule = false;
        for (auto& module : modules) {
            if (module.key != key) continue;
            wasModule = true;
            // If a module reloaded earlier in this loop has already required this one, the call
            // just returns the new value from package.loaded and the name is still reported.
            if (RequireFile(module.loadedName)) {
                reloaded.push_back(module.loadedName);
                // Lets go of the old version, which Lua can collect once content holds it no
                // longer.
                luaL_unref(L, LUA_REGISTRYINDEX, module.previous);
            } else {
                // It compiled but failed as it ran (logged with its traceback): the running version stays.
                RestoreModule(L, module.loadedName, module.previous);
            }
        }
        if (wasModule) continue;
        // The main script is run by DoFile, not require, so it is not normally found among the
        // modules above.
        if (key == LuaFileLoader::ScriptKey(kMainScript)) {
            if (DoFile(kMainScript)) reloaded.push_back(kMainScript);
        } else if (key == kBaseLibrary) {
            // Running it again would rebuild the value types under objects made from the old ones.
            vanta::Log::Info(std::string("Lua reload: ") + kBaseLibrary + " is the base library; it is read when the host starts again");
        } else {
            vanta::Log::Info("Lua reload: " + key + " is not loaded; its first require reads the saved version");
        }
    }
    for (const auto& name : reloaded) vanta::Log::Info("Lua reload: " + name);
    if (!reloaded.empty()) {
        // Called once, after every swap, so the hook sees the new versions together. Its own
        // failure does not change the returned list.
        if (LuaRef hook = vanta::script::GetFunction(*_lua, "OnReload")) vanta::script::Call(hook);
    }
    return reloaded;
}


LuaManager::LuaManager() = default;
// Covers a host destroyed without Close, as the scene event would otherwise keep a delegate to a
// dead object. After Close this does nothing.
LuaManager::~LuaManager() { Unsubscribe(); }

bool LuaManager::hasLooper() const { return _loop.get() != nullptr; }

void LuaManager::Awake() {
    vanta::Singleton<LuaManager>::Awake();
    // A second instance stops here with no loader, state or looper; OnDestroy makes the same test.
    if (isDuplicate()) return;

    // A script folder overrides bundle mode: the flag is true only if LuaBundleMode is set and the
    // folder is empty.
    _loader = std::make_unique<LuaFileLoader>(AppConst::LuaBundleMode && ScriptFolder().empty());
    _lua = std::make_unique<LuaState>();
    LuaFileLoader* loader = _loader.get();
    // The reader holds a bare pointer, so the loader must outlive the state. Close and the order
    // of the members both see to that.
    _lua->SetScriptReader([loader](const std::string& name) { return loader->ReadFile(name); });
    OpenCJson();
    lua_settop(_lua->L(), 0);
    vanta::script::OpenEngineBindings(*_lua);
    RegisterHostBindings(*_lua);
    // Replaced before any script runs, so no script can keep a copy of the standard print.
    lua_pushcfunction(_lua->L(), &LogPrint);
    lua_setglobal(_lua->L(), "print");
    vanta::script::InstallWatchdog(*_lua, WatchdogLimit());
    LuaManager* self = this;
    // The callback holds this object, so Close has to clear it.
    Util::SetLuaCollector([self] { self->LuaGC(); });

    InitSearchPath();
    if (_loader->beZip()) {
        for (const auto& bundle : kLuaBundles) _loader->AddBundle(bundle);
    }
    // After a failed start the state and loader stay, so scripts can still be called by hand, but
    // there is no looper and no scene hook.
    if (!StartLua()) return;

    auto& looperObject = gameObject();
    _loop = &looperObject.AddComponent<LuaLooperBehaviour>();
    _loop->SetState(_lua.get());
    vanta::Engine::Current().scenes().sceneLoaded.Add(
        vanta::Delegate<vanta::Scene, vanta::LoadSceneMode>::Bind(this, &LuaManager::OnSceneLoaded));
    subscribed_ = true;
}

void LuaManager::InitSearchPath() {
    if (!ScriptFolder().empty()) {
        if (!_loader->AddSearchPath(ScriptFolder().string())) {
            vanta::Log::Error("Lua: the script folder " + ScriptFolder().string() + " is not an absolute path");
        }
        // Returns even when the folder was refused, so a bad setting does not fall back to another
        // place.
        return;
    }
    if (_loader->beZip() || Util::IsMobile()) _loader->AddSearchPath(Util::DataPath() + "lua");
}

bool LuaManager::StartLua() {
    if (!DoFile(kBaseLibrary)) return false;
    // Has to follow the base library, which builds the value types cached here, and come before
    // the main script, which may use them.
    _lua->CacheValueTypes();
    if (!DoFile(kMainScript)) return false;
    LuaRef main = vanta::script::GetFunction(*_lua, "Main");
    if (!main) {
        vanta::ReportContentFault(std::string("Lua: ") + kMainScript + " defines no global function Main(); nothing of the content starts");
        // A missing Main is reported but counts as started, so Awake still adds the looper and the
        // scene hook.
        return true;
    }
    // A failing Main() is a failed start: no beats and no scene hook for content that broke.
    return vanta::script::Call(main).ok;
}

CallResult LuaManager::DoFile(const std::string& filename) {
    if (!_lua) return CallResult{false, true, "Lua state is closed", {}, {}};
    return vanta::script::DoFile(*_lua, filename);
}

CallResult LuaManager::RequireFile(const std::string& filename) {
    if (!_lua) return CallResult{false, true, "Lua state is closed", {}, {}};
    // Goes through Lua's own require, so a module already in package.loaded is returned without
    // running again.
    return vanta::script::Call(*_lua, "require", filename);
}

CallResult LuaManager::DoLuaString(const std::string& data, const std::string& chunkName) {
    if (!_lua) return CallResult{false, true, "Lua state is closed", {}, {}};
    return vanta::script::DoString(*_lua, data, chunkName);
}

std::vector<LuaValue> LuaManager::CallFunction(const std::string& funcName, const std::vector<LuaValue>& args) {
    if (!_lua) return {};
    lua_State* L = _lua->L();
    vanta::script::StackGuard guard(L);
    int pushed = vanta::script::PushFunction(L, funcName);
    if (pushed == 0) return {};
    for (const auto& arg : args) arg.Push(L);
    // PushFunction may push more than the function, and the extra values count as leading
    // arguments. With 2 pushed and 3 in args, the call gets 2 - 1 + 3 = 4 arguments.
    auto result = vanta::script::detail::CallPushed(L, pushed - 1 + static_cast<int>(args.size()));
    return std::move(result.values);
}

void LuaManager::LuaGC() {
    if (_lua) _lua->CollectGarbage();
}

void LuaManager::OpenCJson() {
    if (_lua) _lua->OpenCJson();
}

// Does nothing when a profiler is already attached. If the module fails to load or is not a table,
// profiler_ stays empty and a later call tries again.
void LuaManager::AttachProfiler() {
    if (!_lua || profiler_) return;
    auto loaded = RequireFile("VantaEngine.Profiler");
    if (!loaded || !loaded[0].AsRef() || !loaded[0].AsRef()->IsTable()) return;
    // Takes a reference of its own, since the one in the result goes away with the result.
    profiler_ = loaded[0].AsRef()->Clone();
    CallProfiler("start");
}

// Needs an open state and a set profiler_; both callers check this. A function the table lacks is
// skipped silently.
void LuaManager::CallProfiler(const char* name) {
    lua_State* L = _lua->L();
    vanta::script::StackGuard guard(L);
    profiler_.Push(L);
    lua_getfield(L, -1, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 2);
        return;
    }
    // Below the function lies the profiler table; its copy becomes the self argument.
    lua_pushvalue(L, -2);
    vanta::script::detail::CallPushed(L, 1);
    lua_pop(L, 1);
}

void LuaManager::DetachProfiler() {
    if (!_lua || !profiler_) return;
    // The stop call needs the table, so the reference is dropped only afterwards.
    CallProfiler("stop");
    profiler_.Reset();
}

void LuaManager::OnSceneLoaded(vanta::Scene scene, vanta::LoadSceneMode mode) {
    // An additive load leaves the current scenes in place, so content is told only about loads
    // that replace them.
    if (mode == vanta::LoadSceneMode::Additive || !_lua) return;
    // Looked up on each load, so content may define or replace the handler at any time.
    LuaRef function = vanta::script::GetFunction(*_lua, "OnLevelWasLoaded");
    if (function) vanta::script::Call(function, scene.name());
}

void LuaManager::Unsubscribe() {
    if (!subscribed_) return;
    subscribed_ = false;
    // The engine can already be gone when the destructor gets here. Remove finds the entry by an
    // equal delegate, so object and method must match those bound in Awake.
    if (auto* engine = vanta::Engine::CurrentOrNull()) {
        engine->scenes().sceneLoaded.Remove(
            vanta::Delegate<vanta::Scene, vanta::LoadSceneMode>::Bind(this, &LuaManager::OnSceneLoaded));
    }
}

// The order matters: whatever uses the state goes before it, and the loader goes last because the
// state's reader points at it. A second call finds nothing left to do.
void LuaManager::Close() {
    Unsubscribe();
    if (auto* loop = _loop.get()) {
        // The looper drops its pointer first, so no beat can reach a state that is about to close.
        loop->SetState(nullptr);
        vanta::DestroyImmediate(loop);
    }
    _loop = nullptr;
    // The reference belongs to the state, so it is released while that state still exists.
    profiler_.Reset();
    if (_lua) {
        Util::SetLuaCollector(nullptr);
        _lua->Close();
        _lua.reset();
    }
    if (_loader) {
        _loader->Dispose();
        _loader.reset();
    }
}

void LuaManager::OnDestroy() {
    // Read before the base class runs, which may change the registration. A duplicate must not
    // call Close, as that would clear the collector the real host has set in Util.
    bool registered = !isDuplicate();
    vanta::Singleton<LuaManager>::OnDestroy();
    if (registered) Close();
}

void LuaLooperBehaviour::Update() {
    if (state_ && state_->IsOpen()) vanta::script::FireBeat(*state_, vanta::script::BeatPhase::Update);
}

void LuaLooperBehaviour::LateUpdate() {
    if (!state_ || !state_->IsOpen()) return;
    vanta::script::FireBeat(*state_, vanta::script::BeatPhase::LateUpdate);
    // Comes after the beat, so references dropped by late-update handlers go in the same frame.
    state_->ReleasePending();
}

void LuaLooperBehaviour::FixedUpdate() {
    if (state_ && state_->IsOpen()) vanta::script::FireBeat(*state_, vanta::script::BeatPhase::FixedUpdate);
}

}  // namespace LuaFramework

/*
 * Serves bundles by relative name from one table, m_LoadedKV, and fills that table with
 * coroutines. LoadAsset answers from the table, joins a listed request, or starts LoadRoutine,
 * which takes a slot, awaits ManifestRoutine and DependencyRoutine, reads the bundle, puts it in
 * the table through Store and answers the waiters through InvokeCallBack. All of these run between
 * suspensions on one thread, so a condition tested before a co_await has to be tested again after
 * it. DisposeAll stops the coroutines and raises disposeGeneration_, which tells code still on the
 * stack that its slot and waiters are gone. Awake must run first, as it sets the path prefixes.
 */
#include "runtime/bundles/AssetBundleManager.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "runtime/resources/ContentFetch.h"
#include "runtime/resources/LooseContent.h"

namespace LuaFramework {

namespace {

// The main package's shared bundle serves every folder that depends on a "comm" bundle.
constexpr const char* kSharedBundleFile = "comm.vanta3d";
constexpr const char* kMainSharedBundle = "mainapp/comm.vanta3d";

// The package folder's own build of the bundle in a developer run (runtime/resources/LooseContent.h);
// nothing otherwise. A source that does not build is the developer's to see, debug or not.
std::optional<vanta::AssetBundleOpenResult> OpenLoose(const std::string& name) {
    // Three outcomes matter to callers. Nothing means the bundle is read from the installed
    // content instead; a result that tests true carries the bundle; a result that tests false is a
    // failed build, and callers treat that as a failed load without trying the installed copy.
    auto* loose = CurrentLooseContent();
    if (!loose) return std::nullopt;
    auto opened = loose->OpenBundle(name);
    if (opened && !*opened) vanta::Log::Error("AssetBundleManager>>> " + name + ": " + opened->error);
    return opened;
}

// "mainapp/comm.vanta3d" gives "mainapp"; a name without a slash gives an empty folder, which
// InFolder turns back into the bare file name.
std::string FolderOf(const std::string& bundleUrl) {
    auto slash = bundleUrl.rfind('/');
    return slash == std::string::npos ? std::string() : bundleUrl.substr(0, slash);
}

std::string FileNameOf(const std::string& bundleUrl) {
    auto slash = bundleUrl.rfind('/');
    return slash == std::string::npos ? bundleUrl : bundleUrl.substr(slash + 1);
}

std::string InFolder(const std::string& folder, const std::string& file) {
    return folder.empty() ? file : folder + "/" + file;
}

// Shared pointers handed to callers can outlast an Unload, so a non-null pointer alone does not
// prove that the bundle is usable.
bool Valid(const AssetBundleManager::BundlePtr& bundle) { return bundle && bundle->IsAlive(); }

}  // namespace

void AssetBundleManager::Awake() {
    Singleton::Awake();
    // A duplicate leaves before subscribing, so subscribed_ stays false and its OnDestroy touches
    // neither the scene manager nor any scene source.
    if (isDuplicate()) return;
    // With a limit of 0 the wait in LoadRoutine (count 0 >= limit 0) would hold forever and no
    // load would start; 50 becomes 20.
    maxLoadingCount = std::clamp(maxLoadingCount, 1, 20);
    persistentPrefix_ = vanta::App().persistentDataPath.string() + "/";
    streamingPrefix_ = vanta::App().streamingAssetsPath.string() + "/";
    vanta::Engine::Current().scenes().sceneLoaded.Add(
        vanta::Delegate<vanta::Scene, vanta::LoadSceneMode>::Bind(this, &AssetBundleManager::OnSceneLoaded));
    subscribed_ = true;
}

void AssetBundleManager::OnDestroy() {
    if (subscribed_) {
        // The engine may already be gone when the app shuts down, hence the lookup that can answer
        // null. The delegate is not stored: Remove gets one bound to the same object and method as
        // in Awake, so the two must stay in step.
        if (auto* engine = vanta::Engine::CurrentOrNull()) {
            engine->scenes().sceneLoaded.Remove(
                vanta::Delegate<vanta::Scene, vanta::LoadSceneMode>::Bind(this, &AssetBundleManager::OnSceneLoaded));
            for (auto& [name, id] : sceneSources_) engine->scenes().RemoveSceneSource(id);
        }
        sceneSources_.clear();
        subscribed_ = false;
    }
    Singleton::OnDestroy();
}

void AssetBundleManager::OnSceneLoaded(vanta::Scene, vanta::LoadSceneMode mode) {
    // An additive load leaves the table alone, since the scenes already open may still use its
    // bundles.
    if (mode == vanta::LoadSceneMode::Single && disposeAssetsOnSceneLoad) DisposeAll();
}

void AssetBundleManager::LogDebug(const std::string& line) const {
    if (debug) vanta::Log::Info(line);
}

// Sees only requests that have entered the list. One still waiting for a slot in LoadRoutine is
// not there yet, so a second call for its name starts a routine of its own.
bool AssetBundleManager::HasPending(const std::string& name) const {
    return std::any_of(m_LoadingAssets.begin(), m_LoadingAssets.end(),
                       [&](const Bundles& request) { return request.name == name; });
}

void AssetBundleManager::LoadAsset(const std::string& bundleUrl, LoadedCallback onLoaded, FailedCallback onLoadFailed) {
    if (auto it = m_LoadedKV.find(bundleUrl); it != m_LoadedKV.end()) {
        onLoaded(it->second);
        return;
    }
    if (HasPending(bundleUrl)) {
        // Joining takes no slot and starts no fetch. The entry is answered by InvokeCallBack when
        // the routine already running for this name ends, with that routine's result.
        m_LoadingAssets.push_back({bundleUrl, std::move(onLoaded), std::move(onLoadFailed)});
        return;
    }
    StartRoutine(LoadRoutine(bundleUrl, GetManifestUrlByBundleUrl(bundleUrl), std::move(onLoaded),
                             std::move(onLoadFailed)));
}

AssetBundleManager::BundlePtr AssetBundleManager::GetAssetBundle(const std::string& bundleUrl) const {
    auto it = m_LoadedKV.find(bundleUrl);
    return it == m_LoadedKV.end() ? nullptr : it->second;
}

// Lists what the manifest says, without the shared bundle rule of DependencyRoutine: a folder's
// own "comm.vanta3d" is named here even when the main package's copy stood in for it and the
// folder's was not loaded.
std::vector<std::string> AssetBundleManager::GetDependBundles(const std::string& bundleUrl) const {
    auto manifest = m_ManifestKV.find(GetManifestUrlByBundleUrl(bundleUrl));
    if (manifest == m_ManifestKV.end() || !manifest->second) return {};
    const auto folder = FolderOf(bundleUrl);
    std::vector<std::string> names;
    for (auto& file : manifest->second->GetAllDependencies(FileNameOf(bundleUrl))) names.push_back(InFolder(folder, file));
    return names;
}

void AssetBundleManager::LoadAssetBundleManifest(const std::string& mainifestUrl, vanta::Callback<> onLoaded) {
    if (m_ManifestKV.count(mainifestUrl)) {
        onLoaded();
        return;
    }
    // A manifest bundle has no manifest of its own, and is never kept in the loaded table.
    auto took = [this, mainifestUrl, onLoaded = std::move(onLoaded)](BundlePtr bundle) {
        if (!Valid(bundle)) return;
        if (auto manifest = bundle->LoadAsset<vanta::AssetBundleManifest>(vanta::kManifestAssetName)) {
            // Entered before onLoaded runs, so the callback can already call GetDependBundles for
            // this folder.
            m_ManifestKV[mainifestUrl] = manifest;
            bundle->Unload(false);
            LogDebug("AssetBundleManager>>>>> 加载Manifest成功 :" + mainifestUrl);
            onLoaded();
        }
    };
    // The empty manifest url is what marks this as a manifest request: LoadRoutine tests it to
    // skip the manifest and dependency steps and to leave out Store.
    StartRoutine(LoadRoutine(mainifestUrl, std::string(), took, {}));
}

void AssetBundleManager::InvokeCallBack(const std::string& name, bool isSuccess, const BundlePtr& bundle) {
    // Every waiter of this load leaves the list before any is called: a callback that asks for the
    // same bundle again must start a load of its own, not join one that has already ended.
    std::vector<Bundles> answered;
    // Walks backwards so that an erase shifts only entries already visited; this also puts the
    // latest request first in the answered list.
    for (std::size_t i = m_LoadingAssets.size(); i-- > 0;) {
        if (m_LoadingAssets[i].name != name) continue;
        answered.push_back(std::move(m_LoadingAssets[i]));
        m_LoadingAssets.erase(m_LoadingAssets.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Latest request first. A callback that disposes everything also ends the answers: the
    // waiters still to be called were dropped with the rest, and the bundle is unloaded.
    const auto generation = disposeGeneration_;
    for (auto& request : answered) {
        if (isSuccess) {
            request.onSuccess(bundle);
        } else {
            request.onFailed();
        }
        if (generation != disposeGeneration_) return;
    }
}

std::string AssetBundleManager::GetManifestUrlByBundleUrl(const std::string& bundleUrl) {
    std::string url = bundleUrl;
    // The search resumes at the same position after each replacement, so longer runs collapse too:
    // "a///b" becomes "a//b", then "a/b".
    for (auto at = url.find("//"); at != std::string::npos; at = url.find("//", at)) url.replace(at, 2, "/");
    auto first = url.find('/');
    if (first == std::string::npos || first == 0) return "StreamingAssets";
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (auto slash = url.find('/'); slash != std::string::npos; slash = url.find('/', begin)) {
        parts.push_back(url.substr(begin, slash - begin));
        begin = slash + 1;
    }
    parts.push_back(url.substr(begin));
    std::string manifest;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) manifest += parts[i] + "/";
    // The last part is the file name, so the second to last is the innermost folder.
    // "mainapp/commonbgm.vanta3d" splits into "mainapp" and "commonbgm.vanta3d" and gives
    // "mainapp/" + "mainapp".
    return manifest + parts[parts.size() - 2];
}

std::string AssetBundleManager::GetRealUrl(const std::string& url) const {
    // The error_code overload does not throw; a path that cannot be examined counts as absent and
    // the streaming location is used.
    std::error_code error;
    if (std::filesystem::exists(persistentPrefix_ + url, error)) {
        LogDebug("从persistent 加载" + url);
        return "file://" + persistentPrefix_ + url;
    }
    return streamingPrefix_ + url;
}

void AssetBundleManager::Store(const std::string& name, BundlePtr bundle) {
    m_LoadedKV[name] = bundle;
    if (bundle->GetAllSceneNames().empty() || sceneSources_.count(name)) return;
    // The scene source holds the bundle weakly, so a registered lookup does not keep it in memory.
    // Once the bundle is released or unloaded, the lookup answers nothing.
    std::weak_ptr<vanta::AssetBundle> weak = bundle;
    auto find = [weak](const std::string& scene) -> std::optional<nlohmann::json> {
        auto held = weak.lock();
        if (!held || !held->IsAlive()) return std::nullopt;
        if (auto asset = held->LoadAsset<vanta::SceneAsset>(scene)) return asset->json();
        return std::nullopt;
    };
    sceneSources_[name] = vanta::Engine::Current().scenes().AddSceneSource(find, true, bundle->Lookup());
}

// Table entry and scene source go together; erasing only the entry would leave a source registered
// for a bundle that is no longer listed.
void AssetBundleManager::Forget(const std::string& name) {
    m_LoadedKV.erase(name);
    if (auto it = sceneSources_.find(name); it != sceneSources_.end()) {
        vanta::Engine::Current().scenes().RemoveSceneSource(it->second);
        sceneSources_.erase(it);
    }
}

void AssetBundleManager::DisposeAsset(const std::string& bundleUrl) {
    auto it = m_LoadedKV.find(bundleUrl);
    if (it == m_LoadedKV.end()) return;
    if (Valid(it->second)) it->second->Unload(true);
    Forget(bundleUrl);
    LogDebug("AssetBundleManager>>> Dispose:" + bundleUrl);
}

void AssetBundleManager::DisposeAll() { DisposeAll(std::vector<std::string>{}); }

void AssetBundleManager::DisposeAll(const std::vector<std::string>& excludes) {
    // Suspended loads end here and never reach their own cleanup, so the slot count and the
    // manifest flag are reset by hand. A flag left at true would keep every later ManifestRoutine
    // waiting.
    StopAllRoutines();
    ++disposeGeneration_;
    m_CurrentCount = 0;
    _isLoadingMainifest = false;
    // Names are collected first because Forget erases from the map being walked. The exclude test
    // is a plain substring search: "comm" keeps both "mainapp/comm.vanta3d" and
    // "mainapp/commonbgm.vanta3d".
    std::vector<std::string> names;
    for (auto& [name, bundle] : m_LoadedKV) {
        // A named reference: clang before 16 cannot capture a structured binding.
        const std::string& bundleName = name;
        const bool kept = std::any_of(excludes.begin(), excludes.end(),
                                      [&](const std::string& text) { return bundleName.find(text) != std::string::npos; });
        if (!kept) names.push_back(name);
    }
    for (auto& name : names) {
        auto bundle = m_LoadedKV[name];
        if (Valid(bundle)) bundle->Unload(true);
        Forget(name);
    }
    m_LoadingAssets.clear();
}

// Parameters are taken by value because the coroutine outlives the call that started it;
// references to the caller's strings could dangle after the first suspension.
vanta::Routine AssetBundleManager::LoadRoutine(std::string bundleUrl, std::string manifestUrl, LoadedCallback onLoaded,
                                               FailedCallback onLoadFailed) {
    while (m_CurrentCount >= maxLoadingCount) co_await vanta::NextFrame{};
    // Listed only once a slot is free. If two routines for one name get this far, the first to
    // finish answers both entries and the other finds none left to answer.
    m_LoadingAssets.push_back({bundleUrl, std::move(onLoaded), std::move(onLoadFailed)});
    const auto generation = disposeGeneration_;
    ++m_CurrentCount;
    LogDebug("AssetBundleManager>>>>> Load CurrentCount :" + std::to_string(m_CurrentCount));

    if (!manifestUrl.empty()) {
        if (!m_ManifestKV.count(manifestUrl)) co_await ManifestRoutine(manifestUrl);
        if (m_ManifestKV.count(manifestUrl)) co_await DependencyRoutine(bundleUrl, manifestUrl);
    }

    // The table is checked again because another request, or another bundle's dependency step, may
    // have stored this bundle during the waits above.
    if (auto loaded = GetAssetBundle(bundleUrl)) {
        InvokeCallBack(bundleUrl, true, loaded);
    } else if (auto loose = OpenLoose(bundleUrl)) {
        // Answered on a later frame, as a read of an installed bundle is.
        co_await vanta::NextFrame{};
        if (!*loose) {
            InvokeCallBack(bundleUrl, false, nullptr);
        } else {
            if (!manifestUrl.empty()) Store(bundleUrl, loose->bundle);
            LogDebug("AssetBundleManager>>> 加载成功:" + bundleUrl);
            InvokeCallBack(bundleUrl, true, loose->bundle);
        }
    } else {
        auto request = D3GM_Utils::StartFetch(GetRealUrl(bundleUrl));
        co_await vanta::WaitUntil([&request] { return request->isDone(); });
        if (!D3GM_Utils::FetchError(*request).empty()) {
            if (debug) vanta::Log::Warning("AssetBundleManager>>> 加载失败:" + bundleUrl);
            InvokeCallBack(bundleUrl, false, nullptr);
        } else if (auto meanwhile = GetAssetBundle(bundleUrl)) {
            InvokeCallBack(bundleUrl, true, meanwhile);
        } else {
            auto opened = vanta::AssetBundle::OpenFromMemory(request->data());
            if (!opened) {
                if (debug) vanta::Log::Warning("AssetBundleManager>>> 加载失败:" + bundleUrl);
                InvokeCallBack(bundleUrl, false, nullptr);
            } else {
                // Stored before the callbacks run, so a callback that asks for the same name is
                // answered from the table at once.
                if (!manifestUrl.empty()) Store(bundleUrl, opened.bundle);
                LogDebug("AssetBundleManager>>> 加载成功:" + bundleUrl);
                InvokeCallBack(bundleUrl, true, opened.bundle);
            }
        }
        request.reset();
    }
    // A callback may have disposed everything, which already gave every slot back.
    if (generation != disposeGeneration_) co_return;
    // Reached only if no dispose happened in the callbacks. Otherwise the count, already reset to
    // 0, would drop to -1 and let one load too many through.
    --m_CurrentCount;
    LogDebug("AssetBundleManager>>>>> Load CurrentCount :" + std::to_string(m_CurrentCount));
}

vanta::Routine AssetBundleManager::ManifestRoutine(std::string manifestUrl) {
    while (_isLoadingMainifest) co_await vanta::WaitFixedStep{};
    // Whoever held the flag may have fetched this very manifest. If that attempt failed, the entry
    // is still missing and this routine tries again.
    if (m_ManifestKV.count(manifestUrl)) co_return;
    _isLoadingMainifest = true;
    if (auto loose = OpenLoose(manifestUrl)) {
        auto manifest = *loose ? loose->bundle->LoadAsset<vanta::AssetBundleManifest>(vanta::kManifestAssetName) : nullptr;
        if (manifest) {
            m_ManifestKV[manifestUrl] = manifest;
            manifestBundles_.push_back(loose->bundle);
        }
        _isLoadingMainifest = false;
        if (manifest) co_await vanta::WaitEndOfFrame{};
        co_return;
    }
    auto request = D3GM_Utils::StartFetch(GetRealUrl(manifestUrl));
    co_await vanta::WaitUntil([&request] { return request->isDone(); });
    // Stays false when the manifest turned up by another way during the fetch:
    // LoadAssetBundleManifest goes through LoadRoutine and does not take the flag.
    bool arrived = false;
    if (!D3GM_Utils::FetchError(*request).empty()) {
        if (debug) vanta::Log::Error("AssetBundleManager>>>>> 加载Manifest失败 :" + manifestUrl);
    } else if (!m_ManifestKV.count(manifestUrl)) {
        auto opened = vanta::AssetBundle::OpenFromMemory(request->data());
        std::shared_ptr<vanta::AssetBundleManifest> manifest;
        if (opened) manifest = opened.bundle->LoadAsset<vanta::AssetBundleManifest>(vanta::kManifestAssetName);
        if (manifest) {
            m_ManifestKV[manifestUrl] = manifest;
            manifestBundles_.push_back(opened.bundle);
            LogDebug("AssetBundleManager>>>>> 加载Manifest成功 :" + manifestUrl);
            arrived = true;
        } else if (debug) {
            vanta::Log::Error("AssetBundleManager>>>>> 加载Manifest失败 :" + manifestUrl);
        }
    }
    request.reset();
    // Cleared before the last wait, so that the next manifest can start without waiting for this
    // routine to resume.
    _isLoadingMainifest = false;
    if (arrived) co_await vanta::WaitEndOfFrame{};
}

vanta::Routine AssetBundleManager::DependencyRoutine(std::string bundleUrl, std::string manifestUrl) {
    // LoadRoutine has checked that the key exists, so the subscript adds no empty entry. The local
    // pointer keeps the manifest alive across the waits below.
    auto manifest = m_ManifestKV[manifestUrl];
    if (!manifest) co_return;
    const auto dependencies = manifest->GetAllDependencies(FileNameOf(bundleUrl));
    const auto folder = FolderOf(bundleUrl);
    for (const auto& file : dependencies) {
        // For "game/x.vanta3d" a dependency on "comm.vanta3d" is skipped once
        // "mainapp/comm.vanta3d" is loaded; before that, "game/comm.vanta3d" is loaded like any
        // other.
        if (file == kSharedBundleFile && m_LoadedKV.count(kMainSharedBundle)) continue;
        const auto name = InFolder(folder, file);
        LogDebug("AssetBundleManager>>> 加载依赖:" + name);
        if (m_LoadedKV.count(name)) continue;
        if (auto loose = OpenLoose(name)) {
            if (*loose) Store(name, loose->bundle);
            continue;
        }
        auto request = D3GM_Utils::StartFetch(GetRealUrl(name));
        co_await vanta::WaitUntil([&request] { return request->isDone(); });
        // A dependency that fails is logged at most; the loop goes on and the requested bundle is
        // still loaded afterwards.
        if (!D3GM_Utils::FetchError(*request).empty()) {
            if (debug) vanta::Log::Warning("AssetBundleManager>>> 加载失败:" + name);
        } else if (!m_LoadedKV.count(name)) {
            if (auto opened = vanta::AssetBundle::OpenFromMemory(request->data())) {
                Store(name, opened.bundle);
                LogDebug("AssetBundleManager>>> 加载依赖成功:" + name);
            } else if (debug) {
                vanta::Log::Warning("AssetBundleManager>>> 加载失败:" + name);
            }
        }
    }
}

}  // namespace LuaFramework

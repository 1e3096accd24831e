#pragma once
// Loads the asset bundles of the installed content by relative name ("mainapp/commonbgm.vanta3d"),
// dependencies first as the manifest of the bundle's folder lists them, and keeps every loaded
// bundle in one table until a dispose operation removes it. Any number of callers may wait for the
// same bundle; the load in flight answers them all, the latest caller first.
//
// Where a bundle is read from: the writable data folder (where content updates unpack) when the
// file is there, else the streaming folder shipped with the app.
//
// Manifests. The manifest bundle of "a/b/c.vanta3d" is "a/b/b" (named like the innermost folder);
// a bundle outside any folder uses "StreamingAssets". A manifest that cannot be loaded does not fail
// the request: the bundle then loads without its dependencies. Manifests are fetched one at a time
// and kept for the life of the manager.
//
// Limits. At most `maxLoadingCount` requests fetch at once (the rest wait a frame at a time);
// dependencies are fetched one after another and do not count against the limit.
//
// There is no reference counting: disposing a bundle leaves its dependencies loaded. Every log
// line is diagnostic and appears only with `debug` set. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetBundleManifest.h"
#include "engine/core/Delegate.h"
#include "engine/core/Routine.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Singleton.h"

namespace LuaFramework {

class AssetBundleManager : public vanta::Singleton<AssetBundleManager> {
public:
    static constexpr const char* kObjectName = "AssetBundleManager";

    using BundlePtr = std::shared_ptr<vanta::AssetBundle>;
    using LoadedCallback = vanta::Callback<BundlePtr>;
    using FailedCallback = vanta::Callback<>;

    // A caller waiting for a bundle.
    struct Bundles {
        std::string name;
        LoadedCallback onSuccess;
        FailedCallback onFailed;
    };

    // Settings (scene data and scripts set them).
    bool disposeAssetsOnSceneLoad = false;
    std::int32_t maxLoadingCount = 5;  // clamped to 1..20 when the manager wakes up
    bool debug = false;

    // Calls onLoaded at once (before returning) when the bundle is loaded; otherwise joins the
    // load in flight for that name or starts one.
    void LoadAsset(const std::string& bundleUrl, LoadedCallback onLoaded = {}, FailedCallback onLoadFailed = {});
    // The loaded bundle under that name, or nothing.
    BundlePtr GetAssetBundle(const std::string& bundleUrl) const;
    // Every dependency of the bundle as folder + "/" + file name, in manifest order, once its
    // folder's manifest is loaded; otherwise empty.
    std::vector<std::string> GetDependBundles(const std::string& bundleUrl) const;
    // Loads a folder's manifest on its own; onLoaded runs when it is (or already was) loaded.
    void LoadAssetBundleManifest(const std::string& mainifestUrl, vanta::Callback<> onLoaded = {});
    // Unloads the bundle with every object loaded from it.
    void DisposeAsset(const std::string& bundleUrl);
    // Stops every load (waiting callers get no answer) and unloads every bundle. Manifests stay.
    void DisposeAll();
    // The same, but bundles whose name contains any of the texts stay loaded.
    void DisposeAll(const std::vector<std::string>& excludes);

    // Host side.
    void InvokeCallBack(const std::string& name, bool isSuccess, const BundlePtr& bundle);
    static std::string GetManifestUrlByBundleUrl(const std::string& bundleUrl);
    // The location a relative name is read from (see the top of this file).
    std::string GetRealUrl(const std::string& url) const;

    const std::map<std::string, BundlePtr>& loadedBundles() const { return m_LoadedKV; }
    const std::vector<Bundles>& pendingRequests() const { return m_LoadingAssets; }
    int currentCount() const { return m_CurrentCount; }
    bool isLoadingManifest() const { return _isLoadingMainifest; }
    bool HasManifest(const std::string& manifestUrl) const { return m_ManifestKV.count(manifestUrl) > 0; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    vanta::Routine LoadRoutine(std::string bundleUrl, std::string manifestUrl, LoadedCallback onLoaded,
                               FailedCallback onLoadFailed);
    vanta::Routine ManifestRoutine(std::string manifestUrl);
    vanta::Routine DependencyRoutine(std::string bundleUrl, std::string manifestUrl);
    void OnSceneLoaded(vanta::Scene scene, vanta::LoadSceneMode mode);
    void Store(const std::string& name, BundlePtr bundle);
    void Forget(const std::string& name);
    void LogDebug(const std::string& line) const;
    bool HasPending(const std::string& name) const;

    std::map<std::string, BundlePtr> m_LoadedKV;
    std::vector<Bundles> m_LoadingAssets;
    std::int32_t m_CurrentCount = 0;
    std::map<std::string, std::shared_ptr<vanta::AssetBundleManifest>> m_ManifestKV;
    bool _isLoadingMainifest = false;

    // Manifest bundles stay open beside their manifests.
    std::vector<BundlePtr> manifestBundles_;
    // Loaded bundles that hold scenes answer the scene manager's lookups while they are loaded.
    std::map<std::string, vanta::SceneManager::SourceId> sceneSources_;
    std::string persistentPrefix_;
    std::string streamingPrefix_;
    bool subscribed_ = false;
    std::uint64_t disposeGeneration_ = 0;
};

}  // namespace LuaFramework

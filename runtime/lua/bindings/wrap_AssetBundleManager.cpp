// Lua loads bundles through LuaFramework.AssetBundleManager; the bundles it hands out are
// VantaEngine.AssetBundle objects, whose assets come out as engine objects (texts as
// VantaEngine.TextAsset).
#include <optional>

#include "engine/bundle/Asset.h"
#include "engine/bundle/AssetBundle.h"
#include "runtime/bundles/AssetBundleManager.h"
#include "runtime/lua/bindings/Wraps.h"
#include "script/LuaClass.h"

namespace LuaFramework::wrap {

using namespace vanta::script;

// Registers the bundle and text types along with the manager, so that what its methods return has
// methods of its own in Lua. Members bound directly keep their C++ signature; lambdas stand where
// the Lua form differs or one overload has to be picked.
void wrap_AssetBundleManager(LuaState& state) {
    ClassBuilder<vanta::AssetBundle>(state, "VantaEngine.AssetBundle")
        .Base<vanta::Object>()
        .Method("Contains", [](vanta::AssetBundle& self, const std::string& name) { return self.Contains(name); })
        .Method("GetAllAssetNames", &vanta::AssetBundle::GetAllAssetNames)
        .Method("GetAllScenePaths", &vanta::AssetBundle::GetAllScenePaths)
        .Property("isStreamedSceneAssetBundle", &vanta::AssetBundle::isStreamedSceneAssetBundle)
        // nil when no asset of that name can be read.
        .Method("LoadAsset",
                [](vanta::AssetBundle& self, const std::string& name) { return self.LoadAsset(name); });
    ClassBuilder<vanta::TextAsset>(state, "VantaEngine.TextAsset")
        .Base<vanta::Object>()
        .Property("text", &vanta::TextAsset::text)
        .Property("bytes", [](vanta::TextAsset& self) {
            // Built from a range and not from a C string, so zero bytes in binary data reach Lua
            // intact.
            return std::string(self.bytes().begin(), self.bytes().end());
        });

    // Instance returns a pointer, so scripts work on the one manager and not on a copy. The three
    // fields are bound straight to the members, so an assignment from Lua takes effect with no
    // setter or check in between.
    ClassBuilder<AssetBundleManager>(state, "LuaFramework.AssetBundleManager")
        .Base<vanta::Behaviour>()
        .StaticProperty("Instance", []() -> AssetBundleManager* { return &AssetBundleManager::Instance(); })
        .StaticProperty("IsInited", []() { return AssetBundleManager::IsInited(); })
        .Field("disposeAssetsOnSceneLoad", &AssetBundleManager::disposeAssetsOnSceneLoad)
        .Field("maxLoadingCount", &AssetBundleManager::maxLoadingCount)
        .Field("debug", &AssetBundleManager::debug)
        .Method("LoadAsset", &AssetBundleManager::LoadAsset)
        .Method("GetAssetBundle", &AssetBundleManager::GetAssetBundle)
        .Method("GetDependBundles", &AssetBundleManager::GetDependBundles)
        .Method("LoadAssetBundleManifest", &AssetBundleManager::LoadAssetBundleManifest)
        .Method("DisposeAsset", &AssetBundleManager::DisposeAsset)
        // DisposeAll() or DisposeAll({ "keep", ... }): bundles whose names contain a text stay.
        .Method("DisposeAll", [](AssetBundleManager& self, std::optional<std::vector<std::string>> excludes) {
            // Leaving the argument out, or passing nil, picks the overload without a list. An
            // empty table still counts as a list and goes to the other overload with no names in
            // it.
            if (excludes) self.DisposeAll(*excludes);
            else self.DisposeAll();
        });
}

}  // namespace LuaFramework::wrap

#pragma once
// The build manifest of one folder of bundles: every bundle of the folder by file name
// ("commonbgm.vanta3d") with the file names of the bundles it depends on directly, relative to the
// same folder. A folder's manifest bundle (named after the folder, without extension: the manifest
// of "mainapp/x.vanta3d" is the bundle "mainapp/mainapp") holds it as the asset
// "AssetBundleManifest".
//
// Stored as JSON: {"bundles": [{"name": "b.vanta3d", "dependencies": ["a.vanta3d"]}]}.
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/bundle/Asset.h"

namespace vanta {

inline constexpr const char* kManifestAssetName = "AssetBundleManifest";

class AssetBundleManifest final : public Object, public BundleAsset {
public:
    struct Entry {
        std::string name;
        std::vector<std::string> dependencies;
    };

    explicit AssetBundleManifest(std::vector<Entry> entries = {});

    std::string name() const override { return kManifestAssetName; }

    // Nothing, with `error` set, when the JSON is not of the form above.
    static std::shared_ptr<AssetBundleManifest> FromJson(const nlohmann::json& json, std::string& error);
    nlohmann::json ToJson() const;

    // In the order the manifest lists them.
    std::vector<std::string> GetAllAssetBundles() const;
    std::vector<std::string> GetDirectDependencies(const std::string& bundleName) const;
    // Every bundle reached through dependencies, nearest first (the direct ones in their order, then
    // theirs), each once; the bundle itself never, even when a cycle leads back to it. A dependency
    // the manifest does not list itself is still named; it just adds nothing further.
    std::vector<std::string> GetAllDependencies(const std::string& bundleName) const;

private:
    void DestroyFromBundle() override { MarkDestroyed(); }

    std::vector<Entry> entries_;
    std::map<std::string, std::size_t> indexByName_;
};

}  // namespace vanta

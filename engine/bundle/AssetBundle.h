#pragma once
// Asset bundles: zip archives with the extension ".vanta3d".
//
// Layout. "bundle.json" describes the bundle:
//   {"name": "mainapp/commonbgm.vanta3d",
//    "assets": [{"name": "music/Loop", "type": "audio", "path": "assets/music/Loop.ogg"}],
//    "dependencies": ["comm.vanta3d"]}          (optional; informative, the folder manifest rules)
// and every asset's file lies in the archive under its "path". Types are the AssetKind names.
//
// Asset names. The packing tool names an asset after its file's path inside the bundle's source
// folder, "/" separated, without its type extension ("music/Loop.ogg" -> "music/Loop",
// "Launch.template.json" -> "Launch"). Lua scripts keep ".lua" and gain ".bytes", because the Lua
// host asks for "Main.lua.bytes"; ".bytes" files keep their name.
//
// Finding an asset by name, first hit wins, each step only among assets of a fitting type:
//   1. the exact name, then the name + ".bytes" (so "Main.lua" finds "Main.lua.bytes");
//   2. the same two, ignoring ASCII case;
//   3. the last path segment of the asset name, ignoring case ("Loop" finds "music/Loop");
//   4. the asset's path inside the archive.
// A requested type fits an asset of the same type; a request for text or bytes also fits text,
// bytes and atlas assets (all are TextAsset); no type fits every asset. BundleAssetKind() tells
// the kind of a loaded asset.
//
// A loaded asset stays the same object while anyone holds it: loading it again returns that one.
// Meshes and materials decode into MeshAsset and MaterialAsset; a material's textures are the
// bundle's texture assets of those names, decoded once while any material holds them.
// Unload(true) destroys every asset loaded from the bundle that still exists (Ref<T> to them then
// reads as destroyed); Unload(false) only lets go of them. Either way the bundle itself then reads
// as destroyed and loads nothing more. Not for use from two threads at once.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/bundle/Asset.h"
#include "engine/bundle/AssetBundleManifest.h"
#include "engine/io/Archive.h"
#include "engine/scene/SceneData.h"

namespace vanta {

inline constexpr const char* kBundleExtension = ".vanta3d";
inline constexpr const char* kBundleDescriptionEntry = "bundle.json";

struct AssetEntry {
    std::string name;
    AssetKind kind = AssetKind::Bytes;
    std::string path;
};

class AssetBundle;

struct AssetBundleOpenResult {
    std::shared_ptr<AssetBundle> bundle;
    std::string error;  // why the bundle did not open; empty when it did
    explicit operator bool() const { return bundle != nullptr; }
};

class AssetBundle final : public Object {
public:
    // A broken bundle (not a zip, no or unreadable "bundle.json", an asset whose file is missing,
    // two assets of one name and type) gives an error text, never a half-open bundle.
    static AssetBundleOpenResult OpenFromFile(const std::filesystem::path& path);
    static AssetBundleOpenResult OpenFromMemory(std::vector<std::uint8_t> bytes);

    struct ConstructionKey {
        explicit ConstructionKey() = default;
    };
    explicit AssetBundle(ConstructionKey) {}
    ~AssetBundle() override;

    std::string name() const override { return name_; }
    const std::vector<std::string>& dependencies() const { return dependencies_; }
    const std::vector<AssetEntry>& entries() const { return entries_; }

    // False once unloaded.
    bool Contains(std::string_view assetName) const;
    std::vector<std::string> GetAllAssetNames() const;
    // Scene assets: their paths inside the archive, and their names (the scene names).
    std::vector<std::string> GetAllScenePaths() const;
    std::vector<std::string> GetAllSceneNames() const;
    bool isStreamedSceneAssetBundle() const;

    // Nothing when no asset fits, the bundle is unloaded, or the asset's content cannot be read
    // (a warning names the reason).
    std::shared_ptr<Object> LoadAsset(std::string_view assetName, std::optional<AssetKind> kind = std::nullopt);
    std::vector<std::shared_ptr<Object>> LoadAllAssets(std::optional<AssetKind> kind = std::nullopt);

    // By the asset class instead of a kind: LoadAsset<TemplateAsset>("Launch").
    template <typename T>
    std::shared_ptr<T> LoadAsset(std::string_view assetName) {
        return std::dynamic_pointer_cast<T>(LoadFitting(assetName, &HeldBy<T>));
    }
    template <typename T>
    std::vector<std::shared_ptr<T>> LoadAllAssets() {
        std::vector<std::shared_ptr<T>> result;
        for (auto& asset : LoadAllFitting(&HeldBy<T>)) {
            if (auto typed = std::dynamic_pointer_cast<T>(asset)) result.push_back(std::move(typed));
        }
        return result;
    }

    // For building templates and scenes of this bundle: resolves an asset setting by name and type
    // name ("texture", "audio", ...; an empty or unknown type fits every asset). The lookup holds
    // the bundle weakly and finds nothing once it is gone.
    AssetLookup Lookup();

    void Unload(bool unloadAllLoadedObjects);

    // The textures this bundle decoded for its materials take the images of the same names from
    // `fresh` (a newer build of the bundle), in place: every material holding one shows the new
    // image. Returns how many did; a name `fresh` has no image of, or whose image does not decode,
    // keeps its texture as it was.
    int ReloadMaterialTexturesFrom(AssetBundle& fresh);

private:
    using KindFilter = bool (*)(AssetKind requested, AssetKind actual);

    // Whether an asset of kind `actual` is carried by class T (the requested kind is unused).
    template <typename T>
    static bool HeldBy(AssetKind, AssetKind actual) {
        switch (actual) {
            case AssetKind::Text:
            case AssetKind::Bytes:
            case AssetKind::Atlas: return std::is_base_of_v<T, TextAsset>;
            case AssetKind::Texture:
            case AssetKind::Audio:
            case AssetKind::Font: return std::is_base_of_v<T, BinaryAsset>;
            case AssetKind::Template: return std::is_base_of_v<T, TemplateAsset>;
            case AssetKind::Scene: return std::is_base_of_v<T, SceneAsset>;
            case AssetKind::Manifest: return std::is_base_of_v<T, AssetBundleManifest>;
            case AssetKind::Mesh: return std::is_base_of_v<T, MeshAsset>;
            case AssetKind::Material: return std::is_base_of_v<T, MaterialAsset>;
            case AssetKind::Clip: return std::is_base_of_v<T, AnimationClip>;
        }
        return false;
    }

    static AssetBundleOpenResult Open(ZipArchive archive, const std::string& origin);
    const AssetEntry* Find(std::string_view assetName, AssetKind requested, KindFilter fits) const;
    std::shared_ptr<Object> LoadFitting(std::string_view assetName, KindFilter fits,
                                       AssetKind requested = AssetKind::Text);
    std::vector<std::shared_ptr<Object>> LoadAllFitting(KindFilter fits, AssetKind requested = AssetKind::Text);
    std::shared_ptr<Object> Load(std::size_t index);
    std::shared_ptr<Object> Decode(const AssetEntry& entry);
    // A texture asset of this bundle decoded for a material; shared by the materials using it.
    std::shared_ptr<Object> MaterialTexture(const std::string& name);

    std::string name_;
    std::vector<std::string> dependencies_;
    std::vector<AssetEntry> entries_;
    ZipArchive archive_;
    bool unloaded_ = false;
    std::map<std::size_t, std::weak_ptr<Object>> loaded_;  // by entry index
    std::map<std::string, std::weak_ptr<Object>> materialTextures_;
    std::weak_ptr<AssetBundle> self_;
};

}  // namespace vanta

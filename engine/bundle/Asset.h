#pragma once
// Assets: what a bundle hands out. Each is a vanta::Object, so a Ref<T> to one reads as destroyed
// once the bundle it came from is unloaded together with its loaded objects, and a BundleAsset,
// which tells its kind.
//
// Kinds and the class that carries each:
//   text, bytes, atlas          -> TextAsset   (Lua scripts, plain texts, raw bytes, XML atlases)
//   texture, audio, font        -> BinaryAsset (encoded PNG/JPEG, WAV/OGG, TTF; decoders read them)
//   template                    -> TemplateAsset (object template JSON)
//   scene                       -> SceneAsset    (scene JSON)
//   mesh                        -> MeshAsset     (a Mesh; engine/render/MeshFile.h)
//   material                    -> MaterialAsset (a Material; engine/render/MaterialFile.h)
//   manifest                    -> AssetBundleManifest (engine/bundle/AssetBundleManifest.h)
//   clip                        -> AnimationClip (engine/anim/AnimationClip.h)
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneData.h"

namespace vanta {

enum class AssetKind { Text, Bytes, Texture, Audio, Font, Template, Scene, Atlas, Manifest, Mesh, Material, Clip };

// The kind's name as bundle.json spells it: "text", "bytes", "texture", "audio", "font",
// "template", "scene", "atlas", "manifest", "mesh", "material", "clip".
std::string_view AssetKindName(AssetKind kind);
std::optional<AssetKind> AssetKindFromName(std::string_view name);

class AssetBundle;

// What every asset a bundle hands out carries beside its object class: its kind, and the hook
// through which unloading the bundle with its objects destroys it.
class BundleAsset {
public:
    explicit BundleAsset(AssetKind kind) : kind_(kind) {}
    virtual ~BundleAsset() = default;
    AssetKind kind() const { return kind_; }

private:
    friend class AssetBundle;
    virtual void DestroyFromBundle() = 0;

    AssetKind kind_;
};

// The kind of an asset (a bundle's, or a TextAsset from elsewhere); nothing for other objects.
std::optional<AssetKind> BundleAssetKind(const Object& asset);

// Text, bytes and atlas assets, and the engine's text asset wherever else one comes from (the
// built-in resource store makes them too).
class TextAsset final : public Object, public BundleAsset {
public:
    TextAsset(std::string name, std::vector<std::uint8_t> bytes) : TextAsset(std::move(name), AssetKind::Text, std::move(bytes)) {}
    TextAsset(std::string name, AssetKind kind, std::vector<std::uint8_t> bytes)
        : BundleAsset(kind), name_(std::move(name)), bytes_(std::move(bytes)) {}

    std::string name() const override { return name_; }
    // The bytes as stored; text() is the same bytes read as UTF-8.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

private:
    void DestroyFromBundle() override { MarkDestroyed(); }
    std::string name_;
    std::vector<std::uint8_t> bytes_;
};

class BinaryAsset final : public Object, public BundleAsset {
public:
    BinaryAsset(std::string name, AssetKind kind, std::vector<std::uint8_t> bytes);

    std::string name() const override { return name_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    void DestroyFromBundle() override { MarkDestroyed(); }
    std::string name_;
    std::vector<std::uint8_t> bytes_;
};

class TemplateAsset final : public Object, public BundleAsset {
public:
    TemplateAsset(std::string name, nlohmann::json json, AssetLookup assets = {});

    std::string name() const override { return name_; }
    const nlohmann::json& json() const { return json_; }
    // Resolves the template's asset settings in the bundle it came from (nothing once it is gone).
    const AssetLookup& assets() const { return assets_; }

private:
    void DestroyFromBundle() override { MarkDestroyed(); }
    std::string name_;
    nlohmann::json json_;
    AssetLookup assets_;
};

class SceneAsset final : public Object, public BundleAsset {
public:
    // `path` is where the scene lies inside its bundle.
    SceneAsset(std::string name, std::string path, nlohmann::json json);

    std::string name() const override { return name_; }
    const nlohmann::json& json() const { return json_; }
    const std::string& path() const { return path_; }

private:
    void DestroyFromBundle() override { MarkDestroyed(); }
    std::string name_;
    std::string path_;
    nlohmann::json json_;
};

// A mesh loaded from a bundle: an ordinary Mesh that unloading the bundle with its objects destroys.
class MeshAsset final : public Mesh, public BundleAsset {
public:
    MeshAsset() : BundleAsset(AssetKind::Mesh) {}

private:
    void DestroyFromBundle() override { MarkDestroyed(); }
};

class MaterialAsset final : public Material, public BundleAsset {
public:
    explicit MaterialAsset(std::string name) : Material("Standard", std::move(name)), BundleAsset(AssetKind::Material) {}

private:
    void DestroyFromBundle() override { MarkDestroyed(); }
};

}  // namespace vanta

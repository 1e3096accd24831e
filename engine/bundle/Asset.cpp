/*
 * Translates asset kinds to and from their bundle.json names through one table, reads the kind
 * back from a plain Object, and constructs the asset classes that carry bytes or JSON. The
 * constructors take their arguments by value and move them into place, so a caller that moves its
 * data in avoids a copy.
 */
#include "engine/bundle/Asset.h"

#include <array>
#include <utility>

namespace vanta {

namespace {

struct KindName {
    AssetKind kind;
    std::string_view name;
};

// Both lookups scan this table, so a new kind needs a row here and a larger size; without a row
// its name comes out as "unknown", which does not convert back.
constexpr std::array<KindName, 12> kKindNames{{
    {AssetKind::Text, "text"},
    {AssetKind::Bytes, "bytes"},
    {AssetKind::Texture, "texture"},
    {AssetKind::Audio, "audio"},
    {AssetKind::Font, "font"},
    {AssetKind::Template, "template"},
    {AssetKind::Scene, "scene"},
    {AssetKind::Atlas, "atlas"},
    {AssetKind::Manifest, "manifest"},
    {AssetKind::Mesh, "mesh"},
    {AssetKind::Material, "material"},
    {AssetKind::Clip, "clip"},
}};

}  // namespace

std::string_view AssetKindName(AssetKind kind) {
    for (const auto& entry : kKindNames) {
        if (entry.kind == kind) return entry.name;
    }
    return "unknown";
}

std::optional<AssetKind> AssetKindFromName(std::string_view name) {
    for (const auto& entry : kKindNames) {
        if (entry.name == name) return entry.kind;
    }
    return std::nullopt;
}

std::optional<AssetKind> BundleAssetKind(const Object& asset) {
    // Object and BundleAsset are unrelated bases, so this casts across the complete object and
    // gives null when it is no bundle asset.
    auto* bundled = dynamic_cast<const BundleAsset*>(&asset);
    return bundled ? std::optional<AssetKind>(bundled->kind()) : std::nullopt;
}

BinaryAsset::BinaryAsset(std::string name, AssetKind kind, std::vector<std::uint8_t> bytes)
    : BundleAsset(kind), name_(std::move(name)), bytes_(std::move(bytes)) {}

TemplateAsset::TemplateAsset(std::string name, nlohmann::json json, AssetLookup assets)
    : BundleAsset(AssetKind::Template), name_(std::move(name)), json_(std::move(json)), assets_(std::move(assets)) {}

SceneAsset::SceneAsset(std::string name, std::string path, nlohmann::json json)
    : BundleAsset(AssetKind::Scene), name_(std::move(name)), path_(std::move(path)), json_(std::move(json)) {}

}  // namespace vanta

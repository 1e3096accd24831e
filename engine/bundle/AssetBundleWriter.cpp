/*
 * Collects assets and packs them into one bundle archive. Each asset passes through Claim, which
 * reserves its name and path, before its content is queued in zip_. Both write calls go through
 * WithDescription, which builds the JSON listing from assets_ and adds it to a copy of zip_.
 */
#include "engine/bundle/AssetBundleWriter.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/bundle/AssetBundle.h"

namespace vanta {

namespace {

// Lowers only A to Z, whatever the locale; bytes of non-ASCII characters stay as they are.
std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// Images, audio and fonts are compressed already; deflating them again only costs load time.
ZipMethod MethodFor(AssetKind kind) {
    switch (kind) {
        case AssetKind::Texture:
        case AssetKind::Audio: return ZipMethod::Store;
        default: return ZipMethod::Deflate;
    }
}

}  // namespace

AssetBundleWriter::AssetBundleWriter(std::string bundleName) : name_(std::move(bundleName)) {}

// Fills in an empty path for the caller, then records the asset. Every check comes before assets_
// and paths_ change, so a refused asset leaves no trace and its name can be tried again.
ArchiveResult AssetBundleWriter::Claim(const std::string& name, AssetKind kind, std::string& path) {
    if (name.empty()) return ArchiveResult::Failure("an asset needs a name");
    if (path.empty()) path = "assets/" + name;
    // Paths compare with case and regardless of kind: a text and an audio asset both named "Loop"
    // with no path given both become "assets/Loop", and the second is refused.
    if (path == kBundleDescriptionEntry || paths_.count(path)) {
        return ArchiveResult::Failure("asset \"" + name + "\": the path \"" + path + "\" is taken");
    }
    // The key is the lowered name with the kind, so "Loop" and "loop" clash as two audio assets
    // but not as audio and text.
    if (!names_.emplace(Lowered(name), kind).second) {
        return ArchiveResult::Failure("duplicate asset name \"" + name + "\" (type " + std::string(AssetKindName(kind)) + ")");
    }
    paths_.insert(path);
    assets_.emplace_back(name, kind, path);
    return ArchiveResult::Success();
}

ArchiveResult AssetBundleWriter::AddBytes(std::string name, AssetKind kind, std::vector<std::uint8_t> bytes, std::string path) {
    // Claim must run first: it settles the path used below, and a refusal must leave the archive
    // untouched.
    if (auto claimed = Claim(name, kind, path); !claimed) return claimed;
    zip_.AddBytes(path, std::move(bytes), MethodFor(kind));
    return ArchiveResult::Success();
}

ArchiveResult AssetBundleWriter::AddText(std::string name, AssetKind kind, std::string_view text, std::string path) {
    return AddBytes(std::move(name), kind, std::vector<std::uint8_t>(text.begin(), text.end()), std::move(path));
}

ArchiveResult AssetBundleWriter::AddFile(std::string name, AssetKind kind, std::filesystem::path source, std::string path) {
    if (auto claimed = Claim(name, kind, path); !claimed) return claimed;
    zip_.AddFile(path, std::move(source), MethodFor(kind));
    return ArchiveResult::Success();
}

ArchiveResult AssetBundleWriter::AddManifest(const AssetBundleManifest& manifest) {
    // The name and path are fixed, so a second manifest in the same bundle is refused.
    return AddText(kManifestAssetName, AssetKind::Manifest, manifest.ToJson().dump(2), "AssetBundleManifest.json");
}

ArchiveResult AssetBundleWriter::WriteTo(const std::filesystem::path& path) const { return WithDescription().WriteTo(path); }

ArchiveResult AssetBundleWriter::WriteToMemory(std::vector<std::uint8_t>& out) const {
    return WithDescription().WriteToMemory(out);
}

ZipWriter AssetBundleWriter::WithDescription() const {
    nlohmann::json assets = nlohmann::json::array();
    for (const auto& [name, kind, assetPath] : assets_) {
        assets.push_back({{"name", name}, {"type", AssetKindName(kind)}, {"path", assetPath}});
    }
    nlohmann::json description = {{"name", name_}, {"assets", std::move(assets)}};
    if (!dependencies_.empty()) description["dependencies"] = dependencies_;

    // Working on a copy keeps the description out of zip_, so the writer can be written again, or
    // given more assets first, without a second description entry.
    ZipWriter zip = zip_;
    zip.AddText(kBundleDescriptionEntry, description.dump(2));
    return zip;
}

}  // namespace vanta

#pragma once
// Builds a bundle file in the layout AssetBundle reads (see AssetBundle.h). The packing tool uses
// it; so do tests that need a bundle of a given shape.
#include <cstdint>
#include <filesystem>
#include <set>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "engine/bundle/Asset.h"
#include "engine/bundle/AssetBundleManifest.h"
#include "engine/io/Archive.h"
#include "engine/io/ZipWriter.h"

namespace vanta {

class AssetBundleWriter {
public:
    explicit AssetBundleWriter(std::string bundleName);

    void SetDependencies(std::vector<std::string> dependencies) { dependencies_ = std::move(dependencies); }

    // `path` is where the asset lies inside the archive; empty means "assets/" + name. A second asset
    // of the same name (ignoring case) and type, or a second use of a path, is refused.
    ArchiveResult AddBytes(std::string name, AssetKind kind, std::vector<std::uint8_t> bytes, std::string path = {});
    ArchiveResult AddText(std::string name, AssetKind kind, std::string_view text, std::string path = {});
    // The file is read when the bundle is written.
    ArchiveResult AddFile(std::string name, AssetKind kind, std::filesystem::path source, std::string path = {});
    ArchiveResult AddManifest(const AssetBundleManifest& manifest);

    std::size_t assetCount() const { return assets_.size(); }

    // The file appears complete or not at all; its folder must exist.
    ArchiveResult WriteTo(const std::filesystem::path& path) const;
    // The same bundle into memory, for AssetBundle::OpenFromMemory.
    ArchiveResult WriteToMemory(std::vector<std::uint8_t>& out) const;

private:
    ZipWriter WithDescription() const;
    ArchiveResult Claim(const std::string& name, AssetKind kind, std::string& path);

    std::string name_;
    std::vector<std::string> dependencies_;
    std::vector<std::tuple<std::string, AssetKind, std::string>> assets_;  // name, kind, path
    std::set<std::pair<std::string, AssetKind>> names_;
    std::set<std::string> paths_;
    ZipWriter zip_;
};

}  // namespace vanta

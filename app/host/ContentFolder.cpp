/*
 * Makes a folder of loose sources answer as if its bundles were installed. Open reads bundles.json
 * once into a list of bundles with their sources and dependencies; after that OpenBundle and
 * FileFor map installed names to the folder, while Classify maps a path in the folder back to an
 * installed name. Both directions must build names the same way, from the last segment of the
 * bundle folder or "StreamingAssets" when there is none. Bundles are planned and opened in memory
 * on each request, and no result is cached.
 */
#include "app/host/ContentFolder.h"

#include <nlohmann/json.hpp>

#include "app/pack/Files.h"
#include "app/pack/Pack.h"
#include "engine/bundle/AssetBundleManifest.h"
#include "engine/bundle/AssetBundleWriter.h"

namespace vanta::host {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Lets bundles.json give names with or without the extension; bundles and their dependencies end
// up in one form, so they can be matched.
std::string WithExtension(std::string name) {
    return pack::EndsWith(name, kBundleExtension) ? name : name + kBundleExtension;
}

// "a/b" gives "b" and a path without a slash comes back whole. A trailing slash would give an
// empty name, which is why Open strips them.
std::string LastSegment(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A value of another type counts as absent, so a number where text belongs gives the fallback
// instead of an exception.
std::string TextOr(const json& object, const char* key, std::string fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The folder's path of `file`, "/" separated, when it lies inside `folder`.
std::optional<std::string> Inside(const fs::path& folder, const fs::path& file) {
    // Purely lexical: the disk is not asked, so this also works for a file that has just been
    // deleted, and symbolic links are not resolved.
    const auto relative = file.lexically_normal().lexically_relative(folder.lexically_normal());
    if (relative.empty() || relative.is_absolute()) return std::nullopt;
    const std::string text = relative.generic_string();
    if (text == "." || text.starts_with("../") || text == "..") return std::nullopt;
    return text;
}

// The bundle the writer plans, opened from memory: nothing is written anywhere.
AssetBundleOpenResult OpenPlanned(const AssetBundleWriter& writer) {
    std::vector<std::uint8_t> bytes;
    if (auto written = writer.WriteToMemory(bytes); !written) return {nullptr, written.error};
    return AssetBundle::OpenFromMemory(std::move(bytes));
}

}  // namespace

std::shared_ptr<ContentFolder> ContentFolder::Open(const fs::path& folder, std::string& error) {
    const fs::path declarationFile = folder / "bundles.json";
    auto text = pack::ReadWhole(declarationFile);
    if (!text) {
        error = "cannot read " + declarationFile.string() + " (a content folder holds bundles.json)";
        return nullptr;
    }
    // With exceptions turned off, a syntax error comes back as a discarded value, tested on the
    // next line.
    json declaration = json::parse(*text, nullptr, false);
    if (declaration.is_discarded() || !declaration.is_object()) {
        error = declarationFile.string() + " is not a JSON object (vanta-pack check says where)";
        return nullptr;
    }
    auto content = std::make_shared<ContentFolder>();
    content->folder_ = folder;
    // Trailing slashes go, so "mainapp/" and "mainapp" give the same prefix and the same last
    // segment.
    content->bundleFolder_ = TextOr(declaration, "folder", "");
    while (!content->bundleFolder_.empty() && content->bundleFolder_.back() == '/') content->bundleFolder_.pop_back();
    if (auto lua = declaration.find("lua"); lua != declaration.end() && lua->is_object()) {
        content->luaSource_ = TextOr(*lua, "source", "lua");
    }
    // An empty bundle folder is allowed and means that bundle names carry no prefix; any other
    // folder must stay inside the package.
    if (!pack::IsContainedRelativePath(content->luaSource_) ||
        (!content->bundleFolder_.empty() && !pack::IsContainedRelativePath(content->bundleFolder_))) {
        error = declarationFile.string() + ": the folders it names must lie inside the content folder";
        return nullptr;
    }
    // A missing "bundles" key counts as an empty list, so a folder with only scripts and raw files
    // still opens.
    const json bundles = declaration.value("bundles", json::array());
    if (!bundles.is_array()) {
        error = declarationFile.string() + ": \"bundles\" is not an array";
        return nullptr;
    }
    for (const auto& item : bundles) {
        if (!item.is_object() || TextOr(item, "name", "").empty()) continue;  // check names it
        Bundle bundle;
        bundle.file = WithExtension(TextOr(item, "name", ""));
        // Without a "source", the folder is the file name less its extension: "commonbgm.vanta3d"
        // is built from "commonbgm".
        bundle.source = TextOr(item, "source", bundle.file.substr(0, bundle.file.size() - std::string_view(kBundleExtension).size()));
        if (!pack::IsContainedRelativePath(bundle.source)) {
            error = declarationFile.string() + ": the source of \"" + bundle.file + "\" must be a folder inside the content folder";
            return nullptr;
        }
        for (const auto& dependency : item.value("dependencies", json::array())) {
            if (dependency.is_string()) bundle.dependencies.push_back(WithExtension(dependency.get<std::string>()));
        }
        content->bundles_.push_back(std::move(bundle));
    }
    return content;
}

// An empty optional means the name is not one of this folder's; a result with a null bundle means
// it is, but building it failed. With bundle folder "mainapp", "mainapp/commonbgm.vanta3d" is
// looked up as "commonbgm.vanta3d", and "mainapp/mainapp" is the manifest.
std::optional<AssetBundleOpenResult> ContentFolder::OpenBundle(const std::string& bundleName) {
    const std::string prefix = bundleFolder_.empty() ? "" : bundleFolder_ + "/";
    if (!prefix.empty() && !bundleName.starts_with(prefix)) return std::nullopt;
    const std::string file = bundleName.substr(prefix.size());
    const std::string manifest = bundleFolder_.empty() ? "StreamingAssets" : LastSegment(bundleFolder_);
    if (file == manifest) return OpenManifest();
    for (const auto& bundle : bundles_) {
        // The file name matches in either case, whereas the folder prefix and the manifest name
        // above must match exactly.
        if (pack::Lowered(bundle.file) == pack::Lowered(file)) return Build(bundleName, bundle);
    }
    return std::nullopt;
}

// Made from the declarations alone: no source folder is read, so the manifest lists just the
// dependencies that bundles.json states.
std::optional<AssetBundleOpenResult> ContentFolder::OpenManifest() {
    std::vector<AssetBundleManifest::Entry> entries;
    for (const auto& bundle : bundles_) entries.push_back({bundle.file, bundle.dependencies});
    const std::string prefix = bundleFolder_.empty() ? "" : bundleFolder_ + "/";
    AssetBundleWriter writer(prefix + (bundleFolder_.empty() ? "StreamingAssets" : LastSegment(bundleFolder_)));
    if (auto added = writer.AddManifest(AssetBundleManifest(entries)); !added) return AssetBundleOpenResult{nullptr, added.error};
    return OpenPlanned(writer);
}

// Plans from the source folder as it is now, which is how a saved file reaches the next load.
AssetBundleOpenResult ContentFolder::Build(const std::string& bundleName, const Bundle& bundle) {
    std::string error;
    auto writer = pack::PlanSourceBundle(folder_ / bundle.source, bundleName, bundle.dependencies, error);
    if (!writer) return {nullptr, "cannot build it from " + (folder_ / bundle.source).string() + ": " + error};
    return OpenPlanned(*writer);
}

// "mainappraw/ui/a.png" becomes raw/ui/a.png in the content folder. The file's existence is not
// tested here.
std::optional<fs::path> ContentFolder::FileFor(const std::string& relativePath) const {
    const std::string rawPrefix = (bundleFolder_.empty() ? std::string("StreamingAssets") : LastSegment(bundleFolder_)) + "raw/";
    if (!relativePath.starts_with(rawPrefix)) return std::nullopt;
    const std::string rest = relativePath.substr(rawPrefix.size());
    if (!pack::IsContainedRelativePath(rest)) return std::nullopt;
    return folder_ / "raw" / rest;
}

// Scripts are tried first, then raw files, then bundle sources in declared order, and the first
// match decides. A file in the script folder that is not .lua is Other at once, without a look at
// the bundles.
ContentFolder::Change ContentFolder::Classify(const fs::path& file) const {
    if (auto script = Inside(folder_ / luaSource_, file)) {
        if (pack::EndsWith(pack::Lowered(*script), ".lua")) return {Change::Kind::Script, *script};
        return {};
    }
    if (auto raw = Inside(folder_ / "raw", file)) {
        const std::string prefix = (bundleFolder_.empty() ? std::string("StreamingAssets") : LastSegment(bundleFolder_)) + "raw/";
        return {Change::Kind::RawFile, prefix + *raw};
    }
    for (const auto& bundle : bundles_) {
        if (Inside(folder_ / bundle.source, file)) {
            return {Change::Kind::BundleFile, (bundleFolder_.empty() ? "" : bundleFolder_ + "/") + bundle.file};
        }
    }
    return {};
}

}  // namespace vanta::host

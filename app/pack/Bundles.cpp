/*
 * Packs folders of source files into asset bundles. PackBundle handles one folder, while
 * PackBundles follows the content folder's bundles.json and adds Lua bundles, a manifest, raw
 * files and the build configuration. Both first plan in memory: files are collected, classified
 * and checked, and each bundle's contents gathered in an AssetBundleWriter. Only when every plan
 * has succeeded does WritePlanned touch the disk, so a mistake in the sources leaves earlier
 * output as it was. PackBundles then copies the loose files and finally removes stale ones, an
 * order that matters because the clean-up keeps just what this run wrote.
 */
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "app/pack/Check.h"
#include "app/pack/Files.h"
#include "app/pack/GltfImport.h"
#include "app/pack/GltfClips.h"
#include "app/pack/Pack.h"
#include "engine/anim/AnimationClip.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetBundleManifest.h"
#include "engine/bundle/AssetBundleWriter.h"
#include "engine/render/MaterialFile.h"
#include "engine/render/MeshFile.h"

namespace vanta::pack {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Lets a declaration name a bundle with or without the extension; both forms give the same name.
std::string WithExtension(std::string name) {
    return EndsWith(name, kBundleExtension) ? name : name + kBundleExtension;
}

// "ui/icons/star" gives "star"; a path without a slash comes back whole, and one that ends in a
// slash gives an empty text.
std::string LastSegment(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Ties a file extension to the kind of asset it becomes. ClassifySourceFile tries the rules in
// order against the lowered path and takes the first match, so extensions here must be in lower
// case.
struct Rule {
    std::string_view extension;
    AssetKind kind;
};

// Longer extensions first, so "x.template.json" is a template before it is JSON text.
constexpr Rule kRules[] = {
    {".template.json", AssetKind::Template}, {".scene.json", AssetKind::Scene}, {".material.json", AssetKind::Material},
    {".anim.json", AssetKind::Clip},         {".gltf", AssetKind::Mesh},        {".glb", AssetKind::Mesh},
    {".lua", AssetKind::Text},
    {".bytes", AssetKind::Bytes},            {".txt", AssetKind::Text},         {".json", AssetKind::Text},
    {".xml", AssetKind::Atlas},              {".png", AssetKind::Texture},      {".jpg", AssetKind::Texture},
    {".jpeg", AssetKind::Texture},           {".wav", AssetKind::Audio},        {".ogg", AssetKind::Audio},
    {".ttf", AssetKind::Font},               {".otf", AssetKind::Font},
};

// One bundle, checked whole before anything is written.
struct PlannedBundle {
    fs::path outFile;
    AssetBundleWriter writer;
};

// "%41" -> "A": glTF URIs are URI-encoded.
std::string DecodeUri(const std::string& uri) {
    // A percent sign without two hex digits after it is kept as it stands, so "50%" passes through
    // unchanged.
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16)));
            // Skips the two digits; the loop's own step moves past the last of them.
            i += 2;
        } else {
            out.push_back(uri[i]);
        }
    }
    return out;
}

// The buffer files (".bin") that glTF files of the folder read: they are part of the mesh, not
// assets of their own.
std::set<std::string> GltfBufferFiles(const std::vector<SourceFile>& files) {
    std::set<std::string> buffers;
    for (const auto& source : files) {
        if (!EndsWith(Lowered(source.relativePath), ".gltf")) continue;
        auto text = ReadWhole(source.file);
        if (!text) continue;
        // Parsed without exceptions. A file that is broken or lists no buffers is passed over
        // here, since it still goes through the mesh import as an asset of its own.
        json gltf = json::parse(*text, nullptr, false);
        if (gltf.is_discarded() || !gltf.is_object() || !gltf.contains("buffers") || !gltf["buffers"].is_array()) continue;
        const auto slash = source.relativePath.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : source.relativePath.substr(0, slash + 1);
        for (const auto& buffer : gltf["buffers"]) {
            if (!buffer.is_object() || !buffer.contains("uri") || !buffer["uri"].is_string()) continue;
            const std::string uri = buffer["uri"].get<std::string>();
            // A "data:" URI carries the bytes inside the glTF file and names no other file.
            if (uri.rfind("data:", 0) == 0) continue;
            // Normalised so that it compares equal to a collected relative path:
            // "models/tree.gltf" with the URI "../shared/a%20b.bin" gives "shared/a b.bin".
            buffers.insert(fs::path(folder + DecodeUri(uri)).lexically_normal().generic_string());
        }
    }
    return buffers;
}

// Meshes are converted to the engine's mesh file when packed, so devices need no importer. A file
// with one mesh gives an asset named after the file; several give "<file>/<mesh name>".
bool AddMeshes(AssetBundleWriter& writer, const SourceAsset& asset, const fs::path& sourceDir, const std::string& bundleName,
               std::string& error) {
    // A file without meshes adds nothing and still succeeds; PlanBundle decides whether that is
    // acceptable once the clips have been tried too.
    auto meshes = ImportGltf(asset.file, sourceDir, error);
    if (!meshes) return false;
    for (const auto& mesh : *meshes) {
        const std::string name = meshes->size() == 1 ? asset.name : asset.name + "/" + mesh->name();
        if (auto added = writer.AddBytes(name, AssetKind::Mesh, EncodeMesh(*mesh), "assets/" + name + ".vmesh"); !added) {
            error = "bundle \"" + bundleName + "\": " + added.error + ", from \"" + asset.file.string() + "\"";
            return false;
        }
    }
    return true;
}

// A model file also carries its animations, as clips named "<file>/<animation name>".
bool AddClips(AssetBundleWriter& writer, const SourceAsset& asset, const std::string& bundleName, std::string& error) {
    auto clips = ReadGltfClips(asset.file, error);
    if (!clips) return false;
    for (const auto& clip : *clips) {
        // The animation name is appended even when there is just one, unlike for meshes, so a lone
        // mesh "hero" and its clip "hero/run" get different names.
        const std::string name = asset.name + "/" + clip.name;
        if (auto added = writer.AddText(name, AssetKind::Clip, clip.clip.dump(), "assets/" + name + ".anim.json"); !added) {
            error = "bundle \"" + bundleName + "\": " + added.error + ", from \"" + asset.file.string() + "\"";
            return false;
        }
    }
    return true;
}

// A material must read, and the textures it names must be images of the same bundle.
bool CheckMaterial(const SourceAsset& asset, const std::set<std::string>& textureNames, std::string& error) {
    // An unreadable file leaves a null JSON value here; the test of text below comes first, so
    // ReadMaterial is not called for it.
    auto text = ReadWhole(asset.file);
    json parsed = text ? json::parse(*text, nullptr, false) : json();
    Material probe;
    std::vector<std::string> named;  // no lookup: every texture comes back as missing, by name
    if (!text || !ReadMaterial(parsed, probe, {}, error, &named)) {
        error = "\"" + asset.file.string() + "\" is not a material: " + (text ? error : "cannot be read");
        return false;
    }
    for (const auto& texture : named) {
        // Compared in lower case, and the set also holds last segments: the image "textures/Wood"
        // can be named as "textures/wood" or just "wood".
        if (!textureNames.count(Lowered(texture))) {
            error = "\"" + asset.file.string() + "\" names the texture \"" + texture + "\", which is no image of its bundle";
            return false;
        }
    }
    return true;
}

// Works in two passes: the first classifies every file and gathers the texture names, the second
// checks and adds the assets. They cannot be merged, because a material may come before the
// textures it names. Nothing is written; the first problem ends the plan with its reason in error.
std::optional<AssetBundleWriter> PlanBundle(const fs::path& sourceDir, const std::string& bundleName,
                                            std::vector<std::string> dependencies, const fs::path& skip,
                                            std::string& error) {
    auto files = CollectFiles(sourceDir, {}, skip, true, error);
    if (!files) return std::nullopt;
    const auto buffers = GltfBufferFiles(*files);
    std::vector<SourceAsset> assets;
    std::set<std::string> textureNames;  // full names and last segments, lowered, as lookups find them
    for (const auto& source : *files) {
        // Has to come before classification: no rule covers ".bin", so a buffer file would
        // otherwise fail the whole bundle.
        if (buffers.count(source.relativePath)) continue;
        auto asset = ClassifySourceFile(source.file, source.relativePath, error);
        if (!asset) return std::nullopt;
        if (asset->kind == AssetKind::Texture) {
            textureNames.insert(Lowered(asset->name));
            textureNames.insert(Lowered(LastSegment(asset->name)));
        }
        assets.push_back(std::move(*asset));
    }
    AssetBundleWriter writer(bundleName);
    writer.SetDependencies(std::move(dependencies));
    for (const auto& asset : assets) {
        if (asset.kind == AssetKind::Mesh) {
            // A model file may hold meshes, animations or both; one with neither is a mistake.
            const std::size_t before = writer.assetCount();
            if (!AddMeshes(writer, asset, sourceDir, bundleName, error)) return std::nullopt;
            if (!AddClips(writer, asset, bundleName, error)) return std::nullopt;
            // The writer's asset count is compared because neither helper reports how much it
            // added.
            if (writer.assetCount() == before) {
                error = "\"" + asset.file.string() + "\": it holds no mesh and no animation";
                return std::nullopt;
            }
            continue;
        }
        if (asset.kind == AssetKind::Material && !CheckMaterial(asset, textureNames, error)) return std::nullopt;
        // Other kinds go in as source files, under the kind that classification settled on.
        if (auto added = writer.AddFile(asset.name, asset.kind, asset.file, asset.path); !added) {
            error = "bundle \"" + bundleName + "\": " + added.error + ", from \"" + asset.file.string() + "\"";
            return std::nullopt;
        }
    }
    return writer;
}

// Writes the planned bundles in order and returns the paths written. Output paths are compared
// first, before the first write, and in lower case, so "UI" and "ui" clash even where the file
// system would tell them apart.
PackResult WritePlanned(std::vector<PlannedBundle>& planned) {
    std::set<std::string> outputs;
    for (const auto& bundle : planned) {
        if (!outputs.insert(Lowered(bundle.outFile.lexically_normal().generic_string())).second) {
            return PackResult::Failure("two bundles would be written to \"" + bundle.outFile.string() + "\"");
        }
    }
    std::vector<fs::path> written;
    for (auto& bundle : planned) {
        std::error_code code;
        fs::create_directories(bundle.outFile.parent_path(), code);
        if (code) return PackResult::Failure("cannot create \"" + bundle.outFile.parent_path().string() + "\": " + code.message());
        if (auto result = bundle.writer.WriteTo(bundle.outFile); !result) return PackResult::Failure(result.error);
        written.push_back(bundle.outFile);
    }
    return PackResult::Success(std::move(written));
}

// Returns null for a missing key and also for a value that is not a text, so callers treat both
// alike. The pointer leads into the given object and must not outlive it.
const json* FindText(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? &*it : nullptr;
}

// Lua scripts: one bundle per folder, named as the Lua host looks them up.
bool PlanLuaBundles(const fs::path& contentDir, const json& lua, const fs::path& outDir,
                    std::vector<PlannedBundle>& planned, std::string& error) {
    if (!lua.is_object() || !FindText(lua, "source")) {
        error = "\"lua\" needs a \"source\" folder";
        return false;
    }
    const std::string source = FindText(lua, "source")->get<std::string>();
    // Without a "folder" text the bundles go to "lua" under the output folder.
    const std::string folder = FindText(lua, "folder") ? FindText(lua, "folder")->get<std::string>() : "lua";
    if (!IsContainedRelativePath(source) || !IsContainedRelativePath(folder)) {
        error = "the \"lua\" source and folder must be paths inside the content and output folders";
        return false;
    }
    auto files = CollectFiles(contentDir / source, {}, {}, true, error);
    if (!files) return false;

    // Bundles are created when the first file of a folder turns up, and later files of that folder
    // join them.
    std::map<std::string, std::string> folderOfBundle;  // bundle file -> source folder, to catch clashes
    std::map<std::string, std::size_t> plannedIndex;
    for (const auto& file : *files) {
        const auto slash = file.relativePath.rfind('/');
        const std::string scriptFolder = slash == std::string::npos ? "" : file.relativePath.substr(0, slash);
        const std::string fileName = LastSegment(file.relativePath);
        const std::string lowered = Lowered(fileName);
        std::string assetName;
        // Either spelling ends in ".bytes": "main.lua" becomes "main.lua.bytes", and a file
        // already called that keeps its name.
        if (EndsWith(lowered, ".lua")) {
            assetName = fileName + ".bytes";
        } else if (EndsWith(lowered, ".bytes")) {
            assetName = fileName;
        } else {
            error = "\"" + file.file.string() + "\" is not a Lua script (.lua or .bytes)";
            return false;
        }
        // Scripts at the top go into the bundle "lua"; those in "UI/Panels" go into
        // "lua_ui_panels", each with the bundle extension added.
        std::string bundleFile = "lua";
        if (!scriptFolder.empty()) {
            std::string flattened = Lowered(scriptFolder);
            std::replace(flattened.begin(), flattened.end(), '/', '_');
            bundleFile += "_" + flattened;
        }
        bundleFile += kBundleExtension;
        auto [known, fresh] = folderOfBundle.emplace(bundleFile, scriptFolder);
        // Flattening can make two folders equal: "a/b" and "a_b" both give "lua_a_b". Their
        // scripts would mix in one bundle, so this is an error.
        if (!fresh && known->second != scriptFolder) {
            error = "the Lua folders \"" + known->second + "\" and \"" + scriptFolder + "\" both map to the bundle \"" +
                    bundleFile + "\"";
            return false;
        }
        if (fresh) {
            // An index is kept rather than a pointer, since planned may move its elements as it
            // grows. It starts from the current size because the caller's list can already hold
            // other bundles.
            plannedIndex[bundleFile] = planned.size();
            planned.push_back({outDir / folder / bundleFile, AssetBundleWriter(folder + "/" + bundleFile)});
        }
        auto& writer = planned[plannedIndex[bundleFile]].writer;
        if (auto added = writer.AddFile(assetName, AssetKind::Text, file.file, "assets/" + file.relativePath); !added) {
            error = "bundle \"" + bundleFile + "\": " + added.error + ", from \"" + file.file.string() + "\"";
            return false;
        }
    }
    return true;
}

}  // namespace

// Finds the kind and asset name of one file and checks the content as far as its kind allows, so
// that mistakes show up while packing and not when the bundle is loaded.
std::optional<SourceAsset> ClassifySourceFile(const fs::path& file, const std::string& relativePath, std::string& error) {
    const std::string lowered = Lowered(relativePath);
    const Rule* rule = nullptr;
    for (const auto& candidate : kRules) {
        if (EndsWith(lowered, candidate.extension)) {
            rule = &candidate;
            break;
        }
    }
    if (!rule) {
        error = "\"" + file.string() + "\" has a file type bundles do not carry";
        return std::nullopt;
    }
    // Matching used the lowered path, but the name is cut from the original and keeps its case:
    // "ui/Star.PNG" becomes "ui/Star".
    SourceAsset asset{relativePath.substr(0, relativePath.size() - rule->extension.size()), rule->kind, file,
                      "assets/" + relativePath};
    // Text from Lua files keeps its full name with ".bytes" added, as in PlanLuaBundles, though
    // here the folder stays part of it: "ui/main.lua" gives "ui/main.lua.bytes".
    if (rule->extension == ".lua") asset.name = relativePath + ".bytes";
    if (rule->extension == ".bytes") asset.name = relativePath;
    if (rule->kind == AssetKind::Scene) asset.name = LastSegment(asset.name);  // scenes are found by scene name
    // Catches files that are all extension: "textures/.png" leaves "textures/", and ".png" leaves
    // nothing.
    if (asset.name.empty() || EndsWith(asset.name, "/")) {
        error = "\"" + file.string() + "\" has no name before its extension";
        return std::nullopt;
    }

    const bool needsContent = rule->kind == AssetKind::Template || rule->kind == AssetKind::Scene ||
                              rule->kind == AssetKind::Atlas || rule->kind == AssetKind::Material ||
                              rule->kind == AssetKind::Clip;
    // For these kinds it is enough that the file opens. Plain ".json" is among them: it travels as
    // text and is not parsed.
    if (!needsContent) {
        std::ifstream probe(file, std::ios::binary);
        if (!probe) {
            error = "cannot read \"" + file.string() + "\"";
            return std::nullopt;
        }
        return asset;
    }
    auto content = ReadWhole(file);
    if (!content) {
        error = "cannot read \"" + file.string() + "\"";
        return std::nullopt;
    }
    if (rule->kind == AssetKind::Atlas) {
        pugi::xml_document document;
        if (!document.load_buffer(content->data(), content->size())) {
            error = "\"" + file.string() + "\" is not well-formed XML";
            return std::nullopt;
        }
        // The extension alone cannot tell an atlas from other XML, so the root element decides;
        // any other root makes the file plain text.
        if (std::string_view(document.document_element().name()) != "TextureAtlas") asset.kind = AssetKind::Text;
        return asset;
    }
    json parsed;
    if (auto parseError = ParseJsonReportingPlace(*content, file.string(), parsed); !parseError.empty()) {
        error = parseError;
        return std::nullopt;
    }
    if (!parsed.is_object()) {
        error = file.string() + ": the top level must be a JSON object";
        return std::nullopt;
    }
    if (rule->kind == AssetKind::Clip) {
        try {
            // The clip is built only to see whether it is valid; the result is dropped and the
            // source file itself is packed.
            AnimationClip::FromJson(parsed, LastSegment(asset.name));
        } catch (const std::invalid_argument& why) {
            error = "\"" + file.string() + "\" is not an animation clip: " + why.what();
            return std::nullopt;
        }
    }
    return asset;
}

// Gives callers the checked plan without writing it. The empty path means no file is skipped.
std::optional<AssetBundleWriter> PlanSourceBundle(const fs::path& sourceDir, const std::string& bundleName,
                                                  std::vector<std::string> dependencies, std::string& error) {
    return PlanBundle(sourceDir, bundleName, std::move(dependencies), {}, error);
}

PackResult PackBundle(const fs::path& sourceDir, const fs::path& outFile, std::string bundleName,
                      std::vector<std::string> dependencies) {
    // An empty name falls back to the output file's name, extension included.
    if (bundleName.empty()) bundleName = outFile.filename().string();
    std::string error;
    // The output file is passed as the one to skip, so a bundle from an earlier run inside the
    // source folder is not packed into itself.
    auto writer = PlanBundle(sourceDir, bundleName, std::move(dependencies), outFile, error);
    if (!writer) return PackResult::Failure(error);
    std::vector<PlannedBundle> planned;
    planned.push_back({outFile, std::move(*writer)});
    return WritePlanned(planned);
}

// Reads the whole declaration and plans each bundle before the first write. Apart from the
// manifest, which covers the declared bundles, the Lua bundles are planned and written just like
// the others.
PackResult PackBundles(const fs::path& contentDir, const fs::path& outDir) {
    const fs::path declarationFile = contentDir / "bundles.json";
    auto text = ReadWhole(declarationFile);
    if (!text) return PackResult::Failure("cannot read \"" + declarationFile.string() + "\"");
    json declaration;
    if (auto error = ParseJsonReportingPlace(*text, declarationFile.string(), declaration); !error.empty()) {
        return PackResult::Failure(error);
    }
    if (!declaration.is_object()) return PackResult::Failure(declarationFile.string() + ": the top level must be an object");
    auto fail = [&](const std::string& why) { return PackResult::Failure(declarationFile.string() + ": " + why); };

    // Trailing slashes are dropped next, so "web/" and "web" mean the same folder and the prefix
    // below gets exactly one slash.
    std::string folder = FindText(declaration, "folder") ? FindText(declaration, "folder")->get<std::string>() : "";
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    if (!folder.empty() && !IsContainedRelativePath(folder)) return fail("\"folder\" must be a relative path without \"..\"");
    const std::string prefix = folder.empty() ? "" : folder + "/";

    std::vector<PlannedBundle> planned;
    std::vector<AssetBundleManifest::Entry> manifestEntries;
    std::set<std::string> names;
    const json bundles = declaration.value("bundles", json::array());
    if (!bundles.is_array()) return fail("\"bundles\" is not an array");
    for (const auto& item : bundles) {
        if (!item.is_object() || !FindText(item, "name")) return fail("every bundle needs a \"name\"");
        const std::string name = WithExtension(FindText(item, "name")->get<std::string>());
        // An empty declared name has become the bare extension by now, which the first test
        // catches.
        if (name == kBundleExtension || name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
            return fail("the bundle name \"" + name + "\" must be a plain file name (the folder \"" + folder +
                        "\" is added when packed)");
        }
        // Lowered, so names that differ only in case count as the same bundle.
        if (!names.insert(Lowered(name)).second) return fail("the bundle \"" + name + "\" is declared twice");
        // The source folder defaults to the bundle name without its extension, so a bundle
        // declared as "ui" is read from the folder "ui".
        const std::string source = FindText(item, "source") ? FindText(item, "source")->get<std::string>()
                                                             : name.substr(0, name.size() - std::string_view(kBundleExtension).size());
        if (!IsContainedRelativePath(source)) return fail("the source of \"" + name + "\" must be a folder inside the content folder");

        std::vector<std::string> dependencies;
        const json deps = item.value("dependencies", json::array());
        if (!deps.is_array()) return fail("the dependencies of \"" + name + "\" are not an array");
        for (const auto& dep : deps) {
            if (!dep.is_string()) return fail("a dependency of \"" + name + "\" is not a text");
            // Gets the same extension treatment as the bundle's own name, which makes the
            // comparison on the next line work for either spelling.
            std::string dependency = WithExtension(dep.get<std::string>());
            if (dependency == name) return fail("the bundle \"" + name + "\" depends on itself");
            dependencies.push_back(std::move(dependency));
        }

        std::string error;
        // The dependencies are passed as a copy because the manifest entry below still needs them.
        // The writer is named with the folder prefix, while the manifest entry uses the plain
        // name.
        auto writer = PlanBundle(contentDir / source, prefix + name, dependencies, {}, error);
        if (!writer) return PackResult::Failure(error);
        planned.push_back({outDir / folder / name, std::move(*writer)});
        manifestEntries.push_back({name, std::move(dependencies)});
    }

    if (auto lua = declaration.find("lua"); lua != declaration.end()) {
        std::string error;
        if (!PlanLuaBundles(contentDir, *lua, outDir, planned, error)) return fail(error);
    }

    // Lua bundles add no entries, so a declaration with Lua alone gets no manifest.
    if (!manifestEntries.empty()) {
        // The manifest is named after the last part of the folder and has no extension:
        // "web/assets" gives "assets".
        const std::string manifestFile = folder.empty() ? "StreamingAssets" : LastSegment(folder);
        AssetBundleWriter manifestWriter(prefix + manifestFile);
        if (auto added = manifestWriter.AddManifest(AssetBundleManifest(manifestEntries)); !added) return fail(added.error);
        planned.push_back({outDir / folder / manifestFile, std::move(manifestWriter)});
    }
    if (planned.empty()) return fail("declares no bundles");
    auto written = WritePlanned(planned);
    if (!written) return written;

    // Loose files travel in the package's raw part, beside the bundles.
    const std::string rawFolder = (folder.empty() ? std::string("StreamingAssets") : LastSegment(folder)) + "raw";
    // Taken from the planned bundles alone, so the clean-up at the end does not look into the raw
    // folder.
    std::vector<fs::path> outputFolders;
    for (const auto& bundle : planned) outputFolders.push_back(bundle.outFile.parent_path());
    std::error_code code;
    // The raw folder sits directly under the output folder: with "web/assets", bundles go to
    // "web/assets" and loose files to "assetsraw".
    const fs::path rawOut = outDir / rawFolder;
    // Emptied first, and even when the content has no "raw" folder, so that files deleted from the
    // sources do not linger.
    fs::remove_all(rawOut, code);
    if (fs::is_directory(contentDir / "raw", code)) {
        std::string error;
        auto rawFiles = CollectFiles(contentDir / "raw", {}, {}, true, error);
        if (!rawFiles) return PackResult::Failure(error);
        for (const auto& file : *rawFiles) {
            const fs::path target = rawOut / file.relativePath;
            fs::create_directories(target.parent_path(), code);
            // Copies only if the folder could be made; the check after it then reports a failure
            // of either step.
            if (!code) fs::copy_file(file.file, target, fs::copy_options::overwrite_existing, code);
            if (code) return PackResult::Failure("cannot copy \"" + file.file.string() + "\" to \"" + target.string() + "\": " + code.message());
            // This list is both the result and the set of files the clean-up keeps, so everything
            // placed in the output must be added to it.
            written.written.push_back(target);
        }
    }
    // The build configuration goes with the build: snapshot packages it, publish reads its version.
    if (fs::is_regular_file(contentDir / "config.json", code)) {
        fs::copy_file(contentDir / "config.json", outDir / "config.json", fs::copy_options::overwrite_existing, code);
        if (code) return PackResult::Failure("cannot copy \"" + (contentDir / "config.json").string() + "\": " + code.message());
        // Without this entry, the clean-up would delete the copy whenever no "folder" is declared,
        // since bundles then lie beside it.
        written.written.push_back(outDir / "config.json");
    }
    // Bundles removed from the declaration must not stay behind and be published.
    std::set<fs::path> keep(written.written.begin(), written.written.end());
    // Several bundles usually share a folder; sorting brings equal paths together so that unique
    // leaves each one once.
    std::sort(outputFolders.begin(), outputFolders.end());
    outputFolders.erase(std::unique(outputFolders.begin(), outputFolders.end()), outputFolders.end());
    for (const auto& outputFolder : outputFolders) {
        // Looks only at files directly in the folder and leaves subfolders alone. Any regular file
        // this run did not write is removed, so these folders must not be used to store anything
        // else.
        for (const auto& entry : fs::directory_iterator(outputFolder, code)) {
            if (entry.is_regular_file(code) && !keep.count(entry.path())) fs::remove(entry.path(), code);
        }
    }
    return written;
}

}  // namespace vanta::pack

/*
 * Opens a zip archive whose bundle.json lists named assets, and decodes those assets on request.
 * Open checks the whole description before a bundle is returned; afterwards a load runs from Find,
 * which picks an entry, through Load, which reuses a living object, to Decode, which reads the
 * archive. Loaded objects and material textures are remembered through weak pointers, so the
 * callers keep them alive, not the bundle. After Unload, lookups find nothing and the name lists
 * are empty.
 */
#include "engine/bundle/AssetBundle.h"

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

#include "engine/core/Log.h"
#include "engine/image/Texture2D.h"
#include "engine/render/MaterialFile.h"
#include "engine/render/MeshFile.h"

namespace vanta {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Changes A to Z alone, whatever the locale; bytes of other UTF-8 letters pass unchanged, so
// accented capitals do not match their small forms.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // Sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// "ui/icons/Star" gives "Star"; a name without a slash comes back whole. The result views the
// caller's text and must not outlive it.
std::string_view LastSegment(std::string_view name) {
    auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool IsTextClass(AssetKind kind) {
    return kind == AssetKind::Text || kind == AssetKind::Bytes || kind == AssetKind::Atlas;
}

// The rule is one-sided: a request for text or bytes also accepts an atlas, but a request for an
// atlas accepts nothing else.
bool KindFits(AssetKind requested, AssetKind actual) {
    if (requested == actual) return true;
    return (requested == AssetKind::Text || requested == AssetKind::Bytes) && IsTextClass(actual);
}

// Has the shape of KindFits so that either can be passed as the filter; the requested kind then
// has no effect.
bool AnyKind(AssetKind, AssetKind) { return true; }

std::string LowerCopy(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), LowerAscii);
    return lowered;
}

}  // namespace

AssetBundle::~AssetBundle() = default;

AssetBundleOpenResult AssetBundle::OpenFromFile(const fs::path& path) {
    const std::string origin = "\"" + path.string() + "\"";
    std::error_code code;
    // The error_code form reports a path that cannot be examined as a failed open instead of
    // throwing.
    if (!fs::is_regular_file(path, code)) return {nullptr, "Cannot open bundle " + origin + ": no such file"};
    return Open(ZipArchive::OpenFile(path), origin);
}

AssetBundleOpenResult AssetBundle::OpenFromMemory(std::vector<std::uint8_t> bytes) {
    return Open(ZipArchive::OpenFromMemory(std::move(bytes)), "from memory");
}

// The first problem found ends the open with a null bundle and its reason, so a partly filled
// bundle never reaches the caller.
AssetBundleOpenResult AssetBundle::Open(ZipArchive archive, const std::string& origin) {
    auto fail = [&](const std::string& why) { return AssetBundleOpenResult{nullptr, "Cannot open bundle " + origin + ": " + why}; };
    if (!archive.isOpen()) return fail("not a zip archive (" + archive.error() + ")");
    if (!archive.Contains(kBundleDescriptionEntry)) return fail("it has no bundle.json");
    auto text = archive.ReadText(kBundleDescriptionEntry);
    if (!text) return fail("bundle.json cannot be read");
    // With exceptions turned off, a syntax error yields a discarded value, which is tested next.
    json description = json::parse(*text, nullptr, false);
    if (description.is_discarded()) return fail("bundle.json is not valid JSON");
    if (!description.is_object()) return fail("bundle.json is not a JSON object");

    auto bundle = std::make_shared<AssetBundle>(ConstructionKey{});
    auto name = description.find("name");
    if (name == description.end() || !name->is_string()) return fail("bundle.json has no \"name\" text");
    bundle->name_ = name->get<std::string>();

    // Dependencies may be left out, but if present they must be an array of texts. They are only
    // recorded here, not opened.
    if (auto deps = description.find("dependencies"); deps != description.end()) {
        if (!deps->is_array()) return fail("\"dependencies\" is not an array");
        for (const auto& dep : *deps) {
            if (!dep.is_string()) return fail("a dependency is not a text");
            bundle->dependencies_.push_back(dep.get<std::string>());
        }
    }

    auto assets = description.find("assets");
    if (assets == description.end() || !assets->is_array()) return fail("bundle.json has no \"assets\" array");
    // Keyed by lowered name and kind: a texture "Icon" and an audio "icon" can coexist, while
    // textures "Icon" and "icon" cannot.
    std::set<std::pair<std::string, AssetKind>> seen;
    for (const auto& item : *assets) {
        // Each accepted item adds one entry and a bad one ends the loop, so this is the item's
        // place counted from 1: the third is "asset #3".
        const std::string where = "asset #" + std::to_string(bundle->entries_.size() + 1);
        if (!item.is_object()) return fail(where + " is not a JSON object");
        // Gives null for a missing key and for a value that is not text, so both get the same
        // message. The pointer leads into description, which outlives the loop.
        auto field = [&](const char* key) -> const json* {
            auto it = item.find(key);
            return it != item.end() && it->is_string() ? &*it : nullptr;
        };
        const json* assetName = field("name");
        const json* type = field("type");
        const json* path = field("path");
        if (!assetName || assetName->get<std::string>().empty()) return fail(where + " has no \"name\"");
        // Bytes merely fills the field until the type has been read below.
        AssetEntry entry{assetName->get<std::string>(), AssetKind::Bytes, {}};
        if (!type) return fail("asset \"" + entry.name + "\" has no \"type\"");
        auto kind = AssetKindFromName(type->get<std::string>());
        if (!kind) return fail("asset \"" + entry.name + "\" has the unknown type \"" + type->get<std::string>() + "\"");
        entry.kind = *kind;
        if (!path) return fail("asset \"" + entry.name + "\" has no \"path\"");
        entry.path = path->get<std::string>();
        if (!archive.Contains(entry.path)) {
            return fail("asset \"" + entry.name + "\" lies at \"" + entry.path + "\", which the bundle does not hold");
        }
        // Names are found regardless of case, so two that differ only in case would shadow each other.
        if (!seen.emplace(LowerCopy(entry.name), entry.kind).second) {
            return fail("two assets of type " + std::string(AssetKindName(entry.kind)) + " are named \"" + entry.name + "\"");
        }
        bundle->entries_.push_back(std::move(entry));
    }
    // Moved only now, because the checks above still ask the archive which paths it holds.
    bundle->archive_ = std::move(archive);
    // Lookup() takes its weak pointer from self_, so it is set before the bundle is handed out,
    // and before the next line moves the pointer away.
    bundle->self_ = bundle;
    return {std::move(bundle), {}};
}

bool AssetBundle::Contains(std::string_view assetName) const {
    // AnyKind ignores the requested kind, so Text here limits nothing.
    return Find(assetName, AssetKind::Text, &AnyKind) != nullptr;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    if (unloaded_) return names;
    for (const auto& entry : entries_) names.push_back(entry.name);
    return names;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> paths;
    if (unloaded_) return paths;
    for (const auto& entry : entries_) {
        if (entry.kind == AssetKind::Scene) paths.push_back(entry.path);
    }
    return paths;
}

std::vector<std::string> AssetBundle::GetAllSceneNames() const {
    std::vector<std::string> names;
    if (unloaded_) return names;
    for (const auto& entry : entries_) {
        if (entry.kind == AssetKind::Scene) names.push_back(entry.name);
    }
    return names;
}

bool AssetBundle::isStreamedSceneAssetBundle() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const AssetEntry& e) { return e.kind == AssetKind::Scene; });
}

// Tries ever looser ways of matching and returns a pointer into entries_, or null. LoadFitting
// turns that pointer into an index, so it must not point to a copy.
const AssetEntry* AssetBundle::Find(std::string_view assetName, AssetKind requested, KindFilter fits) const {
    if (unloaded_ || assetName.empty()) return nullptr;
    // Lets a caller leave out the suffix: "main.lua" also finds "main.lua.bytes".
    const std::string withBytes = std::string(assetName) + ".bytes";
    const std::function<bool(const AssetEntry&)> steps[] = {
        [&](const AssetEntry& e) { return e.name == assetName; },
        [&](const AssetEntry& e) { return e.name == withBytes; },
        [&](const AssetEntry& e) { return EqualsIgnoringCase(e.name, assetName); },
        [&](const AssetEntry& e) { return EqualsIgnoringCase(e.name, withBytes); },
        [&](const AssetEntry& e) {
            // Matches the part after the last slash, so "star" finds "ui/Star". A shared last
            // segment goes to the entry listed first.
            auto segment = LastSegment(e.name);
            return EqualsIgnoringCase(segment, assetName) || EqualsIgnoringCase(segment, withBytes);
        },
        [&](const AssetEntry& e) { return e.path == assetName; },
    };
    // Steps are the outer loop, so a stricter match late in the list beats a looser one early on.
    // With "Star" listed before "star", asking for "star" returns the second entry.
    for (const auto& matches : steps) {
        for (const auto& entry : entries_) {
            if (fits(requested, entry.kind) && matches(entry)) return &entry;
        }
    }
    return nullptr;
}

std::shared_ptr<Object> AssetBundle::LoadAsset(std::string_view assetName, std::optional<AssetKind> kind) {
    return kind ? LoadFitting(assetName, &KindFits, *kind) : LoadFitting(assetName, &AnyKind);
}

std::vector<std::shared_ptr<Object>> AssetBundle::LoadAllAssets(std::optional<AssetKind> kind) {
    return kind ? LoadAllFitting(&KindFits, *kind) : LoadAllFitting(&AnyKind);
}

std::shared_ptr<Object> AssetBundle::LoadFitting(std::string_view assetName, KindFilter fits, AssetKind requested) {
    const AssetEntry* entry = Find(assetName, requested, fits);
    // Find returned an element of entries_, so the distance from its start is the index that keys
    // loaded_.
    return entry ? Load(static_cast<std::size_t>(entry - entries_.data())) : nullptr;
}

std::vector<std::shared_ptr<Object>> AssetBundle::LoadAllFitting(KindFilter fits, AssetKind requested) {
    std::vector<std::shared_ptr<Object>> assets;
    if (unloaded_) return assets;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!fits(requested, entries_[i].kind)) continue;
        // An asset that fails to decode is left out, so the result can be shorter than the list of
        // fitting entries.
        if (auto asset = Load(i)) assets.push_back(std::move(asset));
    }
    return assets;
}

// Returns the same object for an entry as long as someone holds it, and decodes afresh once it has
// gone.
std::shared_ptr<Object> AssetBundle::Load(std::size_t index) {
    if (auto found = loaded_.find(index); found != loaded_.end()) {
        // Holding a pointer is not enough: an object marked destroyed can still be referenced, and
        // must not be handed out again.
        if (auto alive = found->second.lock(); alive && alive->IsAlive()) return alive;
    }
    auto asset = Decode(entries_[index]);
    // Failures are not remembered, so asking again reads the entry and warns again.
    if (asset) loaded_[index] = asset;
    return asset;
}

// Builds the object for one entry, or logs a warning and returns null. Kinds made from raw bytes
// return inside the switch; the JSON kinds leave it and share the parse below.
std::shared_ptr<Object> AssetBundle::Decode(const AssetEntry& entry) {
    auto warn = [&](const std::string& why) {
        Log::Warning("AssetBundle \"" + name_ + "\": asset \"" + entry.name + "\" " + why);
        return std::shared_ptr<Object>{};
    };
    auto bytes = archive_.Read(entry.path);
    if (!bytes) return warn("cannot be read from \"" + entry.path + "\"");

    switch (entry.kind) {
        case AssetKind::Text:
        case AssetKind::Bytes:
        case AssetKind::Atlas: return std::make_shared<TextAsset>(entry.name, entry.kind, std::move(*bytes));
        case AssetKind::Texture:
        case AssetKind::Audio:
        case AssetKind::Font: return std::make_shared<BinaryAsset>(entry.name, entry.kind, std::move(*bytes));
        case AssetKind::Mesh: {
            auto mesh = std::make_shared<MeshAsset>();
            std::string error;
            if (!DecodeMesh(*bytes, *mesh, error)) return warn("is not a mesh: " + error);
            return mesh;
        }
        case AssetKind::Template:
        case AssetKind::Scene:
        case AssetKind::Manifest:
        case AssetKind::Material:
        case AssetKind::Clip: break;
    }
    json parsed = json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (parsed.is_discarded()) return warn("is not valid JSON");
    // The lookup holds the bundle weakly, so a surviving template does not keep the bundle alive.
    if (entry.kind == AssetKind::Template) return std::make_shared<TemplateAsset>(entry.name, std::move(parsed), Lookup());
    if (entry.kind == AssetKind::Scene) return std::make_shared<SceneAsset>(entry.name, entry.path, std::move(parsed));
    if (entry.kind == AssetKind::Material) {
        auto material = std::make_shared<MaterialAsset>(std::string(LastSegment(entry.name)));
        std::string error;
        std::vector<std::string> missing;
        auto textures = [this](const std::string& name) { return MaterialTexture(name); };
        if (!ReadMaterial(parsed, *material, textures, error, &missing)) return warn("is not a material: " + error);
        // A missing texture only causes a warning; the material is still returned.
        for (auto& name : missing) warn("names the texture \"" + name + "\", which this bundle does not hold as an image");
        return material;
    }
    if (entry.kind == AssetKind::Clip) {
        try {
            auto slash = entry.name.rfind('/');
            return AnimationClip::FromJson(parsed, slash == std::string::npos ? entry.name : entry.name.substr(slash + 1));
        } catch (const std::invalid_argument& error) {
            return warn(std::string("is not an animation clip: ") + error.what());
        }
    }
    std::string error;
    // Every other kind has returned by now, leaving the manifest.
    auto manifest = AssetBundleManifest::FromJson(parsed, error);
    if (!manifest) return warn("is not a manifest: " + error);
    return manifest;
}

std::shared_ptr<Object> AssetBundle::MaterialTexture(const std::string& name) {
    // Indexing adds an empty slot for a new name, whose lock() gives null and falls through to
    // decoding. Slots follow the name as asked for, so two spellings of one asset get separate
    // textures.
    if (auto known = materialTextures_[name].lock()) return known;
    // LoadAsset yields the encoded image only; the decoded Texture2D is kept apart in
    // materialTextures_, so that materials naming the same texture share it.
    auto encoded = std::dynamic_pointer_cast<BinaryAsset>(LoadAsset(name, AssetKind::Texture));
    if (!encoded) return nullptr;
    auto texture = std::make_shared<Texture2D>(2, 2, TextureFormat::RGBA32, false);
    if (!texture->LoadImage(encoded->bytes())) return nullptr;
    texture->setName(encoded->name());
    materialTextures_[name] = texture;
    return texture;
}

// Decodes the images of another bundle into the Texture2D objects already in use, so materials
// holding them need no new pointers. Textures no longer held are skipped, as are names that fresh
// lacks, and the count covers successful decodes only.
int AssetBundle::ReloadMaterialTexturesFrom(AssetBundle& fresh) {
    int reloaded = 0;
    for (auto& [name, weak] : materialTextures_) {
        auto texture = std::dynamic_pointer_cast<Texture2D>(weak.lock());
        if (!texture) continue;
        auto encoded = std::dynamic_pointer_cast<BinaryAsset>(fresh.LoadAsset(name, AssetKind::Texture));
        if (encoded && texture->LoadImage(encoded->bytes())) ++reloaded;
    }
    return reloaded;
}

AssetLookup AssetBundle::Lookup() {
    std::weak_ptr<AssetBundle> weak = self_;
    return [weak](const std::string& assetName, const std::string& type) -> std::shared_ptr<Object> {
        auto bundle = weak.lock();
        if (!bundle) return nullptr;
        // A type name that is not in the kind table gives no kind, and LoadAsset then accepts an
        // asset of any kind.
        return bundle->LoadAsset(assetName, AssetKindFromName(type));
    };
}

// Works once: after Unload(false), a later Unload(true) returns at the top and destroys nothing.
// With false, objects already loaded stay usable by their holders.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (unloaded_) return;
    if (unloadAllLoadedObjects) {
        for (auto& [index, weak] : loaded_) {
            auto asset = weak.lock();
            // An expired entry locks to null, which dynamic_cast passes on as null, so only assets
            // still held are marked destroyed.
            if (auto* bundled = dynamic_cast<BundleAsset*>(asset.get())) bundled->DestroyFromBundle();
        }
    }
    loaded_.clear();
    // Replacing the archive drops the bundle's hold on its data; unloaded_ then makes Find return
    // early, so no load reaches the empty archive.
    archive_ = ZipArchive();
    unloaded_ = true;
    MarkDestroyed();
}

}  // namespace vanta

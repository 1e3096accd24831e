/*
 * Turns a path without extension and an asset kind into a shared object, reading files below one
 * root folder. Load checks the path and Resolve picks the file; TextureOf, SheetOf or Other then
 * answers from its map in State, or reads, decodes and stores the result. Sheets are built over
 * textures from the texture map, so unloading and sweeping have to treat the two together.
 * LoadAsync spreads the same work over frames through LoadLater, which hands its results to Load
 * in a Prefetched. The sweeper, lookups and pending loads hold State weakly, so they yield nothing
 * once the store is gone.
 */
#include "engine/resources/ResourceStore.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "engine/audio/AudioClip.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/image/ImageCodec.h"
#include "engine/image/SpriteSheet.h"
#include "engine/render/MeshFile.h"
#include "engine/render/Primitives.h"
#include "engine/resources/AssetUnloading.h"

namespace vanta {
namespace fs = std::filesystem;

namespace {

// In order of preference when several files share a name.
const std::vector<std::string_view>& ExtensionsFor(ResourceKind kind) {
    // The position in a list is the rank that Resolve compares, so reordering a list changes which
    // file wins: with both bar.png and bar.jpg present, "png" at 0 beats "jpg" at 1.
    static const std::vector<std::string_view> images = {"png", "jpg", "jpeg"};
    // "json" is here as well as in the Json list, so one file can be loaded both as plain text and
    // parsed.
    static const std::vector<std::string_view> texts = {"txt", "bytes", "json", "xml", "lua", "csv",
                                                        "html", "htm", "yaml", "fnt"};
    static const std::vector<std::string_view> fonts = {"ttf", "otf"};
    static const std::vector<std::string_view> json = {"json"};
    static const std::vector<std::string_view> meshes = {"vmesh"};
    static const std::vector<std::string_view> sounds = {"ogg", "wav"};
    switch (kind) {
    case ResourceKind::Mesh:
        return meshes;
    case ResourceKind::Texture2D:
    case ResourceKind::Sprite:
        return images;
    case ResourceKind::Text:
        return texts;
    case ResourceKind::Font:
        return fonts;
    case ResourceKind::AudioClip:
        return sounds;
    case ResourceKind::Json:
        break;
    }
    return json;
}

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char may hold for bytes above 127.
std::string Lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// An empty file gives an empty vector; nullopt means the file could not be opened or read. Callers
// rely on that difference to report an unreadable file.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// The file name without its (last) extension: "UI/bar.png" -> "bar".
std::string StemOf(const std::string& relativeFile) { return fs::path(relativeFile).stem().string(); }

// Read (and, for images, decoded) off the main thread by an asynchronous load.
struct Prefetched {
    // The file the other fields came from. TextureOf and Bytes compare it with the file they were
    // asked for and ignore the prefetched data when the two differ.
    std::string relativeFile;
    std::optional<std::vector<std::uint8_t>> bytes;
    std::optional<DecodedImage> image;
    // Why decoding failed. With no image set, a text here tells TextureOf that the decode was
    // already tried.
    std::string error;
};

}  // namespace

// Ends the request, with null for a failed load. The fields are set before the callback runs, so a
// callback that looks at the request sees it done, with its asset in place.
void ResourceRequest::Complete(std::shared_ptr<Object> asset) {
    asset_ = std::move(asset);
    progress_ = 1.0f;
    done_ = true;
    if (completed) RunGuarded("ResourceRequest.completed", [&] { completed(*this); });
}

struct ResourceStore::State {
    fs::path root;
    // Keyed by the file relative to the root, extension included and with forward slashes, such as
    // "UI/bar.png". Sheets use the same key as the texture they lie over.
    std::map<std::string, std::shared_ptr<Texture2D>> textures;
    std::map<std::string, std::vector<std::shared_ptr<Sprite>>> sheets;
    std::map<std::string, std::shared_ptr<Object>> others;  // key: kind letter + ":" + file
    // The registration made by the store's constructor and given back by its destructor.
    AssetSweeperId sweeper = 0;

    // Guards against links inside the folder that point outside it.
    bool InsideRoot(const fs::path& file) const {
        // Both paths are made canonical first, since the root may itself be relative or reached
        // through a link. With root /app/Resources, a link to /data/a.png becomes
        // "../../data/a.png", whose first part is ".." and is refused. An error in either step
        // counts as outside.
        std::error_code ec;
        fs::path canonicalRoot = fs::weakly_canonical(root, ec);
        if (ec) return false;
        fs::path canonicalFile = fs::weakly_canonical(file, ec);
        if (ec) return false;
        fs::path relative = canonicalFile.lexically_relative(canonicalRoot);
        return !relative.empty() && *relative.begin() != "..";
    }

    // Scans the folder for "stem.extension" and returns the best ranked match relative to the
    // root, or nullopt. The stem must match exactly, while the extension may be in either case.
    // The path must have passed IsSafePath already, as this does not check for "..".
    std::optional<std::string> Resolve(std::string_view path, ResourceKind kind) const {
        fs::path relative(path);
        std::string stem = relative.filename().string();
        if (stem.empty()) return std::nullopt;
        fs::path folder = root / relative.parent_path();
        const auto& extensions = ExtensionsFor(kind);
        std::optional<std::string> best;
        // One past the last valid rank. An extension that is not in the list gets this same rank
        // from std::find, so the single test against bestRank also rejects unknown extensions.
        std::size_t bestRank = extensions.size();
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            // All that follows the stem and its dot counts as the extension. For stem "bar",
            // "bar.png" leaves "png", but "bar.sprites.json" leaves "sprites.json", which is in no
            // list, so a sidecar is not taken for bar's JSON.
            if (name.size() <= stem.size() + 1 || name.compare(0, stem.size(), stem) != 0 || name[stem.size()] != '.')
                continue;
            std::string extension = Lowercase(name.substr(stem.size() + 1));
            auto found = std::find(extensions.begin(), extensions.end(), extension);
            auto rank = static_cast<std::size_t>(found - extensions.begin());
            std::error_code fileError;
            if (rank >= bestRank || !fs::is_regular_file(it->path(), fileError)) continue;
            // Tested before bestRank changes, so a refused link does not hide a lower ranked file
            // that is acceptable.
            if (!InsideRoot(it->path())) {
                Log::Warning("ResourceStore: '" + name + "' leads outside the resource folder; ignored");
                continue;
            }
            bestRank = rank;
            best = (relative.parent_path() / name).generic_string();
        }
        return best;
    }

    std::optional<std::vector<std::uint8_t>> Bytes(const std::string& relativeFile, Prefetched* pre) const {
        // Moves the bytes out, so a Prefetched serves one call.
        if (pre && pre->relativeFile == relativeFile && pre->bytes) return std::move(pre->bytes);
        return ReadWholeFile(root / relativeFile);
    }

    // Gives the cached texture or decodes and caches it. Failures are logged but not cached, so
    // the next call tries the file again.
    std::shared_ptr<Texture2D> TextureOf(const std::string& relativeFile, Prefetched* pre) {
        if (auto it = textures.find(relativeFile); it != textures.end()) return it->second;
        std::optional<DecodedImage> image;
        std::string error;
        // A failed asynchronous decode arrives with an error and no image; taking this branch
        // reports it without decoding the file a second time. A Prefetched with neither falls
        // through to a normal read.
        if (pre && pre->relativeFile == relativeFile && (pre->image || !pre->error.empty())) {
            image = std::move(pre->image);
            error = pre->error;
        } else if (auto bytes = ReadWholeFile(root / relativeFile)) {
            auto decoded = DecodeImage(*bytes);
            image = std::move(decoded.image);
            error = decoded.error;
        } else {
            error = "cannot be read";
        }
        if (!image) {
            Log::Warning("ResourceStore: '" + relativeFile + "' is not a readable image: " + error);
            return nullptr;
        }
        // The 2 x 2 size only gets the object made; LoadPixels below is given the real width and
        // height.
        auto texture = std::make_shared<Texture2D>(2, 2, TextureFormat::RGBA32, true, false);
        texture->setName(StemOf(relativeFile));
        if (!texture->LoadPixels(image->width, image->height, std::move(image->pixels))) return nullptr;
        textures[relativeFile] = texture;
        return texture;
    }

    // Gives the cached sprites of an image or builds them, loading the texture first. Null means
    // failure; a texture that loaded stays cached even when its sidecar is broken. The pointer
    // leads into the map: later insertions leave it valid, but Unload or Sweep may erase the
    // entry, so copy what must last.
    const std::vector<std::shared_ptr<Sprite>>* SheetOf(const std::string& relativeFile, Prefetched* pre) {
        if (auto it = sheets.find(relativeFile); it != sheets.end()) return &it->second;
        auto texture = TextureOf(relativeFile, pre);
        if (!texture) return nullptr;
        std::string stem = StemOf(relativeFile);
        // For "UI/bar.png" this is "UI/bar.sprites.json" below the root. As only the stem is used,
        // bar.png and bar.jpg would share one sidecar.
        fs::path sidecar = root / fs::path(relativeFile).parent_path() / (stem + ".sprites.json");
        std::vector<std::shared_ptr<Sprite>> sprites;
        std::error_code ec;
        if (fs::is_regular_file(sidecar, ec) && InsideRoot(sidecar)) {
            auto bytes = ReadWholeFile(sidecar);
            std::string json = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
            auto parsed = ParseSpriteSheet(json, texture);
            if (!parsed.error.empty()) {
                Log::Warning("ResourceStore: sprite sheet of '" + relativeFile + "' is broken: " + parsed.error);
                return nullptr;
            }
            sprites = std::move(parsed.sprites);
        } else {
            auto sprite = Sprite::CreateWhole(texture, {0.5f, 0.5f}, 100.0f, 1, SpriteMeshType::Tight);
            if (!sprite) return nullptr;
            sprite->setName(stem);
            sprites.push_back(std::move(sprite));
        }
        return &(sheets[relativeFile] = std::move(sprites));
    }

    static std::shared_ptr<Sprite> Named(const std::vector<std::shared_ptr<Sprite>>& sheet, std::string_view name) {
        // The last of equal names wins, as when a later entry replaces an earlier one.
        for (auto it = sheet.rbegin(); it != sheet.rend(); ++it) {
            if ((*it)->name() == name) return *it;
        }
        return nullptr;
    }

    // Loads the kinds that are neither texture nor sprite. The order of the tests matters only in
    // that the last branch takes whatever is left and parses it as JSON.
    std::shared_ptr<Object> Other(const std::string& relativeFile, ResourceKind kind, Prefetched* pre) {
        // Indexed by the numeric value of ResourceKind, so the letters must follow the order of
        // the enum. The letter keeps kinds apart: "a.json" is cached as "T:a.json" for text and
        // "J:a.json" for parsed JSON.
        static constexpr char kLetters[] = {'X', 'S', 'T', 'F', 'J', 'M', 'A'};
        std::string key = std::string(1, kLetters[static_cast<int>(kind)]) + ":" + relativeFile;
        if (auto it = others.find(key); it != others.end()) return it->second;
        auto bytes = Bytes(relativeFile, pre);
        if (!bytes) {
            Log::Warning("ResourceStore: '" + relativeFile + "' cannot be read");
            return nullptr;
        }
        std::shared_ptr<Object> asset;
        std::string stem = StemOf(relativeFile);
        if (kind == ResourceKind::Text) {
            asset = std::make_shared<TextAsset>(stem, std::move(*bytes));
        } else if (kind == ResourceKind::Font) {
            asset = Font::FromBytes(std::move(*bytes), fs::path(relativeFile).filename().string());
        } else if (kind == ResourceKind::Mesh) {
            auto mesh = std::make_shared<Mesh>(stem);
            std::string error;
            if (!DecodeMesh(*bytes, *mesh, error)) {
                Log::Warning("ResourceStore: '" + relativeFile + "' is not a mesh: " + error);
                return nullptr;
            }
            asset = std::move(mesh);
        } else if (kind == ResourceKind::AudioClip) {
            auto loaded = AudioClip::FromMemory(stem, std::move(*bytes));
            if (!loaded) Log::Warning("ResourceStore: '" + relativeFile + "' is not a readable sound: " + loaded.error);
            asset = loaded.clip;
        } else {
            // The last argument turns exceptions off, so bad JSON comes back as a discarded value.
            auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
            if (json.is_discarded()) {
                Log::Warning("ResourceStore: '" + relativeFile + "' is not valid JSON");
                return nullptr;
            }
            asset = std::make_shared<JsonAsset>(stem, std::move(json));
        }
        // A null result is not stored, so a later Load tries the file again.
        if (asset) others[key] = asset;
        return asset;
    }

    // The common end of synchronous and asynchronous loads. `pre` only saves reading and decoding;
    // the path is checked and resolved again here, and an asset already cached wins over
    // prefetched data.
    std::shared_ptr<Object> Load(std::string_view path, ResourceKind kind, Prefetched* pre = nullptr) {
        if (!IsSafePath(path)) {
            Log::Warning("ResourceStore: refused path '" + std::string(path) + "'");
            return nullptr;
        }
        auto relativeFile = Resolve(path, kind);
        if (!relativeFile) {
            // Fallbacks apply only when no file matched, so a packaged file takes precedence over
            // a built-in font or mesh of the same name.
            if (kind == ResourceKind::Font && Font::IsBuiltInName(path)) return Font::BuiltIn();
            if (kind == ResourceKind::Mesh) return BuiltInMesh(std::string(path));
            if (kind == ResourceKind::Sprite) return SpriteOfSheetPath(path);
            return nullptr;
        }
        switch (kind) {
        case ResourceKind::Texture2D:
            return TextureOf(*relativeFile, pre);
        case ResourceKind::Sprite: {
            auto sheet = SheetOf(*relativeFile, pre);
            // A sheet loaded by its own path stands for its first sprite. A failed sheet and one
            // without sprites both give null.
            return sheet && !sheet->empty() ? sheet->front() : nullptr;
        }
        default:
            return Other(*relativeFile, kind, pre);
        }
    }

    // "sheet/spriteName": a named sprite of the sheet at "sheet".
    std::shared_ptr<Object> SpriteOfSheetPath(std::string_view path) {
        // For "UI/icons/star" with no such image, the parent "UI/icons" is resolved to, say,
        // "UI/icons.png", and "star" is looked up among its sprites. A path with a single part has
        // no sheet to look in.
        fs::path relative(path);
        if (!relative.has_parent_path()) return nullptr;
        auto sheetFile = Resolve(relative.parent_path().generic_string(), ResourceKind::Sprite);
        if (!sheetFile) return nullptr;
        auto sheet = SheetOf(*sheetFile, nullptr);
        return sheet ? Named(*sheet, relative.filename().string()) : nullptr;
    }

    // Drops entries whose use count is 1, the cache's own reference, and returns the number of
    // assets. A sheet goes only as a whole: one sprite in use keeps all its siblings. Sheets come
    // first because their sprites hold the texture. With three unused sprites over one texture,
    // the sheet adds 3, which frees the texture for 1 more, giving 4.
    int Sweep() {
        int dropped = 0;
        // Runs until a pass drops nothing, since an erased asset may have held the last outside
        // reference to one in a map already passed.
        for (bool changed = true; changed;) {
            changed = false;
            for (auto it = sheets.begin(); it != sheets.end();) {
                bool unused = std::all_of(it->second.begin(), it->second.end(),
                                          [](const auto& sprite) { return sprite.use_count() == 1; });
                if (unused) {
                    dropped += static_cast<int>(it->second.size());
                    it = sheets.erase(it);
                    changed = true;
                } else {
                    ++it;
                }
            }
            auto sweepMap = [&](auto& map) {
                for (auto it = map.begin(); it != map.end();) {
                    if (it->second.use_count() == 1) {
                        ++dropped;
                        it = map.erase(it);
                        changed = true;
                    } else {
                        ++it;
                    }
                }
            };
            sweepMap(textures);
            sweepMap(others);
        }
        return dropped;
    }
};

namespace {

// Spread over frames on the main thread: the file is read one frame after the request, decoded and
// cached the frame after. Deterministic under a manual clock, and no frame pays for both steps.
Routine LoadLater(std::weak_ptr<ResourceStore::State> weak, std::shared_ptr<ResourceRequest> request, std::string path,
                  ResourceKind kind) {
    // The parameters are taken by value because the routine outlives the call that started it.
    co_await NextFrame{};
    auto pre = std::make_shared<Prefetched>();
    // The state is locked for one step at a time and never across a co_await, so a pending load
    // does not keep a destroyed store's cache alive.
    if (auto state = weak.lock()) {
        if (auto relativeFile = state->Resolve(path, kind)) {
            pre->relativeFile = *relativeFile;
            // An image that is already cached needs no read. If it is unloaded before the next
            // step, TextureOf finds nothing prefetched and reads the file itself.
            bool cachedImage = (kind == ResourceKind::Texture2D || kind == ResourceKind::Sprite) &&
                               state->textures.count(*relativeFile);
            if (!cachedImage) pre->bytes = ReadWholeFile(state->root / *relativeFile);
        }
    } else {
        request->Complete(nullptr);
        co_return;
    }
    request->SetProgress(0.5f);
    co_await NextFrame{};
    if (pre->bytes && (kind == ResourceKind::Texture2D || kind == ResourceKind::Sprite)) {
        auto decoded = DecodeImage(*pre->bytes);
        pre->image = std::move(decoded.image);
        pre->error = decoded.error;
        // The encoded bytes are no longer needed once decoded, as TextureOf takes only the image
        // or the error.
        pre->bytes.reset();
    }
    auto state = weak.lock();
    // Load checks the cache again, so if another load finished the same file in the meantime, both
    // requests get the same object.
    request->Complete(state ? state->Load(path, kind, pre.get()) : nullptr);
}

}  // namespace

ResourceStore::ResourceStore(fs::path root) : state_(std::make_shared<State>()) {
    state_->root = std::move(root);
    std::weak_ptr<State> weak = state_;
    // The sweeper captures the state weakly because UnloadUnusedAssets runs a copy of the sweeper
    // list, in which this one may still be called after its store is gone; it then counts 0.
    state_->sweeper = RegisterAssetSweeper([weak] {
        auto state = weak.lock();
        return state ? state->Sweep() : 0;
    });
}

ResourceStore::~ResourceStore() { UnregisterAssetSweeper(state_->sweeper); }

// A changed dataPath destroys the old store and its cache on the next call, so don't keep the
// returned reference across such a change. Assets already handed out live on with their holders.
ResourceStore& ResourceStore::BuiltIn() {
    static std::unique_ptr<ResourceStore> store;
    fs::path wanted = App().dataPath / "Resources";
    if (!store || store->root() != wanted) store = std::make_unique<ResourceStore>(wanted);
    return *store;
}

const fs::path& ResourceStore::root() const { return state_->root; }

std::shared_ptr<Object> ResourceStore::Load(std::string_view path, ResourceKind kind) { return state_->Load(path, kind); }

// The returned function may outlive the store; it then finds nothing. Type names not in the table
// also give null, while the path check is left to Load.
AssetLookup ResourceStore::Lookup() {
    std::weak_ptr<State> weak = state_;
    return [weak](const std::string& name, const std::string& type) -> std::shared_ptr<Object> {
        static const std::map<std::string, ResourceKind, std::less<>> kinds = {
            {"Sprite", ResourceKind::Sprite},       {"sprite", ResourceKind::Sprite},
            {"Texture2D", ResourceKind::Texture2D}, {"texture", ResourceKind::Texture2D},
            {"TextAsset", ResourceKind::Text},      {"text", ResourceKind::Text},
            {"Font", ResourceKind::Font},           {"font", ResourceKind::Font},
            {"AudioClip", ResourceKind::AudioClip}, {"audio", ResourceKind::AudioClip},
            {"Mesh", ResourceKind::Mesh},           {"mesh", ResourceKind::Mesh},
        };
        auto state = weak.lock();
        auto kind = kinds.find(type);
        if (!state || kind == kinds.end()) return nullptr;
        return state->Load(name, kind->second);
    };
}

// The request is returned already done when the path is refused or no engine is running; otherwise
// it completes two frames on.
std::shared_ptr<ResourceRequest> ResourceStore::LoadAsync(std::string_view path, ResourceKind kind) {
    auto request = std::make_shared<ResourceRequest>();
    if (!IsSafePath(path)) {
        Log::Warning("ResourceStore: refused path '" + std::string(path) + "'");
        request->Complete(nullptr);
        return request;
    }
    if (!Engine::CurrentOrNull()) {
        request->Complete(state_->Load(path, kind));
        return request;
    }
    // The path is copied into a string because the caller's view may be gone by the time the
    // routine resumes.
    StartRoutine(LoadLater(state_, request, std::string(path), kind));
    return request;
}

std::vector<std::shared_ptr<Sprite>> ResourceStore::LoadAllSprites(std::string_view path) {
    if (!path.empty() && !IsSafePath(path)) {
        Log::Warning("ResourceStore: refused path '" + std::string(path) + "'");
        return {};
    }
    if (!path.empty()) {
        // An image takes precedence over a folder of the same name. Once an image is found its
        // sheet is the answer, even if it fails to load and the result is empty.
        if (auto file = state_->Resolve(path, ResourceKind::Sprite)) {
            auto sheet = state_->SheetOf(*file, nullptr);
            return sheet ? *sheet : std::vector<std::shared_ptr<Sprite>>{};
        }
    }
    // A folder: the sprites of every image below it, in path order.
    fs::path folder = state_->root / fs::path(path);
    std::error_code ec;
    // "x" need not exist: the existing part of the path is resolved through its links, which shows
    // where the folder really leads.
    if (!fs::is_directory(folder, ec) || !state_->InsideRoot(folder / "x")) return {};
    std::vector<std::string> images;
    const auto& extensions = ExtensionsFor(ResourceKind::Sprite);
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        std::string extension = Lowercase(it->path().extension().string());
        // The emptiness test has to come first, because substr(1), which drops the dot, throws on
        // an empty string.
        if (extension.empty() || std::find(extensions.begin(), extensions.end(), extension.substr(1)) == extensions.end())
            continue;
        if (!state_->InsideRoot(it->path())) continue;
        // Gives the same form of key as Resolve, such as "UI/bar.png", so sprites loaded by folder
        // and by name share one cache entry.
        images.push_back(it->path().lexically_relative(state_->root).generic_string());
    }
    // Directory iteration has no defined order; sorting makes the result the same on every run and
    // system.
    std::sort(images.begin(), images.end());
    std::vector<std::shared_ptr<Sprite>> all;
    for (const auto& image : images) {
        // An image that fails to load is left out without stopping the rest.
        if (auto sheet = state_->SheetOf(image, nullptr)) all.insert(all.end(), sheet->begin(), sheet->end());
    }
    return all;
}

// Matches by address across the three maps, textures first. Only the cache's references are
// dropped.
bool ResourceStore::Unload(const Object* asset) {
    if (!asset) return false;
    auto& s = *state_;
    for (auto it = s.textures.begin(); it != s.textures.end(); ++it) {
        if (it->second.get() != asset) continue;
        // The sheets go before the texture, since one left behind would keep handing out sprites
        // over the forgotten texture.
        std::erase_if(s.sheets, [&](const auto& entry) {
            return std::any_of(entry.second.begin(), entry.second.end(),
                               [&](const auto& sprite) { return sprite->texture().get() == asset; });
        });
        s.textures.erase(it);
        return true;
    }
    for (auto it = s.sheets.begin(); it != s.sheets.end(); ++it) {
        // Unloading one sprite drops its whole sheet, as sheets are cached and rebuilt as a unit.
        // The texture entry stays, so the next load builds the sprites over it again.
        bool holds = std::any_of(it->second.begin(), it->second.end(), [&](const auto& sprite) { return sprite.get() == asset; });
        if (holds) {
            s.sheets.erase(it);
            return true;
        }
    }
    for (auto it = s.others.begin(); it != s.others.end(); ++it) {
        if (it->second.get() == asset) {
            s.others.erase(it);
            return true;
        }
    }
    return false;
}

int ResourceStore::UnloadUnusedAssets() { return state_->Sweep(); }

// Counts each sprite of a sheet singly, as Sweep does, so the two numbers can be compared.
std::size_t ResourceStore::cachedCount() const {
    std::size_t count = state_->textures.size() + state_->others.size();
    for (const auto& [file, sheet] : state_->sheets) count += sheet.size();
    return count;
}

// Works on the text alone and does not touch the disk; links are left to InsideRoot. The empty
// path is refused here, so LoadAllSprites tests for it first to let it mean the whole root.
bool ResourceStore::IsSafePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    for (char c : path) {
        // Without the cast, bytes of UTF-8 names above 127 could be negative where char is signed
        // and would be refused as control characters.
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    // Compares whole parts, so "a/../b" is refused although it stays inside, while a name like
    // "a..b" is allowed.
    for (const auto& part : fs::path(path)) {
        if (part == "..") return false;
    }
    // "C:" and the like on other systems.
    return !fs::path(path).has_root_name();
}

}  // namespace vanta

/*
 * Loads images, atlases, text, bytes and audio by url, keeps them by key and answers through
 * callbacks. LoadAsset answers known results at once, waits for a running load of the same key, or
 * starts LoadRoutine, which takes a loading slot, gets the bytes from disk or by fetch and has
 * BuildItem make the asset; built-in assets come from the resource store instead.
 * HandleLoadedAsset and HandleAssetFail record the outcome in m_LoadedKV or m_LoadFailedKV before
 * calling back. Disposal empties an asset and removes its entry; DisposeAll also stops the
 * routines and resets the slots.
 */
#include "runtime/resources/ResManager.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/resources/ResourceStore.h"
#include "runtime/resources/ContentFetch.h"
#include "runtime/resources/LooseContent.h"

namespace D3GM_Utils {

namespace {

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::string AfterLastSlash(const std::string& url) {
    auto slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

// A new texture decoded from image bytes, or nothing when they are no image.
std::shared_ptr<vanta::Texture2D> DecodeTexture(std::span<const std::uint8_t> bytes, bool readOnly) {
    auto texture = std::make_shared<vanta::Texture2D>(2, 2, vanta::TextureFormat::RGBA32, false);
    if (!texture->LoadImage(bytes, readOnly)) return nullptr;
    return texture;
}

}  // namespace

// ---- Asset -----------------------------------------------------------------------------------

ResManager::Asset::Asset(std::string url_, AssetType type_, AssetPath path_, bool cached_)
    : url(std::move(url_)), type(type_), path(path_), cached(cached_) {}

std::string ResManager::Asset::pathName() const { return GetPathName(path); }

// Made from the texture on first use, with a centred pivot, and then kept, so repeated calls
// return the same sprite. Null as long as there is no texture.
std::shared_ptr<vanta::Sprite> ResManager::Asset::sprite() {
    if (!_sprite && texture) _sprite = CreateSprite({0.5f, 0.5f});
    return _sprite;
}

std::shared_ptr<vanta::Sprite> ResManager::Asset::CreateSprite(glm::vec2 pivot) {
    if (!texture) return nullptr;
    return vanta::Sprite::CreateWhole(texture, pivot, 100.0f, 0, vanta::SpriteMeshType::FullRect);
}

// Goes through the manager so that the entry in m_LoadedKV disappears along with the content; once
// the manager is gone the call does nothing.
void ResManager::Asset::Dispose() {
    if (auto* manager = ResManager::InstanceOrNull()) manager->DisposeAssetObject(*this);
}

// ---- Manager ---------------------------------------------------------------------------------

void ResManager::Awake() {
    Singleton::Awake();
    if (isDuplicate()) return;
    // At least 1, because LoadRoutine waits while m_CurrentCount >= maxLoadingCount: with 0 no
    // load would ever start.
    maxLoadingCount = std::clamp(maxLoadingCount, 1, 20);
    const auto& app = vanta::App();
    streamingAssetPath_ = app.streamingAssetsPath.string() + "/";
    // Kept as a plain path for the disk check in GetPath; persistentDataPath_ is the same folder
    // as a URL.
    persistentFolder_ = app.persistentDataPath.string() + "/";
    persistentDataPath_ = "file://" + persistentFolder_;
    temporaryCachePath_ = "file://" + app.temporaryCachePath.string() + "/";
    vanta::Engine::Current().scenes().sceneLoaded.Add(
        vanta::Delegate<vanta::Scene, vanta::LoadSceneMode>::Bind(this, &ResManager::OnSceneLoaded));
    subscribed_ = true;
    LogDebug("ResManager>>>>> persistentDataPath :" + app.persistentDataPath.string());
}

void ResManager::OnDestroy() {
    if (subscribed_) {
        if (auto* engine = vanta::Engine::CurrentOrNull()) {
            engine->scenes().sceneLoaded.Remove(
                vanta::Delegate<vanta::Scene, vanta::LoadSceneMode>::Bind(this, &ResManager::OnSceneLoaded));
        }
        subscribed_ = false;
    }
    Singleton::OnDestroy();
}

void ResManager::OnSceneLoaded(vanta::Scene, vanta::LoadSceneMode mode) {
    // Additive loads keep everything; a Single load drops what is loaded except assets marked
    // cached.
    if (mode == vanta::LoadSceneMode::Single && disposeAssetsOnSceneLoad) DisposeAll(false);
}

void ResManager::LogDebug(const std::string& line) const {
    if (debug) vanta::Log::Info(line);
}

// These names are the front part of the keys that GetAsset and the Remove methods look up, so
// renaming one here would change those keys.
std::string ResManager::GetPathName(AssetPath path) {
    switch (path) {
        case AssetPath::StreamingAssets: return "StreamingAssets";
        case AssetPath::Resources: return "Resources";
        case AssetPath::PersistentData: return "PersistentData";
        case AssetPath::TemporaryCache: return "TemporaryCache";
    }
    return "StreamingAssets";
}

// Gives the folder part only; the caller appends the file. A copy in the writable folder, plain or
// with ".txt", wins over the asset's own location, so files written there replace packaged ones.
// With searchPath "zh/" and url "a.png", finding zh/a.png or zh/a.png.txt there returns the
// writable URL ending in "zh/".
std::string ResManager::GetPath(const Asset& asset) const {
    const std::string search = asset.useSearchPath ? searchPath : std::string();
    const std::string inWritable = persistentFolder_ + search + asset.url;
    if (FileExists(inWritable) || FileExists(inWritable + ".txt")) return persistentDataPath_ + search;
    switch (asset.path) {
        case AssetPath::StreamingAssets: return streamingAssetPath_ + search;
        case AssetPath::PersistentData: return persistentDataPath_ + search;
        case AssetPath::TemporaryCache: return temporaryCachePath_;
        case AssetPath::Resources: return search;
    }
    return streamingAssetPath_ + search;
}

// Asks the loose folder first. FileFor needs search path and file together, whereas GetPath
// already includes the search path and only has the file added.
std::string ResManager::FileLocation(const Asset& asset, const std::string& file) const {
    if (auto* loose = LuaFramework::CurrentLooseContent()) {
        const std::string search = asset.useSearchPath ? searchPath : std::string();
        if (auto found = loose->FileFor(search + file)) return "file://" + found->string();
    }
    return GetPath(asset) + file;
}

// Reads a changed file again into the assets already loaded from it and returns how many took it.
// The Asset and Texture2D objects stay the same, so holders see the new content without another
// load. relativePath includes the search path.
int ResManager::ReloadFile(const std::string& relativePath) {
    int reloaded = 0;
    auto read = [this](const Asset& asset, const std::string& file) { return ReadFileBytes(FileLocation(asset, file)); };
    for (const auto& [key, asset] : m_LoadedKV) {
        if (!asset || asset->path == AssetPath::Resources) continue;
        const std::string search = asset->useSearchPath ? searchPath : std::string();
        std::string image;  // an atlas's texture file
        if (asset->type == AssetType::Sprites) {
            const auto cut = asset->url.rfind(".xml");
            // An atlas "ui/a.xml" and a bare "ui/a" both point to "ui/a.png".
            image = (cut == std::string::npos ? asset->url : asset->url.substr(0, cut)) + ".png";
        }
        const bool own = search + asset->url == relativePath;
        const bool ownImage = !image.empty() && search + image == relativePath;
        if (!own && !ownImage) continue;
        auto bytes = read(*asset, ownImage ? image : asset->url);
        if (!bytes) {
            vanta::Log::Warning("ResManager>>>>> " + relativePath + " cannot be read; the loaded version stays");
            continue;
        }
        bool done = false;
        if (ownImage || asset->type == AssetType::Sprite || asset->type == AssetType::Texture2D) {
            done = asset->texture && asset->texture->LoadImage(*bytes, asset->textureReadonly);
        }
        if (asset->type == AssetType::Sprites && (done || own)) {
            // The rectangles count from the texture's height, so a new image size needs them anew.
            auto description = ownImage ? read(*asset, asset->url) : std::move(bytes);
            // Parsed into a scratch asset that shares the texture, so that a broken description
            // cannot leave the live asset with half its sprites.
            Asset rebuilt(asset->url, asset->type, asset->path, asset->cached);
            rebuilt.texture = asset->texture;
            std::string why = "the description cannot be read";
            done = description && ReadSpritesByXML(std::string(description->begin(), description->end()), rebuilt, &why);
            if (done) {
                asset->sprites = std::move(rebuilt.sprites);
            } else {
                vanta::Log::Warning("ResManager>>>>> " + relativePath + ": " + why + "; the loaded sprites stay");
            }
        } else if (asset->type == AssetType::Text) {
            asset->text = std::string(bytes->begin(), bytes->end());
            done = true;
        } else if (asset->type == AssetType::Bytes) {
            asset->bytes = std::move(*bytes);
            done = true;
        }
        if (done) ++reloaded;
    }
    // A remembered failure for this path is forgotten, so the next LoadAsset tries the file again.
    // These are not counted in the result.
    for (auto it = m_LoadFailedKV.begin(); it != m_LoadFailedKV.end();) {
        const auto& asset = it->second;
        const bool same = asset && (asset->useSearchPath ? searchPath : std::string()) + asset->url == relativePath;
        it = same ? m_LoadFailedKV.erase(it) : std::next(it);
    }
    return reloaded;
}

std::optional<std::vector<std::uint8_t>> ResManager::ReadFileBytes(const std::string& url) {
    return ReadWholeFile(StripFileScheme(url));
}

std::vector<std::uint8_t>& ResManager::ReverseBytes(std::vector<std::uint8_t>& bytes) {
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

ResManager::AssetPtr ResManager::GetAsset(const std::string& url, AssetPath path) const {
    auto it = m_LoadedKV.find(GetPathName(path) + url);
    return it == m_LoadedKV.end() ? nullptr : it->second;
}

// Answers with the stored asset, not the request. A different textureReadonly is only logged: the
// caller still gets the texture as it was first loaded.
bool ResManager::DeliverLoaded(const AssetPtr& request, const AssetCallback& onLoaded, const char* prefix) {
    auto it = m_LoadedKV.find(request->key());
    if (it == m_LoadedKV.end()) return false;
    // A copy of the pointer keeps the asset alive if the callback removes its entry.
    auto loaded = it->second;
    if (loaded->textureReadonly != request->textureReadonly) {
        vanta::Log::Error(std::string(prefix) + "已加载:" + request->url + ",但textureReadonly不一致!");
    }
    onLoaded(loaded);
    return true;
}

// Callbacks can run before this returns, as a remembered failure and a loaded asset are answered
// on the spot. A failure stays until it is removed, cleared or overtaken by a success, and until
// then the file is not tried again. A null asset gets no answer.
void ResManager::LoadAsset(const AssetPtr& asset, AssetCallback onLoaded, AssetCallback onLoadFailed) {
    if (!asset) return;
    const auto key = asset->key();
    if (m_LoadFailedKV.count(key)) {
        onLoadFailed(asset);
        return;
    }
    if (DeliverLoaded(asset, onLoaded, "")) return;
    if (m_LoadingAssets.count(key)) {
        StartRoutine(WaitRoutine(asset, std::move(onLoaded), std::move(onLoadFailed)));
        return;
    }
    StartRoutine(LoadRoutine(asset, std::move(onLoaded), std::move(onLoadFailed)));
}

// Polls once per fixed step. Failure hands back the waiter's own request, success the asset the
// other load stored.
vanta::Routine ResManager::WaitRoutine(AssetPtr asset, AssetCallback onLoaded, AssetCallback onLoadFailed) {
    const auto key = asset->key();
    for (;;) {
        co_await vanta::WaitFixedStep{};
        if (m_LoadFailedKV.count(key)) {
            onLoadFailed(asset);
            co_return;
        }
        if (auto it = m_LoadedKV.find(key); it != m_LoadedKV.end()) {
            auto loaded = it->second;
            onLoaded(loaded);
            co_return;
        }
    }
}

void ResManager::HandleLoadedAsset(const AssetPtr& asset, const AssetCallback& onLoaded) {
    const auto key = asset->key();
    m_LoadedKV[key] = asset;
    m_LoadFailedKV.erase(key);
    onLoaded(asset);
}

void ResManager::HandleAssetFail(const AssetPtr& asset, const AssetCallback& onLoadFailed) {
    if (debug) vanta::Log::Warning("ResManager>>>>> Load error :" + asset->pathName() + "->" + asset->url);
    // Recorded before the callback, so a callback that wants another try has to call
    // RemoveFailedAsset before LoadAsset, or it is answered with this failure again.
    m_LoadFailedKV[asset->key()] = asset;
    onLoadFailed(asset);
}

vanta::Routine ResManager::LoadRoutine(AssetPtr asset, AssetCallback onLoaded, AssetCallback onLoadFailed) {
    const auto key = asset->key();
    if (m_LoadFailedKV.count(key)) {
        onLoadFailed(asset);
        co_return;
    }
    while (m_CurrentCount >= maxLoadingCount) co_await vanta::NextFrame{};
    // While this request queued for a slot, another one may have loaded the same key; then no slot
    // is taken.
    if (DeliverLoaded(asset, onLoaded, "ResManager>>>>> ")) co_return;

    // Tells at the end whether the slot is still this routine's to give back. If DisposeAll set
    // the count to 0 meanwhile, another decrement would make it -1 and let one load too many
    // through.
    const auto generation = disposeGeneration_;
    ++m_CurrentCount;
    LogDebug("ResManager>>>>> Load CurrentCount :" + std::to_string(m_CurrentCount));
    m_LoadingAssets[key] = asset;

    if (asset->path == AssetPath::Resources) {
        co_await LoadFromBuiltIn(asset, std::as_const(onLoaded), std::as_const(onLoadFailed));
    } else {
        LogDebug("ResManager>>>>> Load Start :" + asset->pathName() + "->" + asset->url);
        const std::string base = FileLocation(*asset, asset->url);
        const bool atlas = asset->type == AssetType::Sprites;
        // An atlas description is tried plain first either way; its second try is then the
        // variant, so a description shipped only as ".txt" still loads.
        const std::string first = priorityLoadEncrypted && !atlas ? base + ".txt" : base;
        const std::string second = priorityLoadEncrypted && !atlas ? base : base + ".txt";
        // For "a.png" with priorityLoadEncrypted, "a.png.txt" is tried first as reversed bytes,
        // then "a.png" as it is; without it the order is the other way round. BuildItem applies
        // the flag to Sprite and Texture2D only, so it makes no difference to an atlas.
        const bool firstReversed = atlas ? false : priorityLoadEncrypted;
        const bool secondReversed = !priorityLoadEncrypted;

        std::optional<std::vector<std::uint8_t>> read;
        bool reversed = firstReversed;
        // Audio is always fetched, so it can be streamed rather than read whole.
        if (asset->type != AssetType::AudioClip) {
            read = ReadFileBytes(first);
            if (!read) {
                read = ReadFileBytes(second);
                reversed = secondReversed;
            }
        }
        if (read) {
            LogDebug("ResManager>>>>> Load Success :" + asset->pathName() + "->" + asset->url);
            // The read finished at once, so this wait moves the answer to a later frame instead of
            // letting it arrive inside LoadAsset. The key stays marked as loading meanwhile.
            co_await vanta::NextFrame{};
            // Unmarked before the callbacks run: a callback that asks for this key again must not
            // be sent to WaitRoutine for a load that is already over.
            m_LoadingAssets.erase(key);
            co_await BuildItem(asset, std::move(*read), reversed, std::as_const(onLoaded), std::as_const(onLoadFailed));
        } else {
            reversed = firstReversed;
            auto request = StartFetch(first);
            co_await vanta::WaitUntil([&request] { return request->isDone(); });
            // An error brings in the second name; the check below then judges whichever request
            // came last.
            if (!FetchError(*request).empty()) {
                reversed = secondReversed;
                request = StartFetch(second);
                co_await vanta::WaitUntil([&request] { return request->isDone(); });
            }
            m_LoadingAssets.erase(key);
            if (!FetchError(*request).empty()) {
                HandleAssetFail(asset, onLoadFailed);
            } else {
                LogDebug("ResManager>>>>> Load Success :" + base);
                co_await BuildItem(asset, request->data(), reversed, std::as_const(onLoaded), std::as_const(onLoadFailed));
            }
            request.reset();
        }
    }
    // A callback may have disposed everything, which already gave every slot back.
    if (generation != disposeGeneration_) co_return;
    --m_CurrentCount;
    LogDebug("ResManager>>>>> Load CurrentCount :" + std::to_string(m_CurrentCount));
}

// Reports through the same two handlers as file loads. LoadRoutine takes and returns the slot, so
// this has to clear the loading mark before it answers.
vanta::Routine ResManager::LoadFromBuiltIn(AssetPtr asset, AssetCallback onLoaded, AssetCallback onLoadFailed) {
    auto& store = vanta::ResourceStore::BuiltIn();
    const auto key = asset->key();
    const auto& url = asset->url;
    auto finish = [&](bool delivered) {
        if (delivered) {
            HandleLoadedAsset(asset, onLoaded);
        } else {
            HandleAssetFail(asset, onLoadFailed);
        }
    };
    switch (asset->type) {
        case AssetType::Sprite:
        case AssetType::Texture2D:
        case AssetType::Text:
        case AssetType::Bytes: {
            const auto kind = asset->type == AssetType::Sprite      ? vanta::ResourceKind::Sprite
                              : asset->type == AssetType::Texture2D ? vanta::ResourceKind::Texture2D
                                                                    : vanta::ResourceKind::Text;
            auto request = store.LoadAsync(url, kind);
            co_await vanta::Wait(*request);
            m_LoadingAssets.erase(key);
            bool delivered = false;
            if (asset->type == AssetType::Sprite) {
                if (auto sprite = request->As<vanta::Sprite>()) {
                    asset->_sprite = sprite;
                    // Stored as well, so that DisposeAsset can find this asset by its texture.
                    asset->texture = sprite->texture();
                    delivered = true;
                }
            } else if (asset->type == AssetType::Texture2D) {
                if (auto texture = request->As<vanta::Texture2D>()) {
                    asset->texture = texture;
                    delivered = true;
                }
            } else if (auto text = request->As<vanta::TextAsset>()) {
                if (asset->type == AssetType::Text) {
                    asset->text = text->text();
                } else {
                    asset->bytes = text->bytes();
                }
                delivered = true;
            }
            finish(delivered);
            break;
        }
        case AssetType::AudioClip: {
            // Clips decode at once, but callers are answered on a later frame like every other
            // built-in load, never inside LoadAsset.
            co_await vanta::NextFrame{};
            auto clip = LoadBuiltInAudioClip(url);
            m_LoadingAssets.erase(key);
            if (clip) asset->audioClip = clip;
            finish(clip != nullptr);
            break;
        }
        case AssetType::Sprites: {
            m_LoadingAssets.erase(key);
            asset->sprites.clear();
            // Sprites are keyed by name, so of two with the same name the later one stays. A path
            // without sprites counts as a failure.
            for (auto& sprite : store.LoadAllSprites(url)) asset->sprites[sprite->name()] = sprite;
            finish(!asset->sprites.empty());
            break;
        }
    }
}

// Makes the asset from its bytes. A branch either hands over its result and returns, or breaks to
// the shared failure answer at the end; doing both would answer the request twice.
vanta::Routine ResManager::BuildItem(AssetPtr asset, std::vector<std::uint8_t> data, bool reversed,
                                     AssetCallback onLoaded, AssetCallback onLoadFailed) {
    switch (asset->type) {
        case AssetType::Sprite:
        case AssetType::Texture2D: {
            if (reversed) ReverseBytes(data);
            auto texture = DecodeTexture(data, asset->textureReadonly);
            // Nothing has been written to the asset yet, so a failed one gains no texture.
            if (!texture) break;
            texture->setName(AfterLastSlash(asset->url));
            if (asset->type == AssetType::Texture2D) {
                texture->setWrapMode(asset->warpMode);
                asset->texture = texture;
                HandleLoadedAsset(asset, onLoaded);
                co_return;
            }
            texture->setWrapMode(vanta::TextureWrapMode::Clamp);
            auto sprite = vanta::Sprite::CreateWhole(texture, {0.5f, 0.5f}, 100.0f, 1, asset->meshType);
            if (!sprite) break;
            sprite->setName(texture->name());
            asset->texture = texture;
            asset->_sprite = sprite;
            HandleLoadedAsset(asset, onLoaded);
            co_return;
        }
        case AssetType::Sprites:
            // Only XML atlases are known; anything else is answered as a failure so that nobody
            // waits for it forever.
            if (!EndsWith(asset->url, ".xml")) break;
            {
                const std::string config(data.begin(), data.end());
                co_await LoadSpritesFromXML(config, asset, std::as_const(onLoaded), std::as_const(onLoadFailed));
            }
            co_return;
        case AssetType::AudioClip: {
            auto load = vanta::AudioClip::FromMemory(asset->url, std::move(data), vanta::AudioLoadMode::Stream);
            if (!load) break;
            asset->audioClip = load.clip;
            HandleLoadedAsset(asset, onLoaded);
            co_return;
        }
        case AssetType::Text:
            asset->text.assign(data.begin(), data.end());
            HandleLoadedAsset(asset, onLoaded);
            co_return;
        case AssetType::Bytes:
            asset->bytes = std::move(data);
            HandleLoadedAsset(asset, onLoaded);
            co_return;
    }
    HandleAssetFail(asset, onLoadFailed);
}

// Reports progress after each answer and completion after the last; failures count as answers too.
// A null or empty group gets no callback at all. Entries must not be null: LoadAsset ignores
// those, and the count would never reach zero.
void ResManager::LoadGroup(const AssetGroup& assetGroup, GroupCallback onLoaded, GroupProgressCallback onProgress) {
    if (!assetGroup || assetGroup->empty()) return;
    const auto length = assetGroup->size();
    auto remaining = std::make_shared<std::size_t>(length);
    auto answered = [assetGroup, remaining, length, onLoaded = std::move(onLoaded), onProgress = std::move(onProgress)] {
        --*remaining;
        // With three assets the progress runs 1/3, 2/3, 1.
        onProgress(assetGroup, 1.0f - static_cast<float>(*remaining) / static_cast<float>(length));
        if (*remaining == 0) onLoaded(assetGroup);
    };
    // Slots are filled in order of arrival, not of request: with three assets the first answer
    // sees remaining 3 and goes to slot 0, the next to slot 1. A failure uses up its turn and
    // leaves that slot as it was.
    AssetCallback succeeded = [assetGroup, remaining, length, answered](AssetPtr delivered) {
        if (*remaining == 0) return;
        (*assetGroup)[length - *remaining] = std::move(delivered);
        answered();
    };
    AssetCallback failed = [remaining, answered](AssetPtr) {
        if (*remaining == 0) return;
        answered();
    };
    // Answers may arrive at once and overwrite slots, so the requests are taken first.
    const auto requests = *assetGroup;
    for (const auto& asset : requests) LoadAsset(asset, std::as_const(succeeded), std::as_const(failed));
}

// ---- Disposal --------------------------------------------------------------------------------

void ResManager::ReleaseAsset(Asset& asset) {
    if (asset.path == AssetPath::Resources) {
        auto& store = vanta::ResourceStore::BuiltIn();
        store.Unload(asset._sprite.get());
        store.Unload(asset.texture.get());
        for (auto& [name, sprite] : asset.sprites) {
            if (!sprite) continue;
            // The store keeps sheet sprites with their texture; forgetting it lets a later load
            // read fresh ones instead of these destroyed ones.
            store.Unload(sprite->texture().get());
            store.Unload(sprite.get());
            sprite->Destroy();
        }
    } else {
        if (auto sprite = asset.sprite()) sprite->Destroy();
        for (auto& [name, sprite] : asset.sprites) {
            if (sprite) sprite->Destroy();
        }
        if (asset.texture) asset.texture->Destroy();
    }
    // Holders of the AssetPtr keep the object, now with no content in it.
    asset.sprites.clear();
    asset._sprite.reset();
    asset.texture.reset();
    asset.audioClip.reset();
    asset.text.clear();
    asset.bytes.clear();
}

void ResManager::DisposeAssetObject(Asset& asset) {
    // Copied first: erasing the entry may destroy the asset when the map held the last pointer to
    // it, and the url is still needed for the log.
    const auto key = asset.key();
    const auto url = asset.url;
    ReleaseAsset(asset);
    m_LoadedKV.erase(key);
    vanta::Log::Info("ResManager>>>>> Dispose Asset:" + url);
}

void ResManager::DisposeAsset(const AssetPtr& asset) {
    if (asset) DisposeAssetObject(*asset);
}

void ResManager::DisposeAsset(const std::string& url, AssetPath path) {
    if (auto asset = GetAsset(url, path)) DisposeAssetObject(*asset);
}

void ResManager::DisposeAsset(const vanta::Texture2D* texture) {
    if (!texture) return;
    for (auto& [key, asset] : m_LoadedKV) {
        if (asset->texture.get() == texture) {
            // Keeps the asset alive while its entry is erased. The erase also invalidates the
            // loop's position, hence the return straight after.
            auto held = asset;
            DisposeAssetObject(*held);
            return;
        }
    }
}

void ResManager::DisposeAsset(const vanta::Sprite* sprite) {
    // Found by texture, so one sprite of an atlas disposes the whole atlas.
    if (sprite && sprite->texture()) DisposeAsset(sprite->texture().get());
}

// Forgets the url without releasing anything: whoever holds the asset can go on using it, and the
// next LoadAsset reads it afresh.
void ResManager::RemoveAssetDontDispose(const std::string& url, AssetPath path) {
    const auto key = GetPathName(path) + url;
    m_LoadedKV.erase(key);
    m_LoadFailedKV.erase(key);
}

void ResManager::RemoveFailedAsset(const std::string& url, AssetPath path) { m_LoadFailedKV.erase(GetPathName(path) + url); }

void ResManager::ClearFailedAssets() { m_LoadFailedKV.clear(); }

// Routines are stopped first so that no load stores a result during the clean-up. The raised
// generation tells a routine whose callback called this that its slot was already returned.
void ResManager::DisposeAll(bool containCache) {
    StopAllRoutines();
    ++disposeGeneration_;
    m_CurrentCount = 0;
    // Gathered first because DisposeAssetObject erases from m_LoadedKV, which must not happen
    // while looping over it. The pointers also keep the assets alive until they are released.
    std::vector<AssetPtr> disposed;
    for (auto& [key, asset] : m_LoadedKV) {
        if (containCache || !asset->cached) disposed.push_back(asset);
    }
    for (auto& asset : disposed) DisposeAssetObject(*asset);
    // A mark left over here would send the next request for that key to wait for a load that no
    // longer runs.
    m_LoadingAssets.clear();
    m_LoadFailedKV.clear();
}

}  // namespace D3GM_Utils

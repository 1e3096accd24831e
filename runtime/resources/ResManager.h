#pragma once
// Loads loose content files (images as textures, sprites or XML sprite atlases, audio clips, texts,
// raw bytes) by relative name from the app's folders or its built-in resource store, and keeps each
// item in a table until it is disposed.
//
// Keys. An item is identified by its path name followed directly by its url
// ("PersistentData" + "img/a.png"); the same url under two paths gives two items.
//
// Where files are read from: the writable data folder whenever the file (or its ".txt" variant) is
// there, whatever the asset's path asks; otherwise the asked folder. The ".txt" variant of a file
// holds an image's bytes in reverse order; texts, bytes and atlas descriptions in it are used as
// they stand. `priorityLoadEncrypted` tries the variant first.
//
// Tables. An item moves from absent to in progress (when its load takes a slot) to loaded or
// failed. Failures are remembered: a later request for the key fails at once, without touching the
// file system, until the failed entry is removed. A request for a key in progress waits for that
// load. At most `maxLoadingCount` loads run at once.
//
// Callbacks may be empty. DisposeAll stops every load and wait without answering it. Main thread
// only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/audio/AudioClip.h"
#include "engine/core/Delegate.h"
#include "engine/core/Routine.h"
#include "engine/image/Sprite.h"
#include "engine/image/Texture2D.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Singleton.h"

namespace D3GM_Utils {

class ResManager : public vanta::Singleton<ResManager> {
public:
    static constexpr const char* kObjectName = "ResManager";

    enum class AssetType : std::int32_t { Sprite = 0, Texture2D = 1, Sprites = 2, AudioClip = 3, Text = 4, Bytes = 5 };
    enum class AssetPath : std::int32_t { StreamingAssets = 0, Resources = 1, PersistentData = 2, TemporaryCache = 3 };

    // One item; shared between the caller and the manager's tables.
    class Asset {
    public:
        Asset() = default;
        Asset(std::string url, AssetType type, AssetPath path = AssetPath::StreamingAssets, bool cached = false);

        std::string url;
        AssetType type = AssetType::Sprite;
        AssetPath path = AssetPath::StreamingAssets;
        // Sprites: the atlas's sprites by name.
        std::map<std::string, std::shared_ptr<vanta::Sprite>> sprites;
        std::shared_ptr<vanta::Sprite> _sprite;
        std::shared_ptr<vanta::Texture2D> texture;
        std::shared_ptr<vanta::AudioClip> audioClip;
        std::string text;
        std::vector<std::uint8_t> bytes;
        vanta::SpriteMeshType meshType = vanta::SpriteMeshType::FullRect;
        // Drop the main-memory copy of decoded textures.
        bool textureReadonly = true;
        vanta::TextureWrapMode warpMode = vanta::TextureWrapMode::Clamp;
        bool useSearchPath = true;
        // Survives DisposeAll(false) and the disposal at scene loads.
        bool cached = false;

        std::string pathName() const;
        std::string key() const { return pathName() + url; }
        // When no sprite is held but a texture is, makes one over the whole texture first.
        std::shared_ptr<vanta::Sprite> sprite();
        void setSprite(std::shared_ptr<vanta::Sprite> value) { _sprite = std::move(value); }
        // A sprite over the whole texture (100 pixels per unit, full rectangle); nothing without one.
        std::shared_ptr<vanta::Sprite> CreateSprite(glm::vec2 pivot);
        // Disposes of the item through the manager.
        void Dispose();
    };

    using AssetPtr = std::shared_ptr<Asset>;
    using AssetCallback = vanta::Callback<AssetPtr>;
    // A group is shared with its callbacks: successes are written into it as they arrive.
    using AssetGroup = std::shared_ptr<std::vector<AssetPtr>>;
    using GroupCallback = vanta::Callback<AssetGroup>;
    using GroupProgressCallback = vanta::Callback<AssetGroup, float>;
    using TextureCallback = vanta::Callback<std::shared_ptr<vanta::Texture2D>>;
    using SpriteCallback = vanta::Callback<std::shared_ptr<vanta::Sprite>>;
    using UrlCallback = vanta::Callback<std::string>;

    // Settings.
    std::string searchPath;
    bool disposeAssetsOnSceneLoad = true;
    bool priorityLoadEncrypted = false;
    std::int32_t maxLoadingCount = 5;  // clamped to 1..20 when the manager wakes up
    bool debug = true;

    // Folder prefixes: streaming folder + "/", "file://" + writable data folder + "/",
    // "file://" + temporary cache folder + "/".
    const std::string& streamingAssetPath() const { return streamingAssetPath_; }
    const std::string& persistentDataPath() const { return persistentDataPath_; }
    const std::string& temporaryCachePath() const { return temporaryCachePath_; }

    // Answers at once for failed and loaded keys (a loaded key answers with the loaded item, not
    // the request's object); otherwise over later frames.
    void LoadAsset(const AssetPtr& asset, AssetCallback onLoaded = {}, AssetCallback onLoadFailed = {});
    // Loads every item; successes fill the group from the front in completion order. onProgress
    // follows each answer; onLoaded runs once all have answered (never for an empty group).
    void LoadGroup(const AssetGroup& assetGroup, GroupCallback onLoaded = {}, GroupProgressCallback onProgress = {});
    AssetPtr GetAsset(const std::string& url, AssetPath path) const;

    void DisposeAsset(const AssetPtr& asset);
    void DisposeAsset(const std::string& url, AssetPath path);
    // The first loaded item holding that texture.
    void DisposeAsset(const vanta::Texture2D* texture);
    // The item holding the sprite's texture.
    void DisposeAsset(const vanta::Sprite* sprite);
    // Forgets the key in the loaded and failed tables without releasing anything.
    void RemoveAssetDontDispose(const std::string& url, AssetPath path);
    void RemoveFailedAsset(const std::string& url, AssetPath path);
    void ClearFailedAssets();
    // Disposes of every loaded item (only the non-cached ones unless containCache); empties the
    // in-progress and failed tables.
    void DisposeAll(bool containCache);

    // Reverses in place and returns the same bytes.
    static std::vector<std::uint8_t>& ReverseBytes(std::vector<std::uint8_t>& bytes);

    // Direct loads: a fresh texture or sprite for the caller, outside the tables, uncached; the
    // caller owns and destroys it. onLoadFailed gets the url asked for. isAsyncInIOS is ignored.
    void LoadTexture2DFromStreamingAsset(const std::string& url, TextureCallback onLoaded, bool isAsyncInIOS = false,
                                         bool readOnly = true, UrlCallback onLoadFailed = {},
                                         bool useSearchPath = true);
    void LoadSpriteFromStreamingAsset(const std::string& url, SpriteCallback onLoaded,
                                      glm::vec2 pivot = {0.5f, 0.5f}, bool isAsyncInIOS = false,
                                      UrlCallback onLoadFailed = {}, bool useSearchPath = true,
                                      vanta::SpriteMeshType meshType = vanta::SpriteMeshType::FullRect);

    // Host side.
    // The folder prefix a file of the asset is read from (see the top of this file).
    std::string GetPath(const Asset& asset) const;
    // Where a file of the asset (its url, or one beside it such as an atlas's image) is read:
    // GetPath(asset) + file, or the loose file of a content folder run (LooseContent.h).
    std::string FileLocation(const Asset& asset, const std::string& file) const;
    static std::string GetPathName(AssetPath path);
    // Reads a local file whole; nothing on any failure. A "file://" prefix is allowed.
    static std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& url);
    void HandleLoadedAsset(const AssetPtr& asset, const AssetCallback& onLoaded);
    void HandleAssetFail(const AssetPtr& asset, const AssetCallback& onLoadFailed);
    // Builds the asset's sprites from an XML atlas description over its texture; false (with the
    // reason in `error`) for a description that is not a well-formed "TextureAtlas" with numeric
    // rectangles inside the texture, in which case the asset keeps no sprites.
    static bool ReadSpritesByXML(const std::string& config, Asset& asset, std::string* error = nullptr);

    // A file changed on disk (developer runs; relativePath as the items name it, search path
    // included): every loaded item read from it takes the new content in place, so what shows it
    // shows the new one: a texture or sprite's texture and an atlas's texture are decoded again into
    // the same texture object, an atlas description builds the item's sprites again (objects holding
    // an old sprite keep it), a text or bytes item takes the new bytes. A failed earlier load of the
    // file is forgotten, so the next request reads it again. Returns the items reloaded.
    int ReloadFile(const std::string& relativePath);

    const std::map<std::string, AssetPtr>& loadedAssets() const { return m_LoadedKV; }
    const std::map<std::string, AssetPtr>& failedAssets() const { return m_LoadFailedKV; }
    const std::map<std::string, AssetPtr>& loadingAssets() const { return m_LoadingAssets; }
    int currentCount() const { return m_CurrentCount; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    vanta::Routine LoadRoutine(AssetPtr asset, AssetCallback onLoaded, AssetCallback onLoadFailed);
    vanta::Routine WaitRoutine(AssetPtr asset, AssetCallback onLoaded, AssetCallback onLoadFailed);
    vanta::Routine LoadFromBuiltIn(AssetPtr asset, AssetCallback onLoaded, AssetCallback onLoadFailed);
    vanta::Routine LoadSpritesFromXML(std::string config, AssetPtr asset, AssetCallback onLoaded,
                                      AssetCallback onLoadFailed);
    vanta::Routine FetchTexture(std::string url, TextureCallback onLoaded, bool readOnly, UrlCallback onLoadFailed);
    // Builds the item of a file from its bytes; the atlas case answers through its own routine.
    vanta::Routine BuildItem(AssetPtr asset, std::vector<std::uint8_t> data, bool reversed, AssetCallback onLoaded,
                             AssetCallback onLoadFailed);
    void DisposeAssetObject(Asset& asset);
    bool DeliverLoaded(const AssetPtr& request, const AssetCallback& onLoaded, const char* prefix);
    void ReleaseAsset(Asset& asset);
    void OnSceneLoaded(vanta::Scene scene, vanta::LoadSceneMode mode);
    void LogDebug(const std::string& line) const;

    std::map<std::string, AssetPtr> m_LoadedKV;
    std::map<std::string, AssetPtr> m_LoadFailedKV;
    std::map<std::string, AssetPtr> m_LoadingAssets;
    std::int32_t m_CurrentCount = 0;

    std::string streamingAssetPath_;
    std::string persistentDataPath_;
    std::string temporaryCachePath_;
    std::string persistentFolder_;  // writable data folder + "/", without a scheme
    bool subscribed_ = false;
    std::uint64_t disposeGeneration_ = 0;
};

}  // namespace D3GM_Utils

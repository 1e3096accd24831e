#pragma once
// The built-in resource store: a read-only folder packaged with the app (App().dataPath /
// "Resources"), addressed by relative path without extension: "UI/loading_bar" finds
// "UI/loading_bar.png".
//
// Loaded assets are cached and shared; the same path and kind give the same object until it is
// unloaded. Texts and bytes (.txt, .bytes, .json, .xml, .lua, .csv, ...) load as TextAsset; JSON
// files also load parsed, as JsonAsset. Images become a texture (shared by every sprite over it) and a sprite sheet: the
// sprites listed in "NAME.sprites.json" beside the image (see SpriteSheet.h), or else one sprite
// over the whole image named like the file. A sprite of a sheet is also found as "sheet/spriteName".
// Meshes are the engine's mesh files ("NAME.vmesh"); the built-in primitives ("Cube", "Sphere",
// "Plane", "Quad", "Cylinder") are found when no file of that name is there.
// Paths that are absolute, contain ".." or lead outside the folder through a link are refused.
// Main thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/bundle/Asset.h"  // TextAsset, shared with the bundles
#include "engine/core/Routine.h"
#include "engine/image/Sprite.h"
#include "engine/image/Texture2D.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Object.h"
#include "engine/text/Font.h"

namespace vanta {

// A parsed JSON document (object templates, scenes).
class JsonAsset : public Object {
public:
    JsonAsset(std::string name, nlohmann::json json) : name_(std::move(name)), json_(std::move(json)) {}
    std::string name() const override { return name_; }
    const nlohmann::json& json() const { return json_; }

private:
    std::string name_;
    nlohmann::json json_;
};

enum class ResourceKind { Texture2D, Sprite, Text, Font, Json, Mesh };

template <typename T>
constexpr ResourceKind ResourceKindOf() {
    if constexpr (std::is_same_v<T, Texture2D>) return ResourceKind::Texture2D;
    else if constexpr (std::is_same_v<T, Sprite>) return ResourceKind::Sprite;
    else if constexpr (std::is_same_v<T, TextAsset>) return ResourceKind::Text;
    else if constexpr (std::is_same_v<T, Font>) return ResourceKind::Font;
    else if constexpr (std::is_same_v<T, Mesh>) return ResourceKind::Mesh;
    else {
        static_assert(std::is_same_v<T, JsonAsset>,
                      "the resource store loads Texture2D, Sprite, TextAsset, Font, JsonAsset, Mesh");
        return ResourceKind::Json;
    }
}

// An asynchronous load. Wait on it in a routine (`co_await Wait(request)`), poll isDone(), or set
// `completed`, which runs on the main thread when the load ends. asset() is empty on failure.
class ResourceRequest : public WaitObject {
public:
    bool isDone() const { return done_; }
    float progress() const { return progress_; }
    const std::shared_ptr<Object>& asset() const { return asset_; }
    template <typename T>
    std::shared_ptr<T> As() const {
        return std::dynamic_pointer_cast<T>(asset_);
    }
    bool keepWaiting() override { return !done_; }

    std::function<void(ResourceRequest&)> completed;

    // Used by the store.
    void SetProgress(float progress) { progress_ = progress; }
    void Complete(std::shared_ptr<Object> asset);

private:
    bool done_ = false;
    float progress_ = 0;
    std::shared_ptr<Object> asset_;
};

class ResourceStore {
public:
    explicit ResourceStore(std::filesystem::path root);
    ~ResourceStore();
    ResourceStore(const ResourceStore&) = delete;
    ResourceStore& operator=(const ResourceStore&) = delete;

    // The app's store over App().dataPath / "Resources". When dataPath changes, the next call opens
    // the new folder (with an empty cache).
    static ResourceStore& BuiltIn();

    const std::filesystem::path& root() const;

    // Nothing when the path is refused, no file matches or the file does not decode as that kind.
    std::shared_ptr<Object> Load(std::string_view path, ResourceKind kind);
    template <typename T>
    std::shared_ptr<T> Load(std::string_view path) {
        return std::static_pointer_cast<T>(Load(path, ResourceKindOf<T>()));
    }

    // Completes over later frames of the running engine (at once when there is none).
    std::shared_ptr<ResourceRequest> LoadAsync(std::string_view path, ResourceKind kind);

    // The sprites of the sheet at `path`, or of every image under the folder `path` ("" = all).
    std::vector<std::shared_ptr<Sprite>> LoadAllSprites(std::string_view path);
    template <typename T>
    std::vector<std::shared_ptr<T>> LoadAll(std::string_view path) {
        static_assert(std::is_same_v<T, Sprite>, "LoadAll loads sprites");
        return LoadAllSprites(path);
    }

    // Forgets a cached asset (a texture takes the sprites over it along); the next Load reads the
    // file again. Holders keep a working object. False when the asset was not cached here.
    bool Unload(const Object* asset);
    // Drops every cached asset that only the cache still holds; returns how many.
    int UnloadUnusedAssets();
    std::size_t cachedCount() const;

    // True for a relative path without "..", backslashes or control characters.
    static bool IsSafePath(std::string_view path);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace vanta

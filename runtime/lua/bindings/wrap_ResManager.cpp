// Lua loads loose files through D3GM_Utils.ResManager. An item is a D3GM_Utils.ResManager.Asset
// shared between Lua and the manager (Asset.New(url, type, path, cached) makes one); AssetType
// and AssetPath are tables of numbers. Byte contents cross as Lua strings; a group is a Lua array
// of items, and its callbacks get the array of items loaded so far.
#include <optional>

#include "engine/image/Sprite.h"
#include "engine/image/Texture2D.h"
#include "runtime/lua/bindings/Wraps.h"
#include "runtime/resources/ResManager.h"
#include "script/LuaClass.h"

namespace LuaFramework::wrap {

using namespace vanta::script;
using D3GM_Utils::ResManager;
using Asset = ResManager::Asset;
using AssetPtr = ResManager::AssetPtr;

namespace {

// The two empty tags give the tables of numbers distinct types to register under; no object of
// them is made here.
struct AssetTypeTag {};
struct AssetPathTag {};

// Lua strings may hold zero bytes, so binary contents survive the trip unchanged. The result is a
// copy: a script that wants to alter an item's bytes must assign the whole string back.
std::string AsText(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
// Copies, so the vector stays valid after the Lua string is collected.
std::vector<std::uint8_t> AsBytes(std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// A Lua function called with the group's items as they stand.
template <typename... Extra>
vanta::Callback<ResManager::AssetGroup, Extra...> GroupCallback(lua_State* L, int index) {
    // An absent callback becomes an empty Callback, which leaves both group callbacks optional.
    if (lua_isnoneornil(L, index)) return {};
    // Checked while the script's call is still running, so the error points at the line that
    // passed the wrong argument and not at a later load.
    if (lua_type(L, index) != LUA_TFUNCTION) ThrowTypeError(L, index, "function");
    // Keeps the Lua function referenced after the call returns, when its stack slot is gone.
    // Copies of the callback share this one reference through the shared pointer.
    auto function = std::make_shared<LuaRef>(LuaRef::FromStack(L, index));
    return [function](ResManager::AssetGroup group, Extra... extra) {
        // A null group is passed as an empty array, so the script can loop without a nil test. The
        // conditional copies the list, but its elements are shared pointers, so the script gets
        // the same items the manager loaded.
        CallQuiet(*function, group ? *group : std::vector<AssetPtr>{}, extra...);
    };
}

// The type and path numbers registered here are what scripts pass to Asset.New and write to an
// item's type and path fields.
void WrapAsset(LuaState& state) {
    // These numbers are written by hand and not taken from the enum, so they must be kept equal to
    // the enumerators of ResManager::AssetType when either side changes.
    ClassBuilder<AssetTypeTag>(state, "D3GM_Utils.ResManager.AssetType")
        .Constant("Sprite", 0)
        .Constant("Texture2D", 1)
        .Constant("Sprites", 2)
        .Constant("AudioClip", 3)
        .Constant("Text", 4)
        .Constant("Bytes", 5);
    // The same holds here for ResManager::AssetPath.
    ClassBuilder<AssetPathTag>(state, "D3GM_Utils.ResManager.AssetPath")
        .Constant("StreamingAssets", 0)
        .Constant("Resources", 1)
        .Constant("PersistentData", 2)
        .Constant("TemporaryCache", 3);

    // New makes a shared pointer, so an item stays alive while either a script or native code
    // holds it.
    ClassBuilder<Asset>(state, "D3GM_Utils.ResManager.Asset")
        .Static("New",
                [](std::optional<std::string> url, std::optional<ResManager::AssetType> type,
                   std::optional<ResManager::AssetPath> path, std::optional<bool> cached) {
                    // Missing or nil arguments get defaults: Asset.New("a.png") makes an uncached
                    // Sprite item under StreamingAssets. To set cached alone, a script passes nil
                    // for type and path.
                    return std::make_shared<Asset>(url.value_or(""), type.value_or(ResManager::AssetType::Sprite),
                                                   path.value_or(ResManager::AssetPath::StreamingAssets),
                                                   cached.value_or(false));
                })
        .Field("url", &Asset::url)
        .Field("type", &Asset::type)
        .Field("path", &Asset::path)
        .Field("text", &Asset::text)
        .Property(
            "bytes", [](Asset& self) { return AsText(self.bytes); },
            [](Asset& self, std::string_view bytes) { self.bytes = AsBytes(bytes); })
        .Field("texture", &Asset::texture)
        .Field("audioClip", &Asset::audioClip)
        .Property(
            "sprite", [](Asset& self) { return self.sprite(); },
            [](Asset& self, std::shared_ptr<vanta::Sprite> sprite) { self.setSprite(std::move(sprite)); })
        // Name -> sprite of an atlas item.
        .Property("sprites",
                  [](lua_State* L) {
                      Asset& self = Stack<Asset>::Get(L, 1);
                      // Sized for named entries, with no array part. Each read builds a new table,
                      // so adding to it or removing from it leaves the item's own sprites as they
                      // are.
                      lua_createtable(L, 0, static_cast<int>(self.sprites.size()));
                      for (auto& [name, sprite] : self.sprites) {
                          Stack<std::shared_ptr<vanta::Sprite>>::Push(L, sprite);
                          // The sprite is on top and the table just below it, at -2. lua_setfield
                          // pops the sprite, so the table is on top again for the next entry and
                          // for the return.
                          lua_setfield(L, -2, name.c_str());
                      }
                      return 1;
                  })
        .Field("meshType", &Asset::meshType)
        .Field("textureReadonly", &Asset::textureReadonly)
        .Field("warpMode", &Asset::warpMode)
        .Field("useSearchPath", &Asset::useSearchPath)
        .Field("cached", &Asset::cached)
        .Property("pathName", &Asset::pathName)
        .Property("key", &Asset::key)
        .Method("CreateSprite",
                [](Asset& self, std::optional<glm::vec2> pivot) { return self.CreateSprite(pivot.value_or(glm::vec2(0.5f))); })
        .Method("Dispose", &Asset::Dispose);
}

// DisposeAsset(asset), DisposeAsset(url, path), DisposeAsset(texture) or DisposeAsset(sprite).
int DisposeAsset(lua_State* L) {
    // Reads the raw stack because the type of the argument at index 2 picks the overload.
    ResManager& self = Stack<ResManager>::Get(L, 1);
    // Strings are handled first, as they are not host objects and have no box to look into.
    if (lua_type(L, 2) == LUA_TSTRING) {
        // The path has no default in this form, unlike in Asset.New: the same url can exist under
        // several roots, so the script has to name one.
        self.DisposeAsset(Stack<std::string>::Get(L, 2), Stack<ResManager::AssetPath>::Get(L, 3));
        return 0;
    }
    // The box is tested for null, as is the object inside it, before the casts; an argument that
    // fails either test goes on to the item form below.
    auto* box = detail::ToHostBox(L, 2);
    if (box && box->object) {
        // The cast checks the object's real class at run time, so a texture is recognised whatever
        // static type it was pushed with.
        if (auto* texture = dynamic_cast<vanta::Texture2D*>(box->object)) {
            self.DisposeAsset(texture);
            return 0;
        }
        if (auto* sprite = dynamic_cast<vanta::Sprite*>(box->object)) {
            self.DisposeAsset(sprite);
            return 0;
        }
    }
    // What is neither string, texture nor sprite is read as an Asset item.
    self.DisposeAsset(Stack<std::shared_ptr<Asset>>::Get(L, 2));
    return 0;
}

}  // namespace

// Optional arguments are taken as std::optional and get their defaults in the lambdas, because a
// pointer to a C++ member function doesn't carry default arguments. A default changed in
// ResManager must therefore be changed here too.
void wrap_ResManager(LuaState& state) {
    ClassBuilder<ResManager>(state, "D3GM_Utils.ResManager")
        .Base<vanta::Behaviour>()
        .StaticProperty("Instance", []() -> ResManager* { return &ResManager::Instance(); })
        .StaticProperty("IsInited", []() { return ResManager::IsInited(); })
        .Field("searchPath", &ResManager::searchPath)
        .Field("disposeAssetsOnSceneLoad", &ResManager::disposeAssetsOnSceneLoad)
        .Field("priorityLoadEncrypted", &ResManager::priorityLoadEncrypted)
        .Field("maxLoadingCount", &ResManager::maxLoadingCount)
        .Field("debug", &ResManager::debug)
        .Property("streamingAssetPath", &ResManager::streamingAssetPath)
        .Property("persistentDataPath", &ResManager::persistentDataPath)
        .Property("temporaryCachePath", &ResManager::temporaryCachePath)
        .Method("LoadAsset", &ResManager::LoadAsset)
        .Method("LoadGroup",
                [](lua_State* L) {
                    ResManager& self = Stack<ResManager>::Get(L, 1);
                    // The Lua array is copied into a native list, so entries a script adds to its
                    // table afterwards don't join the load. The items are shared, so what is
                    // loaded shows up on the script's own objects.
                    auto group = std::make_shared<std::vector<AssetPtr>>(Stack<std::vector<AssetPtr>>::Get(L, 2));
                    // Both callbacks are read before loading starts, so a wrong type at index 3 or
                    // 4 raises an error with nothing yet begun. The second one also receives a
                    // float after the array of items.
                    auto onLoaded = GroupCallback<>(L, 3);
                    auto onProgress = GroupCallback<float>(L, 4);
                    self.LoadGroup(group, std::move(onLoaded), std::move(onProgress));
                    return 0;
                })
        .Method("GetAsset", &ResManager::GetAsset)
        .Method("DisposeAsset", &DisposeAsset)
        .Method("RemoveAssetDontDispose", &ResManager::RemoveAssetDontDispose)
        .Method("RemoveFailedAsset", &ResManager::RemoveFailedAsset)
        .Method("ClearFailedAssets", &ResManager::ClearFailedAssets)
        .Method("DisposeAll", [](ResManager& self, std::optional<bool> containCache) {
            // DisposeAll() and DisposeAll(nil) both mean containCache = false; a script has to
            // pass true to include the cache.
            self.DisposeAll(containCache.value_or(false));
        })
        .Static("ReverseBytes",
                [](std::string_view bytes) {
                    // Works on a copy, since Lua strings are immutable; the script gets a new
                    // string and its own stays as it was.
                    auto data = AsBytes(bytes);
                    return AsText(ResManager::ReverseBytes(data));
                })
        .Method("LoadTexture2DFromStreamingAsset",
                [](ResManager& self, const std::string& url, ResManager::TextureCallback onLoaded,
                   std::optional<bool> isAsyncInIOS, std::optional<bool> readOnly, ResManager::UrlCallback onLoadFailed,
                   std::optional<bool> useSearchPath) {
                    // With just a url and a callback, the call becomes isAsyncInIOS = false,
                    // readOnly = true and useSearchPath = true. The options are positional, so a
                    // script passes nil for each one it skips.
                    self.LoadTexture2DFromStreamingAsset(url, std::move(onLoaded), isAsyncInIOS.value_or(false),
                                                         readOnly.value_or(true), std::move(onLoadFailed),
                                                         useSearchPath.value_or(true));
                })
        .Method("LoadSpriteFromStreamingAsset",
                [](ResManager& self, const std::string& url, ResManager::SpriteCallback onLoaded,
                   std::optional<glm::vec2> pivot, std::optional<bool> isAsyncInIOS, ResManager::UrlCallback onLoadFailed,
                   std::optional<bool> useSearchPath, std::optional<vanta::SpriteMeshType> meshType) {
                    // The order differs from the texture version: pivot comes third and moves
                    // isAsyncInIOS to fourth, and there is no readOnly. A missing pivot is (0.5,
                    // 0.5), the centre of the sprite.
                    self.LoadSpriteFromStreamingAsset(url, std::move(onLoaded), pivot.value_or(glm::vec2(0.5f)),
                                                      isAsyncInIOS.value_or(false), std::move(onLoadFailed),
                                                      useSearchPath.value_or(true),
                                                      meshType.value_or(vanta::SpriteMeshType::FullRect));
                });
    WrapAsset(state);
}

}  // namespace LuaFramework::wrap

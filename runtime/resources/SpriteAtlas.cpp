// XML sprite atlases and the direct texture and sprite loaders of the resource manager.
//
// An atlas description p.xml names the image p.png beside it:
//   <TextureAtlas><sprite name="ui/btn/ok" x="0" y="0" width="32" height="32"/>...</TextureAtlas>
// Every child element is one sprite, whatever its element name; "/" in names becomes "_"; x and y
// are measured from the image's top-left corner, y downward.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include <pugixml.hpp>

#include "engine/core/Log.h"
#include "runtime/resources/ContentFetch.h"
#include "runtime/resources/LooseContent.h"
#include "runtime/resources/ResManager.h"

namespace D3GM_Utils {

namespace {

// Tells whether a regular file is there. The error_code overload makes an unreadable or malformed
// path count as false instead of throwing, and a folder of that name is false too.
bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// A decimal number that fills the whole attribute; fractions allowed.
bool ParseNumber(const pugi::xml_node& element, const char* attribute, float& out) {
    // The result is written to `out` only on success; a missing attribute or bad text returns
    // false and leaves the caller's value alone.
    auto value = element.attribute(attribute);
    if (!value) return false;
    std::string_view text = value.value();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // from_chars accepts a leading minus but no plus, so "+12" has its sign dropped here to be
    // read as 12.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The end check makes the number fill the text: "32px" stops after "32" and fails. from_chars
    // also accepts "inf" and "nan", which isfinite turns away before they can reach a rectangle.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(number)) return false;
    out = static_cast<float>(number);
    return true;
}

// Takes the bytes by value, so undoing the reversed order of a ".txt" variant changes only this
// copy. Bytes that do not decode give a null texture, which callers treat as a failed load. The 2
// by 2 size only lasts until LoadImage puts in the real image.
std::shared_ptr<vanta::Texture2D> DecodeClampedTexture(std::vector<std::uint8_t> bytes, bool reversed, bool readOnly) {
    if (reversed) ResManager::ReverseBytes(bytes);
    auto texture = std::make_shared<vanta::Texture2D>(2, 2, vanta::TextureFormat::RGBA32, false);
    if (!texture->LoadImage(bytes, readOnly)) return nullptr;
    texture->setWrapMode(vanta::TextureWrapMode::Clamp);
    return texture;
}

}  // namespace

bool ResManager::ReadSpritesByXML(const std::string& config, Asset& asset, std::string* error) {
    // One bad entry rejects the whole atlas: the sprites built so far are destroyed and the map
    // emptied, so a false result never leaves a partial set behind.
    auto fail = [&](std::string why) {
        for (auto& [name, sprite] : asset.sprites) {
            if (sprite) sprite->Destroy();
        }
        asset.sprites.clear();
        if (error) *error = std::move(why);
        return false;
    };
    // Lets go of earlier sprites without destroying them, unlike `fail`, because on a rebuild
    // other objects may still be showing them.
    asset.sprites.clear();
    if (!asset.texture) return fail("the atlas has no texture");
    pugi::xml_document document;
    auto parsed = document.load_buffer(config.data(), config.size());
    if (!parsed) return fail(std::string("not well-formed XML: ") + parsed.description());
    auto top = document.document_element();
    if (std::string_view(top.name()) != "TextureAtlas") return fail("the top element is not TextureAtlas");
    const float textureHeight = static_cast<float>(asset.texture->height());
    for (auto element : top.children()) {
        // Comments and text between the elements are nodes too and are skipped.
        if (element.type() != pugi::node_element) continue;
        std::string name = element.attribute("name").value();
        std::replace(name.begin(), name.end(), '/', '_');
        float x = 0, y = 0, width = 0, height = 0;
        if (!ParseNumber(element, "x", x) || !ParseNumber(element, "y", y) || !ParseNumber(element, "width", width) ||
            !ParseNumber(element, "height", height)) {
            return fail("sprite '" + name + "' lacks a numeric x, y, width or height");
        }
        // Descriptions measure y from the top, the rectangle from the bottom. In an image 256
        // high, a sprite with y 0 and height 32 gets 256 - 32 - 0 = 224 as its lower edge.
        const vanta::Rect rect{x, textureHeight - height - y, width, height};
        auto sprite = vanta::Sprite::Create(asset.texture, rect, {0.5f, 0.5f}, 100.0f, 1, asset.meshType);
        if (!sprite) return fail("sprite '" + name + "' lies outside the texture");
        sprite->setName(name);
        // Names are compared after the slash replacement, so "a/b" and "a_b" share one key and the
        // later element takes it.
        asset.sprites[name] = sprite;
    }
    return true;
}

vanta::Routine ResManager::LoadSpritesFromXML(std::string config, AssetPtr asset, AssetCallback onLoaded,
                                              AssetCallback onLoadFailed) {
    const auto& url = asset->url;
    // Cuts at the last ".xml": "img/ui.xml" gives "img/ui.png". A url without it just gains
    // ".png".
    const auto cut = url.rfind(".xml");
    const std::string image = (cut == std::string::npos ? url : url.substr(0, cut)) + ".png";
    const std::string base = FileLocation(*asset, image);
    const std::string first = priorityLoadEncrypted ? base + ".txt" : base;
    const std::string second = priorityLoadEncrypted ? base : base + ".txt";

    std::shared_ptr<vanta::Texture2D> texture;
    // `reversed` has to follow whichever candidate supplied the bytes, since only the ".txt" one
    // is stored backwards. It is set again at each switch between `first` and `second`.
    bool reversed = priorityLoadEncrypted;
    // Tries both names as local files first, which needs no waiting. Only when neither can be read
    // does the routine go on to fetches, trying the names in the same order.
    auto read = ReadFileBytes(first);
    if (!read) {
        read = ReadFileBytes(second);
        reversed = !priorityLoadEncrypted;
    }
    if (read) {
        texture = DecodeClampedTexture(std::move(*read), reversed, asset->textureReadonly);
    } else {
        reversed = priorityLoadEncrypted;
        auto request = StartFetch(first);
        // Capturing `request` by reference works across the wait because the local lives in the
        // routine's own frame.
        co_await vanta::WaitUntil([&request] { return request->isDone(); });
        if (!FetchError(*request).empty()) {
            reversed = !priorityLoadEncrypted;
            request = StartFetch(second);
            co_await vanta::WaitUntil([&request] { return request->isDone(); });
        }
        if (FetchError(*request).empty()) texture = DecodeClampedTexture(request->data(), reversed, asset->textureReadonly);
        request.reset();
    }

    std::string why;
    if (texture) {
        texture->setName(image.substr(image.rfind('/') == std::string::npos ? 0 : image.rfind('/') + 1));
        // The texture must be on the item before the description is read, since ReadSpritesByXML
        // takes the height and the sprites from it.
        asset->texture = texture;
        if (ReadSpritesByXML(config, *asset, &why)) {
            HandleLoadedAsset(asset, onLoaded);
            co_return;
        }
        if (debug) vanta::Log::Warning("ResManager>>>>> " + url + ": " + why);
        // The sprites are already gone by now; the texture follows, so the failed item does not
        // keep a destroyed one.
        texture->Destroy();
        asset->texture.reset();
    }
    // Reached for a missing or undecodable image as well as for a bad description; success has
    // returned above.
    HandleAssetFail(asset, onLoadFailed);
}

void ResManager::LoadTexture2DFromStreamingAsset(const std::string& url, TextureCallback onLoaded, bool /*isAsyncInIOS*/,
                                                 bool readOnly, UrlCallback onLoadFailed, bool useSearchPath) {
    const std::string search = useSearchPath ? searchPath : std::string();
    if (auto* loose = LuaFramework::CurrentLooseContent()) {
        // A loose file that is found wins over both the writable and the streaming folder.
        if (auto found = loose->FileFor(search + url)) {
            StartRoutine(FetchTexture("file://" + found->string(), std::move(onLoaded), readOnly, std::move(onLoadFailed)));
            return;
        }
    }
    const std::string inWritable = persistentFolder_ + search + url;
    const std::string prefix =
        FileExists(inWritable) || FileExists(inWritable + ".txt") ? persistentDataPath_ : streamingAssetPath_;
    StartRoutine(FetchTexture(prefix + search + url, std::move(onLoaded), readOnly, std::move(onLoadFailed)));
}

void ResManager::LoadSpriteFromStreamingAsset(const std::string& url, SpriteCallback onLoaded, glm::vec2 pivot,
                                              bool isAsyncInIOS, UrlCallback onLoadFailed, bool useSearchPath,
                                              vanta::SpriteMeshType meshType) {
    // Stays empty when the caller passed no callback, so FetchTexture can stop before decoding an
    // image nobody would own.
    TextureCallback made;
    if (onLoaded) {
        made = [onLoaded = std::move(onLoaded), pivot, meshType](std::shared_ptr<vanta::Texture2D> texture) {
            onLoaded(vanta::Sprite::CreateWhole(std::move(texture), pivot, 100.0f, 0, meshType));
        };
    }
    // Passes false for readOnly, so the texture under the sprite keeps its main-memory copy.
    LoadTexture2DFromStreamingAsset(url, std::move(made), isAsyncInIOS, false, std::move(onLoadFailed), useSearchPath);
}

// Strings and callbacks come by value because the routine runs on after its caller has returned.
vanta::Routine ResManager::FetchTexture(std::string url, TextureCallback onLoaded, bool readOnly,
                                        UrlCallback onLoadFailed) {
    bool encrypted = priorityLoadEncrypted;
    auto request = StartFetch(priorityLoadEncrypted ? url + ".txt" : url);
    co_await vanta::WaitUntil([&request] { return request->isDone(); });
    if (!FetchError(*request).empty()) {
        encrypted = !priorityLoadEncrypted;
        request = StartFetch(priorityLoadEncrypted ? url : url + ".txt");
        co_await vanta::WaitUntil([&request] { return request->isDone(); });
    }
    if (!FetchError(*request).empty()) {
        if (debug) vanta::Log::Warning("ResManager>>>>> LoadTexture2DFromStreamingAsset Fail:" + url);
        onLoadFailed(url);
        co_return;
    }
    // With nobody to take the texture, a successful fetch ends here undecoded, and neither
    // callback runs.
    if (!onLoaded) co_return;
    auto texture = DecodeClampedTexture(request->data(), encrypted, readOnly);
    request.reset();
    if (!texture) {
        // Bytes that are no image are as good as a missing file to the caller.
        if (debug) vanta::Log::Warning("ResManager>>>>> LoadTexture2DFromStreamingAsset Fail:" + url);
        onLoadFailed(url);
        co_return;
    }
    onLoaded(texture);
}

}  // namespace D3GM_Utils

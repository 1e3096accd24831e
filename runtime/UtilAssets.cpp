// Texture, font and memory helpers of Util.
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/image/ImageCodec.h"
#include "engine/image/RenderTexture.h"
#include "engine/image/Texture2D.h"
#include "engine/resources/AssetUnloading.h"
#include "engine/text/Font.h"
#include "runtime/Util.h"
#include "runtime/resources/ContentFetch.h"

namespace LuaFramework {

namespace {

std::function<void()>& LuaCollector() {
    static std::function<void()> collector;
    return collector;
}

}  // namespace

std::shared_ptr<vanta::Texture2D> Util::LoadTexture2D(const std::string& relativePath, bool readOnly) {
    const auto& app = vanta::App();
    // Only a plain streaming folder can be searched; on Android it is a URL into the package.
    for (const auto& folder : {app.persistentDataPath, app.streamingAssetsPath}) {
        auto bytes = D3GM_Utils::ReadWholeFile(folder.string() + "/" + relativePath);
        if (!bytes) continue;
        auto texture = std::make_shared<vanta::Texture2D>(2, 2, vanta::TextureFormat::ARGB32, false, true);
        if (!texture->LoadImage(*bytes, readOnly)) {
            vanta::Log::Warning("Util.LoadTexture2D: not an image: " + relativePath);
            return nullptr;
        }
        return texture;
    }
    return nullptr;
}

void Util::SetLuaCollector(std::function<void()> collector) { LuaCollector() = std::move(collector); }

void Util::ClearMemory() {
    // The host has no managed heap of its own to collect: memory is released as owners let go.
    vanta::UnloadUnusedAssets();
    if (auto& collect = LuaCollector()) collect();
}

std::shared_ptr<vanta::Font> Util::GetBuildInFont() { return vanta::Font::BuiltIn(); }

std::shared_ptr<vanta::Texture2D> Util::RenderTextureToTexture2D(vanta::RenderTexture* rt, const vanta::Rect& rect) {
    if (!rt) return nullptr;
    // The rect comes from scripts: anything that is no pixel area of a possible image is refused
    // before it reaches integer conversions.
    auto inRange = [](float value, float low) {
        return std::isfinite(value) && value >= low && value <= static_cast<float>(vanta::kMaxImageSide);
    };
    if (!inRange(rect.width, 1.0f) || !inRange(rect.height, 1.0f) || !inRange(std::abs(rect.x), 0.0f) ||
        !inRange(std::abs(rect.y), 0.0f)) {
        throw std::invalid_argument("RenderTextureToTexture2D: the rect is no pixel area of 1 to " +
                                    std::to_string(vanta::kMaxImageSide) + " pixels a side");
    }
    auto texture = std::make_shared<vanta::Texture2D>(static_cast<int>(rect.width), static_cast<int>(rect.height),
                                                      vanta::TextureFormat::ARGB32, false);
    vanta::RenderTexture::active = rt;
    texture->ReadPixels(rect, 0, 0);
    texture->Apply();
    vanta::RenderTexture::active = nullptr;
    return texture;
}

void Util::SaveRenderTexture(const std::filesystem::path& filePath, vanta::RenderTexture* rt) {
    if (!rt) return;
    auto texture = RenderTextureToTexture2D(
        rt, vanta::Rect{0, 0, static_cast<float>(rt->width()), static_cast<float>(rt->height())});
    SaveTexture2D(filePath, texture.get());
}

void Util::SaveTexture2D(const std::filesystem::path& filePath, const vanta::Texture2D* texture) {
    if (!texture) return;
    auto png = texture->EncodeToPNG();
    if (png.empty()) return;  // the encoder has said why
    WriteBytes(filePath, std::span<const std::uint8_t>(png));
}

}  // namespace LuaFramework

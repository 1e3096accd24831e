/*
 * Copies one image into another, tinted and scaled, either through a drawing backend or pixel by
 * pixel on the CPU. Blit works out the tint and whether the copy changes anything, then offers the
 * work to the function stored by SetBlitter and falls back to BlitPixels. The stored function is
 * shared by the whole program, so setting a new one replaces the old.
 */
#include "engine/render/Graphics.h"

#include <algorithm>
#include <utility>

#include "engine/image/RenderTexture.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"

namespace vanta {
namespace {

// Built on the first call, so SetBlitter works even during static initialisation.
Graphics::Blitter& CurrentBlitter() {
    static Graphics::Blitter blitter;
    return blitter;
}

// Adding 0.5 before the cast rounds to nearest: 255 times 0.3 is 76.5 and gives 77. The clamp
// comes first, so the largest value is 255.5, which still truncates to 255.
std::uint8_t Tinted(std::uint8_t channel, float tint) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(channel) * tint, 0.0f, 255.0f) + 0.5f);
}

}  // namespace

void Graphics::SetBlitter(Blitter blitter) { CurrentBlitter() = std::move(blitter); }

void Graphics::BlitPixels(const PixelView& source, const PixelTarget& destination, glm::vec4 tint) {
    if (source.width <= 0 || source.height <= 0 || destination.width <= 0 || destination.height <= 0) return;
    const bool plain = tint == glm::vec4(1.0f);
    const bool sameSize = source.width == destination.width && source.height == destination.height;
    if (plain && sameSize) {
        std::copy(source.pixels.begin(), source.pixels.end(), destination.pixels.begin());
        return;
    }
    // Scaling 2 rows to 4 reads source rows 0, 0, 1, 1. The row stays below the source height
    // because 2y + 1 is less than twice the destination's height.
    for (int y = 0; y < destination.height; ++y) {
        // The texel under the pixel's centre, in integers: floor((y + 0.5) * sh / dh).
        int sy = static_cast<int>((2LL * y + 1) * source.height / (2LL * destination.height));
        const Color32* row = source.pixels.data() + static_cast<std::size_t>(sy) * source.width;
        Color32* out = destination.pixels.data() + static_cast<std::size_t>(y) * destination.width;
        for (int x = 0; x < destination.width; ++x) {
            int sx = static_cast<int>((2LL * x + 1) * source.width / (2LL * destination.width));
            Color32 c = row[sx];
            out[x] = plain ? c : Color32{Tinted(c.r, tint.r), Tinted(c.g, tint.g), Tinted(c.b, tint.b), Tinted(c.a, tint.a)};
        }
    }
}

void Graphics::Blit(const RenderTexture& source, RenderTexture& destination, const Material* material) {
    static const int kColor = Shader::PropertyToID("_Color");
    glm::vec4 tint = material ? material->FindColor(kColor).value_or(glm::vec4(1.0f)) : glm::vec4(1.0f);
    const bool sameSize = source.width() == destination.width() && source.height() == destination.height();
    const bool plainCopy = tint == glm::vec4(1.0f) && sameSize;
    if (&source == &destination) {
        if (plainCopy) return;
        // A tint in place: the copy must not read what it already wrote.
        std::vector<Color32> copy(source.pixels().begin(), source.pixels().end());
        BlitPixels(PixelView{copy, source.width(), source.height()},
                   PixelTarget{destination.pixels(), destination.width(), destination.height()}, tint);
        return;
    }
    // A copy that changes nothing of pixels the CPU holds is a memory copy: a trip through the
    // GPU and back costs more.
    const Blitter& blitter = CurrentBlitter();
    // The tests run left to right, so an empty blitter is never called, and a false result falls
    // through to the CPU copy.
    if (blitter && (!plainCopy || source.gpuNewer()) && blitter(source, destination, tint)) return;
    BlitPixels(PixelView{source.pixels(), source.width(), source.height()},
               PixelTarget{destination.pixelsToOverwrite(), destination.width(), destination.height()}, tint);
}

}  // namespace vanta

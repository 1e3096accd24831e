#pragma once
// Copies between images, for scripts' image post-processing (OnRenderImage, RenderEvents.h).
//
// Blit copies `source` into `destination`, scaled to the destination's size with the nearest
// texel (the texel under each destination pixel's centre), each texel times the material's
// colour (_Color; white without a material or colour). With a drawing backend attached a copy
// that tints or scales runs on the GPU; without one, on the CPU, with the same result (up to a
// rounding step per channel). A copy that changes nothing (same size, white) of pixels the CPU
// holds is a memory copy; of pixels the GPU holds (a camera's captured image), a GPU copy, so an
// image effect that only blits never reads the frame back.
#include <functional>
#include <span>

#include <glm/glm.hpp>

#include "engine/image/ImageTypes.h"

namespace vanta {

class Material;
class RenderTexture;

struct PixelView {
    std::span<const Color32> pixels;  // bottom row first
    int width = 0;
    int height = 0;
};

struct PixelTarget {
    std::span<Color32> pixels;  // bottom row first
    int width = 0;
    int height = 0;
};

class Graphics {
public:
    static void Blit(const RenderTexture& source, RenderTexture& destination, const Material* material = nullptr);

    // The GPU path of a drawing backend: fills `destination` (on the GPU; see RenderTexture's
    // GpuPixels) and returns true, or returns false to leave the copy to the CPU. Never called
    // with the same image both ways. Empty: no backend.
    using Blitter = std::function<bool(const RenderTexture& source, RenderTexture& destination, glm::vec4 tint)>;
    static void SetBlitter(Blitter blitter);

    // The CPU copy, also the reference the GPU path matches.
    static void BlitPixels(const PixelView& source, const PixelTarget& destination, glm::vec4 tint);
};

}  // namespace vanta

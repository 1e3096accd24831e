/*
 * Keeps a texture's CPU buffer in step with newer pixels a drawing backend may hold. A set gpu_
 * means a fetch is pending: reads and partial writes do it first, while full overwrites drop it.
 * Non-const access also raises cpuVersion_.
 */
#include "engine/image/RenderTexture.h"

#include <algorithm>

#include "engine/image/ImageCodec.h"

namespace vanta {

// The buffer is sized from the clamped members, which are declared before it and so are already
// set.
RenderTexture::RenderTexture(int width, int height, int depthBits)
    : width_(std::clamp(width, 1, kMaxImageSide)),
      height_(std::clamp(height, 1, kMaxImageSide)),
      depthBits_(depthBits),
      pixels_(static_cast<std::size_t>(width_) * height_) {}

void RenderTexture::FetchFromGpu() const {
    if (!gpu_) return;
    // Gone (the backend was destroyed): the buffer keeps what it had.
    std::shared_ptr<GpuPixels> source = std::move(gpu_);
    // gpu_ is already empty here, so a failed fetch is not tried again.
    source->Fetch(pixels_);
}

void RenderTexture::Clear(Color32 colour) {
    gpu_.reset();  // every pixel is overwritten: nothing to fetch
    ++cpuVersion_;
    std::fill(pixels_.begin(), pixels_.end(), colour);
}

std::span<Color32> RenderTexture::pixels() {
    FetchFromGpu();
    // Counted when the span is handed out; later writes through a kept span are not counted.
    ++cpuVersion_;
    return pixels_;
}

std::span<Color32> RenderTexture::pixelsToOverwrite() {
    gpu_.reset();
    ++cpuVersion_;
    return pixels_;
}

std::span<const Color32> RenderTexture::pixels() const {
    FetchFromGpu();
    return pixels_;
}

Color32 RenderTexture::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    FetchFromGpu();
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void RenderTexture::SetPixel(int x, int y, Color32 colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Fetched first, since the other pixels must survive.
    FetchFromGpu();
    ++cpuVersion_;
    pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
}

}  // namespace vanta

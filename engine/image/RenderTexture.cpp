#include "engine/image/RenderTexture.h"

#include <algorithm>

#include "engine/image/ImageCodec.h"

namespace vanta {

RenderTexture::RenderTexture(int width, int height, int depthBits)
    : width_(std::clamp(width, 1, kMaxImageSide)),
      height_(std::clamp(height, 1, kMaxImageSide)),
      depthBits_(depthBits),
      pixels_(static_cast<std::size_t>(width_) * height_) {}

void RenderTexture::Clear(Color32 colour) { std::fill(pixels_.begin(), pixels_.end(), colour); }

Color32 RenderTexture::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void RenderTexture::SetPixel(int x, int y, Color32 colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
}

}  // namespace vanta

#pragma once
// A render target as a plain pixel buffer (RGBA8, bottom row first). Whatever draws writes into
// pixels(); Texture2D::ReadPixels reads from the active one.
#include <span>
#include <string>
#include <vector>

#include "engine/image/ImageTypes.h"
#include "engine/scene/Object.h"

namespace vanta {

class RenderTexture : public Object {
public:
    // Sizes are clamped to 1..kMaxImageSide.
    RenderTexture(int width, int height, int depthBits = 24);

    // The current render target; empty means the screen. A destroyed target reads as empty.
    static inline Ref<RenderTexture> active;

    std::string name() const override { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    int width() const { return width_; }
    int height() const { return height_; }
    int depthBits() const { return depthBits_; }

    void Clear(Color32 colour);
    std::span<Color32> pixels() { return pixels_; }
    std::span<const Color32> pixels() const { return pixels_; }
    // Out-of-range coordinates read transparent black and write nothing.
    Color32 GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color32 colour);

private:
    std::string name_;
    int width_;
    int height_;
    int depthBits_;
    std::vector<Color32> pixels_;
};

}  // namespace vanta

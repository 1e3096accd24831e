#pragma once
// A render target as a plain pixel buffer (RGBA8, bottom row first). Whatever draws writes into
// pixels(); Texture2D::ReadPixels reads from the active one.
//
// A drawing backend may hold newer pixels than the buffer in a texture of its own (a camera's
// image it captured, a blit it did on the GPU): it says so with SetGpuNewer, and the first CPU
// access of the pixels (pixels(), GetPixel, SetPixel) fetches them into the buffer. Every
// non-const access counts as a CPU write (cpuVersion), so the backend knows when its copy is stale.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/image/ImageTypes.h"
#include "engine/scene/Object.h"

namespace vanta {

// Pixels a drawing backend holds for one render texture.
class GpuPixels {
public:
    virtual ~GpuPixels() = default;
    // Writes the pixels into `out` (the texture's size, bottom row first); false when they are gone.
    virtual bool Fetch(std::span<Color32> out) = 0;
};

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
    std::span<Color32> pixels();
    std::span<const Color32> pixels() const;
    // For a writer that sets every pixel: what the backend holds is dropped, not fetched.
    std::span<Color32> pixelsToOverwrite();
    // Out-of-range coordinates read transparent black and write nothing.
    Color32 GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color32 colour);

    // For a drawing backend: its copy is newer than the buffer until the next CPU access.
    void SetGpuNewer(std::shared_ptr<GpuPixels> source) { gpu_ = std::move(source); }
    bool gpuNewer() const { return gpu_ != nullptr; }
    std::uint64_t cpuVersion() const { return cpuVersion_; }

private:
    void FetchFromGpu() const;

    std::string name_;
    int width_;
    int height_;
    int depthBits_;
    std::uint64_t cpuVersion_ = 0;
    // Fetching on a const read still leaves the pixels the same to the reader.
    mutable std::shared_ptr<GpuPixels> gpu_;
    mutable std::vector<Color32> pixels_;
};

}  // namespace vanta

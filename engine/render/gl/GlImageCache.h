#pragma once
// Private to engine/render/gl: the GPU copies of render textures (a camera's captured image, the
// images Graphics::Blit writes), so image effects that only blit never read the frame back.
//
// A copy is made at the image's first use, uploaded from the CPU pixels when they changed since
// (the image's cpuVersion), and marked the newest after the GPU wrote it: the image then fetches
// it on its next CPU access (RenderTexture's GpuPixels). A copy is dropped once its image is gone;
// FetchAll hands every pending copy to its image before the context goes away.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/render/gl/GlObjects.h"
#include "engine/scene/Object.h"

namespace vanta {
class RenderTexture;
}

namespace vanta::gl {

struct GlImage {
    GlTexture texture;
    GlFramebuffer frame;  // the texture as colour attachment
    int width = 0, height = 0;
    std::uint64_t version = ~std::uint64_t{0};  // the image's cpuVersion the texture matches
};

class GlImageCache {
public:
    // The copy of `image`; with `upload`, brought up to the CPU pixels when they are newer.
    GlImage& Get(const RenderTexture& image, bool upload);
    // The GPU just wrote the copy: it is the image's newest pixels.
    void MarkWritten(RenderTexture& image, GlImage& copy);
    void Purge();
    void FetchAll();
    // CPU reads of GPU-held pixels so far.
    int fetches() const { return *fetches_; }

private:
    struct Entry {
        Ref<RenderTexture> owner;
        std::shared_ptr<GlImage> image;
    };
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::shared_ptr<int> fetches_ = std::make_shared<int>(0);
};

}  // namespace vanta::gl

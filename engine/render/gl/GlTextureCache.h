#pragma once
// Private to engine/render/gl: the GPU copies of engine textures.
//
// A texture is uploaded when it is applied (the renderer installs the engine's uploader) or, for
// one applied before the renderer existed, at its first draw from its readable pixels. A copy is
// replaced when the texture's revision moved on and dropped once the texture is gone.
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>

#include "engine/image/ImageTypes.h"
#include "engine/render/gl/GlObjects.h"

namespace vanta {
class Texture2D;
struct Lifetime;
}

namespace vanta::gl {

class GlTextureCache {
public:
    GlTextureCache();
    // The GL name to sample for the texture; the white texture for none or one that cannot be
    // uploaded (not readable and never applied while the renderer ran).
    GLuint Get(const Texture2D* texture);
    void Upload(const Texture2D& texture, std::span<const Color32> pixels);
    // Drops copies of textures that no longer exist.
    void Purge();
    GLuint white() const { return white_.id(); }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        GlTexture texture;
        std::uint64_t revision = 0;
        std::weak_ptr<const Lifetime> lifetime;
        int width = 0, height = 0;
    };
    std::unordered_map<std::uint64_t, Entry> entries_;
    GlTexture white_;
};

}  // namespace vanta::gl

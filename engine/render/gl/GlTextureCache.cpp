/*
 * Keeps one GL texture per engine texture, keyed by instance id, with a one-pixel white texture
 * used when there is nothing to draw from. Get compares revisions and uploads readable textures
 * that changed, while Upload can also be called directly with pixels the caller supplies. Both
 * reapply the wrap and filter settings and work through the active texture unit's 2D binding,
 * which they may change.
 */
#include "engine/render/gl/GlTextureCache.h"

#include "engine/image/Texture2D.h"

namespace vanta::gl {
namespace {

void ApplySampling(const Texture2D& texture) {
    GLint wrap = GL_REPEAT;
    switch (texture.wrapMode()) {
        case TextureWrapMode::Repeat: wrap = GL_REPEAT; break;
        case TextureWrapMode::Clamp: wrap = GL_CLAMP_TO_EDGE; break;
        case TextureWrapMode::Mirror: wrap = GL_MIRRORED_REPEAT; break;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    bool mips = texture.mipmap();
    // Mipmap filters are chosen only for textures with mipmaps; under them a larger texture
    // without its smaller levels would be incomplete. Magnification has no mipmap variants.
    GLint minFilter = GL_LINEAR, magFilter = GL_LINEAR;
    switch (texture.filterMode()) {
        case FilterMode::Point:
            minFilter = mips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
            magFilter = GL_NEAREST;
            break;
        case FilterMode::Bilinear: minFilter = mips ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR; break;
        case FilterMode::Trilinear: minFilter = mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR; break;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
}

}  // namespace

GlTextureCache::GlTextureCache() : white_(MakeTexture()) {
    const Color32 white{255, 255, 255, 255};
    glBindTexture(GL_TEXTURE_2D, white_.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void GlTextureCache::Upload(const Texture2D& texture, std::span<const Color32> pixels) {
    // Pixels that do not fill the texture exactly are ignored before an entry is made; a 4 by 2
    // texture needs 8.
    if (pixels.size() != static_cast<std::size_t>(texture.width()) * texture.height()) return;
    Entry& entry = entries_[texture.instanceId()];
    if (!entry.texture) entry.texture = MakeTexture();
    entry.lifetime = texture.lifetime();
    entry.revision = texture.revision();
    glBindTexture(GL_TEXTURE_2D, entry.texture.id());
    // Rows are bottom first, as GL expects them; rows of any width are packed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Storage of the same size is overwritten in place; otherwise it is allocated again.
    if (entry.width == texture.width() && entry.height == texture.height()) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width(), texture.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width(), texture.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        entry.width = texture.width();
        entry.height = texture.height();
    }
    // Runs after the upload, since the smaller levels are computed from level 0.
    if (texture.mipmap()) glGenerateMipmap(GL_TEXTURE_2D);
    ApplySampling(texture);
}

GLuint GlTextureCache::Get(const Texture2D* texture) {
    if (!texture) return white_.id();
    auto found = entries_.find(texture->instanceId());
    bool stale = found == entries_.end() || found->second.revision != texture->revision();
    if (stale && texture->isReadable()) {
        Upload(*texture, texture->pixels());
        found = entries_.find(texture->instanceId());
    }
    // There is no entry here when the texture is not readable or its upload was rejected. An
    // unreadable texture that has an entry keeps its last uploaded pixels.
    if (found == entries_.end() || !found->second.texture) return white_.id();
    Entry& entry = found->second;
    // Sampling settings may change without an upload.
    glBindTexture(GL_TEXTURE_2D, entry.texture.id());
    ApplySampling(*texture);
    return entry.texture.id();
}

void GlTextureCache::Purge() {
    std::erase_if(entries_, [](const auto& item) {
        auto life = item.second.lifetime.lock();
        return !life || !life->alive;
    });
}

}  // namespace vanta::gl

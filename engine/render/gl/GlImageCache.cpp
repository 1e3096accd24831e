/*
 * Pairs render textures with GPU copies and moves pixels between the two sides when one is out of
 * date. Get finds or creates the copy and uploads newer CPU pixels; after drawing into it, the
 * caller reports through MarkWritten, which hands the image a GlImagePixels object that can read
 * the copy back later. That object holds weak references, so it neither keeps GL objects alive nor
 * needs the cache to outlive it. The GL calls need the context to be current.
 */
#include "engine/render/gl/GlImageCache.h"

#include <span>
#include <utility>

#include "engine/image/RenderTexture.h"

namespace vanta::gl {
namespace {

class GlImagePixels final : public GpuPixels {
public:
    GlImagePixels(std::weak_ptr<GlImage> image, std::weak_ptr<int> fetches)
        : image_(std::move(image)), fetches_(std::move(fetches)) {}

    bool Fetch(std::span<Color32> out) override {
        auto image = image_.lock();
        // The buffer must hold exactly the copy's pixels, 2048 for a 64 by 32 image; a dropped or
        // replaced copy fails here.
        if (!image || out.size() != static_cast<std::size_t>(image->width) * image->height) return false;
        // A CPU access can trigger this between other GL work, so the read binding and pack
        // settings are saved and put back.
        GLint readFrame = 0, packAlignment = 0, packRowLength = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFrame);
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, image->frame.id());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glReadPixels(0, 0, image->width, image->height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFrame));
        if (auto fetches = fetches_.lock()) ++*fetches;
        return true;
    }

private:
    std::weak_ptr<GlImage> image_;
    std::weak_ptr<int> fetches_;
};

}  // namespace

GlImage& GlImageCache::Get(const RenderTexture& image, bool upload) {
    Entry& entry = entries_[image.instanceId()];
    // A size change replaces the whole GlImage, which expires the weak reference held by earlier
    // readers.
    if (!entry.image || entry.image->width != image.width() || entry.image->height != image.height()) {
        entry.owner = const_cast<RenderTexture*>(&image);
        entry.image = std::make_shared<GlImage>();
        GlImage& fresh = *entry.image;
        fresh.texture = MakeTexture();
        fresh.frame = MakeFramebuffer();
        fresh.width = image.width();
        fresh.height = image.height();
        GLint texture = 0, drawFrame = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFrame);
        glBindTexture(GL_TEXTURE_2D, fresh.texture.id());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The storage starts undefined; the all-ones version marks it as matching no CPU state
        // yet.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, fresh.width, fresh.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fresh.frame.id());
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fresh.texture.id(), 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFrame));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    }
    GlImage& copy = *entry.image;
    // An image whose newest pixels are on the GPU is current there (they are this copy's or, for
    // an image another renderer wrote, reading them here would fetch them anyway).
    if (upload && copy.version != image.cpuVersion() && !image.gpuNewer()) {
        GLint texture = 0, unpackAlignment = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
        glBindTexture(GL_TEXTURE_2D, copy.texture.id());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, copy.width, copy.height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels().data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        copy.version = image.cpuVersion();
    }
    return copy;
}

void GlImageCache::MarkWritten(RenderTexture& image, GlImage& copy) {
    // Recording the CPU version keeps a later Get from uploading older CPU pixels over what the
    // GPU drew.
    copy.version = image.cpuVersion();
    auto found = entries_.find(image.instanceId());
    // A copy that is no longer the cached one is not announced to the image.
    if (found == entries_.end() || found->second.image.get() != &copy) return;
    image.SetGpuNewer(std::make_shared<GlImagePixels>(found->second.image, fetches_));
}

void GlImageCache::Purge() {
    // Erasing drops the cache's reference to the GlImage, whose handles delete the GL names.
    std::erase_if(entries_, [](const auto& item) { return !item.second.owner; });
}

void GlImageCache::FetchAll() {
    for (auto& [id, entry] : entries_) {
        // The pixels are discarded; the call is made for the fetch it triggers.
        if (RenderTexture* image = entry.owner.get(); image && image->gpuNewer()) (void)std::as_const(*image).pixels();
    }
}

}  // namespace vanta::gl

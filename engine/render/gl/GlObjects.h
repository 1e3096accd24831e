/*
 * Wraps OpenGL names in one handle template, with a small deleter type per kind of object choosing
 * the matching glDelete call. The Make functions generate a name and return it already owned, so a
 * caller has no raw name to release.
 */
#pragma once
// Private to engine/render/gl: OpenGL names owned by move-only RAII handles. Deleting needs the
// context that made the name to be current, as it is for the renderer's whole life.
#include <epoxy/gl.h>

#include <utility>

namespace vanta::gl {

// Id 0 means empty, and a non-empty handle is the sole owner of its name. Copying is disabled
// because two handles would delete the same name twice.
template <typename Deleter>
class GlHandle {
public:
    GlHandle() = default;
    // Takes ownership of a name made elsewhere, such as the result of glCreateShader.
    explicit GlHandle(GLuint id) : id_(id) {}
    ~GlHandle() { Reset(); }
    // Zeroes the source so its destructor deletes nothing.
    GlHandle(GlHandle&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    GlHandle& operator=(GlHandle&& other) noexcept {
        // Without this test a self-move would delete the name and leave the handle empty.
        if (this != &other) {
            Reset();
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    GlHandle(const GlHandle&) = delete;
    GlHandle& operator=(const GlHandle&) = delete;

    GLuint id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    void Reset() {
        if (id_ != 0) Deleter{}(id_);
        // Zeroing the id makes a second Reset harmless.
        id_ = 0;
    }

private:
    GLuint id_ = 0;
};

struct BufferDeleter {
    void operator()(GLuint id) const { glDeleteBuffers(1, &id); }
};
struct VertexArrayDeleter {
    void operator()(GLuint id) const { glDeleteVertexArrays(1, &id); }
};
struct TextureDeleter {
    void operator()(GLuint id) const { glDeleteTextures(1, &id); }
};
struct FramebufferDeleter {
    void operator()(GLuint id) const { glDeleteFramebuffers(1, &id); }
};
struct RenderbufferDeleter {
    void operator()(GLuint id) const { glDeleteRenderbuffers(1, &id); }
};
struct ProgramDeleter {
    void operator()(GLuint id) const { glDeleteProgram(id); }
};
struct ShaderDeleter {
    void operator()(GLuint id) const { glDeleteShader(id); }
};

using GlBuffer = GlHandle<BufferDeleter>;
using GlVertexArray = GlHandle<VertexArrayDeleter>;
using GlTexture = GlHandle<TextureDeleter>;
using GlFramebuffer = GlHandle<FramebufferDeleter>;
using GlRenderbuffer = GlHandle<RenderbufferDeleter>;
using GlProgram = GlHandle<ProgramDeleter>;
using GlShader = GlHandle<ShaderDeleter>;

// glGenBuffers reserves a name; the buffer object itself comes into being when the name is first
// bound.
inline GlBuffer MakeBuffer() {
    GLuint id = 0;
    glGenBuffers(1, &id);
    return GlBuffer(id);
}
inline GlVertexArray MakeVertexArray() {
    GLuint id = 0;
    glGenVertexArrays(1, &id);
    return GlVertexArray(id);
}
inline GlTexture MakeTexture() {
    GLuint id = 0;
    glGenTextures(1, &id);
    return GlTexture(id);
}
inline GlFramebuffer MakeFramebuffer() {
    GLuint id = 0;
    glGenFramebuffers(1, &id);
    return GlFramebuffer(id);
}
inline GlRenderbuffer MakeRenderbuffer() {
    GLuint id = 0;
    glGenRenderbuffers(1, &id);
    return GlRenderbuffer(id);
}

}  // namespace vanta::gl

/*
 * Draws the engine's cameras, meshes and canvases into a frame buffer of its own, which Present
 * copies to the window and ReadFrame to memory. Draw hands the Impl to the frame builder as its
 * PassDrawer: BeginFrame sizes and clears the frame and uploads the UI vertices, DrawPass draws
 * one camera's meshes and then its canvases, and EndFrame adds the overlays and marks the frame as
 * drawn. ReadPassImage and WritePassImage move a camera's pixels between the frame and an image.
 * Attach routes rendering, texture uploads, screen reads and blits here until Detach. The GL
 * context must be current throughout.
 */
#include "engine/render/gl/Renderer.h"

#include <algorithm>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "engine/core/Log.h"
#include "engine/image/RenderTexture.h"
#include "engine/image/Texture2D.h"
#include "engine/render/Graphics.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/gl/GlImageCache.h"
#include "engine/render/gl/GlMeshCache.h"
#include "engine/render/gl/GlObjects.h"
#include "engine/render/gl/GlShaders.h"
#include "engine/render/gl/GlTextureCache.h"

namespace vanta::gl {
namespace {

const char* kUiVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
    vUv = aUv;
    vColor = aColor;
}
)";

// There is no untextured variant: a batch without a texture samples the cache's white texture, so
// the product is the vertex colour alone.
const char* kUiFragmentShader = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    fragColor = texture(uTexture, vUv) * vColor;
}
)";

// uTextureTransform holds the scale in xy and the offset in zw: a coordinate of 0.5 with scale 2
// and offset 0.25 samples at 1.25. The normal is not normalised here; the fragment shader does
// that after interpolation.
const char* kMeshVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProjection;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform vec4 uTextureTransform;
out vec3 vNormal;
out vec2 vUv;
void main() {
    gl_Position = uViewProjection * (uModel * vec4(aPosition, 1.0));
    vNormal = uNormalMatrix * aNormal;
    vUv = aUv * uTextureTransform.xy + uTextureTransform.zw;
}
)";

// Compiled twice: with TEXTURED defined, and without for untextured materials, which then skip
// the sampling (most of a software rasteriser's fragment cost).
const char* kMeshFragmentShader = R"(
in vec3 vNormal;
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uColor;
uniform int uLit;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
out vec4 fragColor;
void main() {
#ifdef TEXTURED
    vec4 base = texture(uTexture, vUv) * uColor;
#else
    vec4 base = uColor;
#endif
    if (uLit == 1) {
        float len = length(vNormal);
        float diffuse = len > 1e-6 ? max(dot(vNormal / len, -uLightDirection), 0.0) : 0.0;
        base.rgb *= uAmbient + uLightColor * diffuse;
    }
    fragColor = base;
}
)";

// Writes into the bound buffer, growing its store only when the data outgrew it.
void UploadGrowing(GLenum target, std::size_t& capacity, const void* data, std::size_t bytes) {
    // Doubling keeps reallocation rare: with 100 bytes of room, 120 bytes grow the store to 200,
    // while 500 bytes grow it to exactly 500. The capacity must belong to the buffer bound at the
    // target, or the write below could run past its store.
    if (bytes > capacity) {
        capacity = std::max(bytes, capacity * 2);
        glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

// Copies an image by whole texels: the texel under each pixel's centre, times the tint, in integers
// so the result is the CPU copy's (Graphics.h).
const char* kBlitVertexShader = R"(#version 330 core
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Integer arithmetic picks the texel under the pixel's centre without rounding differences. From 4
// texels to 2 pixels, pixel 0 takes (1 * 4) / 4 = 1 and pixel 1 takes (3 * 4) / 4 = 3. From 2 to
// 4, the pixels take 0, 0, 1, 1. The result stays below the source size, because 2 * pixel + 1 is
// less than twice the target size.
const char* kBlitFragmentShader = R"(#version 330 core
uniform sampler2D uSource;
uniform ivec2 uSourceSize;
uniform ivec2 uTargetSize;
uniform vec4 uTint;
out vec4 fragColor;
void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    ivec2 texel = ((2 * pixel + 1) * uSourceSize) / (2 * uTargetSize);
    fragColor = texelFetch(uSource, texel, 0) * uTint;
}
)";

// Compares what SetMeshState sets per draw, so draws that match can share one call. The model
// matrix is left out because batching applies it to the vertices on the CPU. A new per-draw
// uniform has to be compared here too, or a batch would use the first draw's value for its
// neighbours.
bool SameState(const MeshDraw& a, const MeshDraw& b) {
    return a.shading == b.shading && a.texture == b.texture && a.color == b.color &&
           a.textureTransform == b.textureTransform && a.transparent == b.transparent;
}

}  // namespace

struct Renderer::Impl final : PassDrawer {
    GlTextureCache textures;
    GlProgram uiProgram;
    GLint uiViewProjection = -1;
    GlVertexArray uiVao;
    GlBuffer uiVertices;
    GlBuffer quadIndices;
    // Counted in quads, unlike the other capacities here, which are in bytes.
    std::size_t quadIndexCapacity = 0;  // quads the index buffer covers
    std::size_t uiVertexCapacity = 0;   // bytes of uiVertices

    GlFramebuffer frame;
    GlRenderbuffer frameColour;
    GlRenderbuffer frameDepth;
    int frameWidth = 0, frameHeight = 0;
    // True once EndFrame has run at the current size. A resize clears it, since the new storage
    // has no defined contents; Present and ReadFrame do nothing useful until it is set again.
    bool frameDrawn = false;

    GlMeshCache meshes;
    // Init fills this by position, and the fields share one type, so a changed order here must be
    // repeated there; the compiler would not notice a mix-up.
    struct MeshUniforms {
        GLint viewProjection, model, normalMatrix, textureTransform, color, lit, lightDirection, lightColor, ambient;
    };
    struct MeshProgram {
        GlProgram program;
        MeshUniforms uniforms{};
    };
    MeshProgram meshPrograms[2];  // untextured, textured
    // The program SetMeshState last installed within the running DrawMeshes call. It is a shortcut
    // for skipping repeated state, not an owner, and points into meshPrograms.
    const MeshProgram* currentMesh = nullptr;
    GlVertexArray batchVao;
    GlBuffer batchVertices;
    GlBuffer batchIndices;
    std::size_t batchVertexCapacity = 0;  // bytes
    std::size_t batchIndexCapacity = 0;   // bytes
    // Kept between batches so that clear() retains the memory and later batches need not allocate
    // again.
    std::vector<MeshVertex> batchScratch;
    std::vector<std::uint32_t> batchIndexScratch;

    FrameBuilder builder;
    FrameDrawList drawList;
    RenderStats stats;

    // Camera images and Graphics.Blit on the GPU.
    GlImageCache images;
    // The image cache's fetch counter runs on across frames; this is its value at BeginFrame,
    // subtracted to get one frame's count.
    int fetchesAtFrameStart = 0;
    GlProgram blitProgram;
    GLint blitSourceSize = -1, blitTargetSize = -1, blitTint = -1;
    GlVertexArray blitVao;

    // Not owned. Detach compares it with the current engine before using it, and null means that
    // no hooks are installed.
    Engine* attached = nullptr;
    Engine::HookId hook = 0;

    bool Init(std::string& error);
    void EnsureFrame(int width, int height);
    void EnsureQuadIndices(std::size_t quads);
    void UploadUiVertices();
    void DrawCanvases(const std::vector<CanvasLayer>& layers);
    void DrawMeshes(const CameraPass& pass, const std::vector<MeshDraw>& draws, bool transparent);
    void SetMeshState(const MeshDraw& draw, const CameraPass& pass);
    void Draw(Engine& engine);
    bool Blit(const RenderTexture& source, RenderTexture& destination, glm::vec4 tint);

    void BeginFrame(const FrameDrawList& list) override;
    void DrawPass(const FrameDrawList& list, const CameraPass& pass) override;
    bool ReadPassImage(const CameraPass& pass, RenderTexture& image) override;
    void WritePassImage(const CameraPass& pass, const RenderTexture& image) override;
    void EndFrame(const FrameDrawList& list) override;
};

namespace {

// The part of a viewport inside the frame, in whole pixels.
struct PixelBox {
    int x = 0, y = 0, width = 0, height = 0;
};

// Truncates position and size separately, as DrawPass does for its viewport, so both agree on the
// pixels covered. In a frame 100 wide, x = -10 with width 50 gives x0 = 0, x1 = 40 and width 40. A
// viewport wholly outside gets a size of zero rather than a negative one.
PixelBox ClipToFrame(const Rect& r, int frameWidth, int frameHeight) {
    auto x0 = std::max(static_cast<int>(r.x), 0), y0 = std::max(static_cast<int>(r.y), 0);
    auto x1 = std::min(static_cast<int>(r.x) + static_cast<int>(r.width), frameWidth);
    auto y1 = std::min(static_cast<int>(r.y) + static_cast<int>(r.height), frameHeight);
    return PixelBox{x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

}  // namespace

// Builds the programs, vertex arrays and buffers that live as long as the renderer. Storage that
// depends on size comes later, from EnsureFrame, EnsureQuadIndices and the uploads. On failure it
// returns false with the reason in the error text, and Create then discards the Impl.
bool Renderer::Impl::Init(std::string& error) {
    uiProgram = CompileProgram(kUiVertexShader, kUiFragmentShader, error);
    if (!uiProgram) return false;
    uiViewProjection = glGetUniformLocation(uiProgram.id(), "uViewProjection");
    glUseProgram(uiProgram.id());
    glUniform1i(glGetUniformLocation(uiProgram.id(), "uTexture"), 0);

    uiVao = MakeVertexArray();
    uiVertices = MakeBuffer();
    quadIndices = MakeBuffer();
    // The vertex array records the index buffer binding, and each attribute pointer records the
    // array buffer bound when it is set. Both buffers must therefore be bound before the
    // attributes are described, and later draws need only bind the vertex array.
    glBindVertexArray(uiVao.id());
    glBindBuffer(GL_ARRAY_BUFFER, uiVertices.id());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices.id());
    const auto stride = static_cast<GLsizei>(sizeof(UiVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glEnableVertexAttribArray(2);
    // Colours are four bytes per vertex; GL_TRUE maps 0 to 255 onto 0.0 to 1.0, so the shader gets
    // ordinary colour values.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(UiVertex, color)));
    // Unbound so that a later index buffer binding does not replace the one recorded in uiVao.
    glBindVertexArray(0);

    for (int textured = 0; textured < 2; ++textured) {
        // The version line has to come before everything else in a GLSL source, so it and the
        // define are put in front here and the shared text carries neither.
        std::string fragment = std::string("#version 330 core\n") + (textured ? "#define TEXTURED\n" : "") + kMeshFragmentShader;
        MeshProgram& mesh = meshPrograms[textured];
        mesh.program = CompileProgram(kMeshVertexShader, fragment.c_str(), error);
        if (!mesh.program) return false;
        GLuint id = mesh.program.id();
        auto where = [id](const char* name) { return glGetUniformLocation(id, name); };
        mesh.uniforms = MeshUniforms{where("uViewProjection"),   where("uModel"),      where("uNormalMatrix"),
                                     where("uTextureTransform"), where("uColor"),      where("uLit"),
                                     where("uLightDirection"),   where("uLightColor"), where("uAmbient")};
        glUseProgram(id);
        // The untextured variant does not use the sampler, so its location may be -1, which
        // glUniform1i ignores.
        glUniform1i(where("uTexture"), 0);
    }
    batchVao = MakeVertexArray();
    batchVertices = MakeBuffer();
    batchIndices = MakeBuffer();
    glBindVertexArray(batchVao.id());
    glBindBuffer(GL_ARRAY_BUFFER, batchVertices.id());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, batchIndices.id());
    DescribeMeshVertices();
    glBindVertexArray(0);

    frame = MakeFramebuffer();
    frameColour = MakeRenderbuffer();
    frameDepth = MakeRenderbuffer();

    blitProgram = CompileProgram(kBlitVertexShader, kBlitFragmentShader, error);
    if (!blitProgram) return false;
    glUseProgram(blitProgram.id());
    glUniform1i(glGetUniformLocation(blitProgram.id(), "uSource"), 0);
    blitSourceSize = glGetUniformLocation(blitProgram.id(), "uSourceSize");
    blitTargetSize = glGetUniformLocation(blitProgram.id(), "uTargetSize");
    blitTint = glGetUniformLocation(blitProgram.id(), "uTint");
    // Holds no attributes: the blit's corners come from gl_VertexID, but a core profile still
    // requires a vertex array to be bound for drawing.
    blitVao = MakeVertexArray();
    // Reads the GL error flag once for the whole setup, so an error left over from before Init is
    // reported here as well.
    GLenum status = glGetError();
    if (status != GL_NO_ERROR) {
        error = "OpenGL error " + std::to_string(status) + " while setting up the renderer";
        return false;
    }
    return true;
}

// Gives the colour and depth storage the wanted size and attaches it. An unchanged size returns at
// once, which leaves the pixels and frameDrawn alone. An incomplete frame buffer is logged but its
// size is still recorded, so the message does not repeat each frame at that size.
void Renderer::Impl::EnsureFrame(int width, int height) {
    if (width == frameWidth && height == frameHeight) return;
    glBindRenderbuffer(GL_RENDERBUFFER, frameColour.id());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, frameDepth.id());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, frame.id());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, frameColour.id());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, frameDepth.id());
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Log::Error("Renderer: the frame buffer of " + std::to_string(width) + " x " + std::to_string(height) +
                   " is not complete");
    }
    frameWidth = width;
    frameHeight = height;
    frameDrawn = false;
}

// Makes the shared index buffer cover at least this many quads. The pattern depends only on the
// quad's number, so it stays valid from frame to frame. The first allocation covers at least 1024
// quads; asking for 1025 after that grows it to 2048.
void Renderer::Impl::EnsureQuadIndices(std::size_t quads) {
    if (quads <= quadIndexCapacity) return;
    std::size_t capacity = std::max<std::size_t>(quads, std::max<std::size_t>(quadIndexCapacity * 2, 1024));
    std::vector<GLuint> indices;
    indices.reserve(capacity * 6);
    for (GLuint q = 0; q < capacity; ++q) {
        // Four vertices and six indices per quad: quad 1 starts at vertex 4 and gets 4, 5, 6 and
        // 6, 7, 4, two triangles sharing a diagonal.
        GLuint base = q * 4;
        for (GLuint i : {0u, 1u, 2u, 2u, 3u, 0u}) indices.push_back(base + i);
    }
    // The index buffer target belongs to the bound vertex array, so uiVao has to be bound for the
    // data to reach quadIndices.
    glBindVertexArray(uiVao.id());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);
    quadIndexCapacity = capacity;
}

// Uploads the vertices of the whole frame once, for camera canvases and overlays alike;
// DrawCanvases then picks its quads by index offset. It must run before the first canvas is drawn,
// which is why BeginFrame calls it.
void Renderer::Impl::UploadUiVertices() {
    if (drawList.uiVertices.empty()) return;
    EnsureQuadIndices(drawList.uiQuadCount());
    std::size_t bytes = drawList.uiVertices.size() * sizeof(UiVertex);
    glBindBuffer(GL_ARRAY_BUFFER, uiVertices.id());
    // A fresh store each frame, so the driver need not wait for last frame's draws.
    if (bytes > uiVertexCapacity) uiVertexCapacity = std::max(bytes, uiVertexCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVertexCapacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), drawList.uiVertices.data());
}

// Draws the layers in order, one call per batch. The caller chooses depth test, blending, viewport
// and scissor, which is how the same code serves world canvases, screen canvases and overlays.
void Renderer::Impl::DrawCanvases(const std::vector<CanvasLayer>& layers) {
    if (layers.empty()) return;
    glUseProgram(uiProgram.id());
    glBindVertexArray(uiVao.id());
    glActiveTexture(GL_TEXTURE0);
    for (const CanvasLayer& layer : layers) {
        glUniformMatrix4fv(uiViewProjection, 1, GL_FALSE, glm::value_ptr(layer.viewProjection));
        for (const UiBatch& batch : layer.batches) {
            // The offset is in bytes into the index buffer: a batch starting at quad 10 begins at
            // 10 * 6 * 4 = 240. Vertices need no offset of their own, since the indices already
            // count from the start of the frame's vertex buffer.
            glBindTexture(GL_TEXTURE_2D, textures.Get(batch.texture.get()));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.quadCount * 6), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<std::uintptr_t>(batch.firstQuad) * 6 * sizeof(GLuint)));
            ++stats.drawCalls;
        }
    }
    glBindVertexArray(0);
}

// Selects the program and sets what differs between draws, apart from the model and normal
// matrices, which DrawMeshes sets because they depend on whether the draw is batched.
void Renderer::Impl::SetMeshState(const MeshDraw& draw, const CameraPass& pass) {
    const MeshProgram& wanted = meshPrograms[draw.texture ? 1 : 0];
    const MeshUniforms& u = wanted.uniforms;
    // Uniform values belong to a program, so the camera and light values are sent again whenever
    // the variant changes. Neighbours using the same variant skip this part.
    if (currentMesh != &wanted) {
        currentMesh = &wanted;
        glUseProgram(wanted.program.id());
        glm::mat4 viewProjection = pass.projection * pass.view;
        glUniformMatrix4fv(u.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
        glUniform3fv(u.lightDirection, 1, glm::value_ptr(drawList.light.direction));
        glUniform3fv(u.lightColor, 1, glm::value_ptr(drawList.light.color));
        glUniform3fv(u.ambient, 1, glm::value_ptr(drawList.ambient));
    }
    glUniform4fv(u.color, 1, glm::value_ptr(draw.color));
    glUniform4fv(u.textureTransform, 1, glm::value_ptr(draw.textureTransform));
    glUniform1i(u.lit, draw.shading == MeshShading::Lit ? 1 : 0);
    if (draw.texture) glBindTexture(GL_TEXTURE_2D, textures.Get(draw.texture.get()));
}

// Draws one list in its given order, merging runs of compatible neighbours. Only neighbours are
// merged, so the order of transparent draws is kept: with small meshes, states A A B A need three
// draw calls, not two.
void Renderer::Impl::DrawMeshes(const CameraPass& pass, const std::vector<MeshDraw>& draws, bool transparent) {
    if (draws.empty()) return;
    // Forces the first draw to install its program and the camera's matrix. Other code changes the
    // current program between calls, and the next pass may have a different camera.
    currentMesh = nullptr;
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Transparent meshes are still hidden by opaque ones in front of them, but leave the depth
    // alone so that they do not hide one another.
    glDepthMask(transparent ? GL_FALSE : GL_TRUE);
    transparent ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    const glm::mat4 identity(1.0f);
    const glm::mat3 identity3(1.0f);

    // A submesh can be batched when the cache holds its indices on the CPU. Out of range or empty
    // submeshes give null and take the single path, which skips them if there is nothing to draw.
    auto batchable = [&](const MeshDraw& draw) -> const GlMesh* {
        const GlMesh& mesh = meshes.Get(*draw.mesh);
        auto sub = static_cast<std::size_t>(draw.subMesh);
        return sub < mesh.cpuIndices.size() && !mesh.cpuIndices[sub].empty() ? &mesh : nullptr;
    };
    std::size_t i = 0;
    while (i < draws.size()) {
        const MeshDraw& first = draws[i];
        // Neighbours of the same state made of small triangle meshes go out as one draw.
        std::size_t end = i;
        // When the first draw cannot be batched, end stays at i, so the run length is 0; a lone
        // batchable draw has length 1. Both fall through to the single draw below, as merging pays
        // off from two draws on.
        if (batchable(first)) {
            end = i + 1;
            while (end < draws.size() && SameState(draws[end], first) && batchable(draws[end])) ++end;
        }
        SetMeshState(first, pass);
        if (end - i >= 2) {
            batchScratch.clear();
            batchIndexScratch.clear();
            for (std::size_t k = i; k < end; ++k) {
                const MeshDraw& draw = draws[k];
                const GlMesh& mesh = *batchable(draw);
                // Indices are relative to their own mesh and must be shifted past the vertices
                // already collected: if the first mesh has 24 vertices, index 3 of the second
                // becomes 27.
                auto base = static_cast<std::uint32_t>(batchScratch.size());
                // The inverse transpose keeps normals perpendicular to the surface when the model
                // is scaled unevenly. Its result need not have unit length, which the fragment
                // shader allows for.
                glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(draw.model)));
                for (const MeshVertex& v : mesh.cpuVertices) {
                    batchScratch.push_back(MeshVertex{glm::vec3(draw.model * glm::vec4(v.position, 1.0f)),
                                                      normalMatrix * v.normal, v.uv});
                }
                for (std::uint32_t index : mesh.cpuIndices[static_cast<std::size_t>(draw.subMesh)]) {
                    batchIndexScratch.push_back(base + index);
                }
            }
            // The vertices are already in world space, so the shader must not apply a model matrix
            // again. Both matrices are set per batch because a single draw before it may have left
            // its own.
            glUniformMatrix4fv(currentMesh->uniforms.model, 1, GL_FALSE, glm::value_ptr(identity));
            glUniformMatrix3fv(currentMesh->uniforms.normalMatrix, 1, GL_FALSE, glm::value_ptr(identity3));
            // Bound before the uploads, because the index upload goes to whichever buffer the
            // bound vertex array records.
            glBindVertexArray(batchVao.id());
            // The array buffer binding is not part of the vertex array's state.
            glBindBuffer(GL_ARRAY_BUFFER, batchVertices.id());
            UploadGrowing(GL_ARRAY_BUFFER, batchVertexCapacity, batchScratch.data(), batchScratch.size() * sizeof(MeshVertex));
            UploadGrowing(GL_ELEMENT_ARRAY_BUFFER, batchIndexCapacity, batchIndexScratch.data(),
                          batchIndexScratch.size() * sizeof(std::uint32_t));
            // Later batches overwrite the same buffers from offset 0. GL runs commands in order,
            // so draws already issued still use the data they were issued with.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batchIndexScratch.size()), GL_UNSIGNED_INT, nullptr);
            ++stats.drawCalls;
            i = end;
            continue;
        }
        const GlMesh& mesh = meshes.Get(*first.mesh);
        auto sub = static_cast<std::size_t>(first.subMesh);
        // A submesh number past the mesh's submeshes, or one without indices, draws nothing and is
        // not counted in drawCalls.
        if (sub < mesh.subMeshes.size() && mesh.subMeshes[sub].count > 0) {
            glUniformMatrix4fv(currentMesh->uniforms.model, 1, GL_FALSE, glm::value_ptr(first.model));
            glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(first.model)));
            glUniformMatrix3fv(currentMesh->uniforms.normalMatrix, 1, GL_FALSE, glm::value_ptr(normalMatrix));
            glBindVertexArray(mesh.vao.id());
            const GlMesh::Range& range = mesh.subMeshes[sub];
            glDrawElements(range.mode, range.count, GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<std::uintptr_t>(range.first) * sizeof(std::uint32_t)));
            ++stats.drawCalls;
        }
        ++i;
    }
    glBindVertexArray(0);
    // The opaque list turned blending off, but the canvases drawn after the meshes need it.
    glEnable(GL_BLEND);
}

// Both the engine's render hook and RenderFrame end up here. Passing this object lets the builder
// call the PassDrawer overrides below.
void Renderer::Impl::Draw(Engine& engine) { builder.Build(engine, drawList, this); }

// Starts a frame: resets the statistics, fits the frame buffer, drops cache entries that are no
// longer needed, then clears and uploads the UI vertices. The size has to be settled first,
// because the clear and the coverage test use it.
void Renderer::Impl::BeginFrame(const FrameDrawList& list) {
    stats = RenderStats{};
    stats.uiQuads = list.uiQuadCount();
    EnsureFrame(list.width, list.height);
    textures.Purge();
    meshes.Purge();
    images.Purge();
    stats.textures = textures.size();
    fetchesAtFrameStart = images.fetches();

    glBindFramebuffer(GL_FRAMEBUFFER, frame.id());
    // Clears obey the scissor box and the depth mask. DrawPass leaves depth writes off after the
    // canvases, so without resetting the mask the depth clear would have no effect.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, frameWidth, frameHeight);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    // What no camera clears shows black. A first camera clearing the whole frame makes this
    // clear redundant, and a full-frame clear is not free on a software rasteriser.
    bool firstCoversFrame = false;
    // The shortcut holds only when the first camera clears colour as well as depth. Depth and
    // Nothing keep the old colours, so those cameras need the black clear, and so does a frame
    // without cameras.
    if (!list.cameras.empty()) {
        const CameraPass& first = list.cameras.front();
        firstCoversFrame = first.camera &&
                           (first.clearFlags == CameraClearFlags::SolidColor || first.clearFlags == CameraClearFlags::Skybox) &&
                           first.pixelRect.x <= 0.0f && first.pixelRect.y <= 0.0f &&
                           first.pixelRect.xMax() >= static_cast<float>(frameWidth) &&
                           first.pixelRect.yMax() >= static_cast<float>(frameHeight);
    }
    if (!firstCoversFrame) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    UploadUiVertices();
}

// Draws one camera in a fixed order: clear, opaque meshes, transparent meshes, world canvases,
// screen canvases. It sets the state it depends on itself, since code run between passes may have
// changed it.
void Renderer::Impl::DrawPass(const FrameDrawList&, const CameraPass& pass) {
    ++stats.cameraPasses;
    const Rect& r = pass.pixelRect;
    auto x = static_cast<GLint>(r.x), y = static_cast<GLint>(r.y);
    auto w = static_cast<GLsizei>(r.width), h = static_cast<GLsizei>(r.height);
    // A viewport without area draws nothing, though the pass is still counted.
    if (w <= 0 || h <= 0) return;
    // Events before the pass may have read the screen or blitted, which binds frame buffers.
    glBindFramebuffer(GL_FRAMEBUFFER, frame.id());
    glEnable(GL_BLEND);
    // Colour blends over; the frame's alpha stays opaque where anything opaque was drawn.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    // A software rasteriser clears a scissored frame much slower than a whole one.
    bool wholeFrame = x <= 0 && y <= 0 && x + w >= frameWidth && y + h >= frameHeight;
    wholeFrame ? glDisable(GL_SCISSOR_TEST) : glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glViewport(x, y, w, h);
    // Must come before the clears below, because an earlier pass left depth writes off and glClear
    // respects that.
    glDepthMask(GL_TRUE);
    switch (pass.clearFlags) {
        case CameraClearFlags::Skybox:  // no sky is drawn: the background colour stands in
        case CameraClearFlags::SolidColor:
            glClearColor(pass.backgroundColor.r, pass.backgroundColor.g, pass.backgroundColor.b, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClearFlags::Depth:
            glClear(GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClearFlags::Nothing:
            break;
    }
    // Opaque meshes go first, so that transparent ones blend over finished colours and are tested
    // against complete depth.
    DrawMeshes(pass, pass.opaque, false);
    DrawMeshes(pass, pass.transparent, true);
    // World-space canvases test against the scene's depth but do not write it.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    // Splitting into two lists keeps the layers' order within each kind, while all world canvases
    // come before the screen ones.
    std::vector<CanvasLayer> world, screen;
    for (const CanvasLayer& layer : pass.canvases) (layer.screenSpace ? screen : world).push_back(layer);
    DrawCanvases(world);
    glDisable(GL_DEPTH_TEST);
    // Screen-space camera canvases are laid out over the whole screen, cut to the camera.
    glViewport(0, 0, frameWidth, frameHeight);
    DrawCanvases(screen);
    // The scissor had to stay on until here: it is what cuts the screen canvases to the camera
    // while the viewport spans the whole frame.
    glDisable(GL_SCISSOR_TEST);
}

// Copies the pass's part of the frame into the image, on the GPU. Returns false and leaves the
// image untouched when nothing overlaps. For a viewport at x = -20, 100 wide, in a frame 60 wide,
// the box is 0 to 60 and offsetX is 20, so the pixels land in columns 20 to 80 of the image.
bool Renderer::Impl::ReadPassImage(const CameraPass& pass, RenderTexture& image) {
    PixelBox box = ClipToFrame(pass.pixelRect, frameWidth, frameHeight);
    if (box.width <= 0 || box.height <= 0) return false;
    // Where the viewport reaches past the frame the image stays transparent black.
    int offsetX = box.x - static_cast<int>(pass.pixelRect.x), offsetY = box.y - static_cast<int>(pass.pixelRect.y);
    box.width = std::min(box.width, image.width() - offsetX);
    box.height = std::min(box.height, image.height() - offsetY);
    if (box.width <= 0 || box.height <= 0) return false;
    // The second argument is true where the image's present pixels are about to be read and false
    // where they are about to be replaced, as here.
    GlImage& copy = images.Get(image, false);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copy.frame.id());
    // The scissor test would cut both the clear and the blit.
    glDisable(GL_SCISSOR_TEST);
    // Clears only when the copy leaves part of the image uncovered; otherwise every pixel is
    // overwritten anyway.
    if (box.width != image.width() || box.height != image.height()) {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBlitFramebuffer(box.x, box.y, box.x + box.width, box.y + box.height, offsetX, offsetY, offsetX + box.width,
                      offsetY + box.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, frame.id());
    // Tells the cache that the newest pixels are now in the GPU copy.
    images.MarkWritten(image, copy);
    return true;
}

// Puts an image back over the pass's area. The blit replaces colours without blending and leaves
// the frame's depth as it was.
void Renderer::Impl::WritePassImage(const CameraPass& pass, const RenderTexture& image) {
    GlImage& copy = images.Get(image, true);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, copy.frame.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame.id());
    glDisable(GL_SCISSOR_TEST);
    auto x = static_cast<GLint>(pass.pixelRect.x), y = static_cast<GLint>(pass.pixelRect.y);
    // The frame buffer clips what lands outside it.
    glBlitFramebuffer(0, 0, copy.width, copy.height, x, y, x + copy.width, y + copy.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, frame.id());
    ++stats.postProcessed;
    // If the counter stood at 7 when the frame began and is at 9 now, two fetches are reported.
    stats.imageFetches = images.fetches() - fetchesAtFrameStart;
}

// Draws the overlays over the finished cameras. It sets blending and viewport itself because a
// frame without cameras has had no DrawPass to do so.
void Renderer::Impl::EndFrame(const FrameDrawList& list) {
    glBindFramebuffer(GL_FRAMEBUFFER, frame.id());
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, frameWidth, frameHeight);
    DrawCanvases(list.overlays);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Set last, so that Present and ReadFrame accept the frame only after the overlays have been
    // issued.
    frameDrawn = true;
}

// Scales the source over the whole destination, times the tint. False means the GPU copy was not
// made and the caller has to do it on the CPU; the destination is then not marked as written.
bool Renderer::Impl::Blit(const RenderTexture& source, RenderTexture& destination, glm::vec4 tint) {
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    if (std::max({source.width(), source.height(), destination.width(), destination.height()}) > maxSide) return false;
    // A blit may come in the middle of a frame (from OnRenderImage): leave the frame's state as found.
    GLint drawFrame = 0, readFrame = 0, program = 0, vao = 0, texture = 0, viewport[4] = {};
    // Saved before the image cache is asked for anything, so that whatever it binds is undone as
    // well.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFrame);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFrame);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    // Texture bindings are per unit, so the unit has to be selected before its binding is read.
    // The blit and the restore below use the same unit.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST), blend = glIsEnabled(GL_BLEND), depth = glIsEnabled(GL_DEPTH_TEST);

    const GlImage& from = images.Get(source, true);
    GlImage& to = images.Get(destination, false);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to.frame.id());
    bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // Each of these could change the copied values or drop pixels, and a frame in progress may
        // have them on.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glViewport(0, 0, to.width, to.height);
        glUseProgram(blitProgram.id());
        glUniform2i(blitSourceSize, from.width, from.height);
        glUniform2i(blitTargetSize, to.width, to.height);
        glUniform4fv(blitTint, 1, glm::value_ptr(tint));
        glBindTexture(GL_TEXTURE_2D, from.texture.id());
        glBindVertexArray(blitVao.id());
        // Vertices 0 to 3 become the corners (0,0), (1,0), (0,1) and (1,1), a strip of two
        // triangles that fills the target.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        images.MarkWritten(destination, to);
        ++stats.blits;
    }
    // Restored whether or not the blit was drawn, since the target was bound for the completeness
    // check in both cases.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFrame));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFrame));
    glUseProgram(static_cast<GLuint>(program));
    glBindVertexArray(static_cast<GLuint>(vao));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    scissor ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
    blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    if (!complete) Log::Error("Graphics.Blit: the GPU target of " + std::to_string(to.width) + " x " +
                              std::to_string(to.height) + " is not complete; copying on the CPU");
    return complete;
}

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Detaches first, so that the engine and the global callbacks can no longer reach an Impl that is
// about to go.
Renderer::~Renderer() {
    Detach();
    // Images whose newest pixels are on the GPU take them before the context's objects go.
    impl_->images.FetchAll();
}

// Needs a current context, because the version is read from it. Epoxy reports the version as ten
// times the major plus the minor, so 3.3 is 33, and 21 is printed as 2.1.
std::unique_ptr<Renderer> Renderer::Create(std::string& error) {
    if (epoxy_gl_version() < 33) {
        error = "the OpenGL context is version " + std::to_string(epoxy_gl_version() / 10) + "." +
                std::to_string(epoxy_gl_version() % 10) + "; the renderer needs 3.3";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    if (!impl->Init(error)) return nullptr;
    return std::make_unique<Renderer>(std::move(impl));
}

// Installs the render hook and the three global callbacks. They capture this renderer by pointer
// and the hook also captures the engine by reference, so they must be removed before the renderer
// goes. Attaching again first removes the earlier hooks.
void Renderer::Attach(Engine& engine) {
    Detach();
    impl_->attached = &engine;
    impl_->hook = engine.AddHook(FramePhase::Render, [this, &engine] { impl_->Draw(engine); });
    Texture2D::SetUploader([this](const Texture2D& texture, std::span<const Color32> pixels) {
        impl_->textures.Upload(texture, pixels);
    });
    SetScreenReader([this]() -> std::optional<ScreenPixels> {
        if (!impl_->frameDrawn) return std::nullopt;
        return ReadFrame();
    });
    Graphics::SetBlitter([this](const RenderTexture& source, RenderTexture& destination, glm::vec4 tint) {
        return impl_->Blit(source, destination, tint);
    });
}

// Does nothing when not attached, so Attach and the destructor can call it freely. The engine
// pointer is compared before it is used, because it may no longer point to a live engine.
void Renderer::Detach() {
    if (!impl_->attached) return;
    // The engine may be gone already when the renderer outlives it.
    if (Engine::CurrentOrNull() == impl_->attached) impl_->attached->RemoveHook(impl_->hook);
    impl_->attached = nullptr;
    Texture2D::SetUploader(nullptr);
    SetScreenReader(nullptr);
    Graphics::SetBlitter(nullptr);
}

void Renderer::RenderFrame(Engine& engine) { impl_->Draw(engine); }

// Stretches the whole frame over the window's frame buffer without keeping its proportions. Equal
// sizes copy pixel for pixel; others are filtered. Before the first finished frame, or for an
// empty window, it does nothing.
void Renderer::Present(int width, int height) {
    if (!impl_->frameDrawn || width <= 0 || height <= 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->frame.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    glBlitFramebuffer(0, 0, impl_->frameWidth, impl_->frameHeight, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      width == impl_->frameWidth && height == impl_->frameHeight ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Copies the frame to memory, waiting for the GPU to finish drawing it. Without a finished frame
// the result has no pixels.
ScreenPixels Renderer::ReadFrame() {
    ScreenPixels out;
    if (!impl_->frameDrawn) return out;
    out.width = impl_->frameWidth;
    out.height = impl_->frameHeight;
    // The cast makes the multiplication run in size_t, so a large frame does not overflow int.
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    // Bound explicitly because EndFrame leaves the window's frame buffer bound.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, impl_->frame.id());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL reads rows bottom first, the engine's own order.
    glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return out;
}

// Blocks until the GPU has completed the commands issued so far, which timing a frame needs.
void Renderer::Finish() { glFinish(); }

const FrameDrawList& Renderer::lastDrawList() const { return impl_->drawList; }
const RenderStats& Renderer::stats() const { return impl_->stats; }

std::string Renderer::deviceName() const {
    // glGetString returns null on an error, such as having no current context, and a std::string
    // must not be built from null; a question mark stands in.
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return std::string(renderer ? renderer : "?") + ", OpenGL " + (version ? version : "?");
}

}  // namespace vanta::gl

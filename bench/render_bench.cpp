// Frame time of the renderer on the app's path (the engine stepping at 60 frames a second on the
// manual clock, drawing at its Render phase into the offscreen EGL context) against a bare OpenGL
// loop that draws the same quads from one static buffer in one draw per texture, in the same run.
// The scenes: 1,000 UI images of an atlas and 200 text labels on a 1280 x 720 screen; 500 lit
// cubes of one material under a directional light (the bare loop draws them pre-transformed); the
// same with 1,500 more cubes outside the camera's view (the bare loop draws the 500 in view); the
// 500 cubes again with a camera post-process that tints the image through Graphics::Blit (on the
// GPU, then on the CPU).
// Each figure is the median of several rounds; every frame ends with glFinish, so GPU work counts.
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/image/Sprite.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Graphics.h"
#include "engine/render/Primitives.h"
#include "engine/render/RenderEvents.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/OffscreenContext.h"
#include "engine/render/gl/Renderer.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Font.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace {

using namespace vanta;

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kImages = 1000, kLabels = 200;
// Each figure comes from 5 rounds of 200 frames. An odd number of rounds gives Median a true
// middle value.
constexpr int kFrames = 200, kRounds = 5;

std::shared_ptr<Texture2D> MakeAtlas() {
    // UI atlases carry no mip chain.
    auto atlas = std::make_shared<Texture2D>(64, 64, TextureFormat::RGBA32, false);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // A gradient that fits in a byte, since 63 x 4 is 252. It gives the four sprites cut
            // from the atlas different colours, and full alpha keeps them opaque.
            atlas->SetPixel(x, y, Color32{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 160, 255});
        }
    }
    atlas->Apply();
    return atlas;
}

// Fills one canvas with images and labels. All the images take their sprites from the same atlas,
// so they need only one texture between them.
void BuildScene(const std::shared_ptr<Texture2D>& atlas) {
    auto& cameraObject = SceneObject::Create("Main Camera");
    auto& camera = cameraObject.AddComponent<Camera>();
    camera.clearFlags = CameraClearFlags::SolidColor;
    auto& canvasObject = SceneObject::Create("Canvas");
    canvasObject.AddComponent<Canvas>();
    RectTransform::Of(canvasObject);
    std::shared_ptr<Sprite> sprites[4];
    for (int i = 0; i < 4; ++i) {
        // Cuts the 64 x 64 atlas into four 32 x 32 quarters, with i % 2 as the column and i / 2 as
        // the row: sprite 3 starts at (32, 32).
        sprites[i] = Sprite::Create(atlas, Rect{static_cast<float>(i % 2) * 32, static_cast<float>(i / 2) * 32, 32, 32});
    }
    // Takes centres measured from a corner of the screen and subtracts half the screen size, so
    // (20, 20) becomes (-620, -340).
    auto place = [&](const std::string& name, glm::vec2 centre, glm::vec2 size) -> SceneObject& {
        auto& object = SceneObject::Create(name);
        object.transform().SetParent(&canvasObject.transform(), false);
        auto& rect = RectTransform::Of(object);
        rect.setSizeDelta(size);
        rect.setAnchoredPosition(centre - glm::vec2(kWidth, kHeight) * 0.5f);
        return object;
    };
    for (int i = 0; i < kImages; ++i) {
        // 40 images to a row and 25 rows. Steps of 31 and 27 around a 28 x 24 image leave gaps of
        // 3, and the last centre, (1229, 668), is still on the screen.
        glm::vec2 centre(20.0f + static_cast<float>(i % 40) * 31.0f, 20.0f + static_cast<float>(i / 40) * 27.0f);
        place("Image", centre, {28, 24}).AddComponent<Image>().sprite = sprites[i % 4];
    }
    for (int i = 0; i < kLabels; ++i) {
        // 10 labels to a row and 20 rows, laid over the same area as the images. The last centre
        // is (1205, 686), so a 120 x 30 label still fits on the screen.
        glm::vec2 centre(80.0f + static_cast<float>(i % 10) * 125.0f, 40.0f + static_cast<float>(i / 10) * 34.0f);
        auto& text = place("Label", centre, {120, 30}).AddComponent<Text>();
        text.text = "Label " + std::to_string(i);
        text.fontSize = 18;
    }
}

constexpr int kMeshes = 500;

// Builds one camera, one light and a flat grid of cubes that share a single mesh and a single
// material. BareMeshLoop relies on that shared colour, because it draws everything with one colour
// uniform.
void BuildMeshScene() {
    auto& cameraObject = SceneObject::Create("Main Camera");
    cameraObject.transform().setLocalPosition({0, 0, -30});
    auto& camera = cameraObject.AddComponent<Camera>();
    camera.clearFlags = CameraClearFlags::SolidColor;
    auto& sun = SceneObject::Create("Sun");
    sun.transform().setLocalEulerAngles({50, -30, 0});
    sun.AddComponent<Light>();
    auto cube = CreatePrimitiveMesh(PrimitiveType::Cube);
    auto material = std::make_shared<Material>("Standard");
    material->setColor({0.8f, 0.7f, 0.6f, 1.0f});
    for (int i = 0; i < kMeshes; ++i) {
        auto& object = SceneObject::Create("Cube");
        // 25 columns and 20 rows centred on the camera's axis: x runs from -24 to 24 in steps of
        // 2, y from -9.5 to 9.5 in steps of 1.
        object.transform().setLocalPosition({-24.0f + static_cast<float>(i % 25) * 2.0f, -9.5f + static_cast<float>(i / 25), 0.0f});
        // Gives neighbouring cubes different rotations, and so different model matrices and
        // shading. Cube 13 gets 91 % 90 = 1 degree about x and 169 % 90 = 79 about y.
        object.transform().setLocalEulerAngles({static_cast<float>(i * 7 % 90), static_cast<float>(i * 13 % 90), 0.0f});
        object.transform().setLocalScale(glm::vec3(0.8f));
        object.AddComponent<MeshFilter>().sharedMesh = cube;
        object.AddComponent<MeshRenderer>().sharedMaterials = {material};
    }
}

// The mesh scene with three times as many cubes again beside the view, where no camera sees them.
constexpr int kHiddenMeshes = 1500;

void BuildCulledMeshScene() {
    BuildMeshScene();
    // A second mesh and material, equal in content to those of the visible cubes but separate
    // objects.
    auto cube = CreatePrimitiveMesh(PrimitiveType::Cube);
    auto material = std::make_shared<Material>("Standard");
    material->setColor({0.8f, 0.7f, 0.6f, 1.0f});
    for (int i = 0; i < kHiddenMeshes; ++i) {
        auto& object = SceneObject::Create("Hidden");
        // 50 columns and 30 rows with x from 60 to 158. Keep them beyond x = 40 and the visible
        // cubes below it, because BareMeshLoop tells the two groups apart by that value.
        object.transform().setLocalPosition({60.0f + static_cast<float>(i % 50) * 2.0f, -15.0f + static_cast<float>(i / 50), 0.0f});
        object.transform().setLocalScale(glm::vec3(0.8f));
        object.AddComponent<MeshFilter>().sharedMesh = cube;
        object.AddComponent<MeshRenderer>().sharedMaterials = {material};
    }
}

// A camera post-process that tints its image with Graphics::Blit, as a script's OnRenderImage
// would: the cost of reading the camera's image back, the blit, and drawing the result in place.
class TintEffect : public Behaviour, public RenderEventListener {
public:
    // A member, so one material serves every frame and its creation is not part of the frame time.
    Material tint{"Unlit/Color"};
    TintEffect() { tint.setColor({1.0f, 0.9f, 0.8f, 1.0f}); }
    bool WantsRenderImage() const override { return true; }
    void OnRenderImage(const std::shared_ptr<RenderTexture>& source, const std::shared_ptr<RenderTexture>& destination) override {
        // Which path this takes depends on the blitter set in Graphics. The last scene in main
        // times the same call with and without one.
        Graphics::Blit(*source, *destination, &tint);
    }
};

// The bare loop of the mesh scene: every cube in view pre-transformed into one static buffer, one
// draw, the same lighting.
class BareMeshLoop {
public:
    // Bakes a frame the engine has already drawn into buffers of its own. The engine must
    // therefore have stepped with the scene in place first. Geometry, matrices, colour and light
    // are all copied, so later engine frames do not change what this loop draws.
    explicit BareMeshLoop(const CameraPass& pass, const FrameDrawList& list) {
        const char* vs = "#version 330 core\nlayout(location=0) in vec3 p; layout(location=1) in vec3 n;"
                         "uniform mat4 m; out vec3 vn; void main(){ gl_Position = m * vec4(p, 1); vn = n; }";
        // Ambient light plus one diffuse term. The uniform l is the direction the light travels,
        // hence the minus sign, and faces turned away are clamped to zero so that they keep only
        // the ambient part.
        const char* fs = "#version 330 core\nin vec3 vn; uniform vec4 c; uniform vec3 l; uniform vec3 lc; uniform vec3 a;"
                         "out vec4 o; void main(){ float d = max(dot(normalize(vn), -l), 0.0); o = vec4(c.rgb * (a + lc * d), c.a); }";
        program_ = glCreateProgram();
        for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}}) {
            GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program_, shader);
            // Deleting an attached shader only marks it; OpenGL frees it once the program that
            // uses it is deleted.
            glDeleteShader(shader);
        }
        glLinkProgram(program_);
        std::vector<float> vertices;
        std::vector<GLuint> indices;
        for (const MeshDraw& draw : pass.opaque) {
            if (draw.model[3].x > 40.0f) continue;  // the hidden cubes of the culling scene
            auto positions = draw.mesh->vertices();
            auto normals = draw.mesh->normals();
            // The inverse transpose keeps normals perpendicular to their faces under any scale. It
            // does not keep their length: the cubes' scale of 0.8 stretches them to 1.25, which is
            // why the fragment shader normalizes them.
            glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(draw.model)));
            // Each vertex takes six floats, so 144 floats already stored mean that this mesh
            // starts at vertex 24.
            auto base = static_cast<GLuint>(vertices.size() / 6);
            for (std::size_t i = 0; i < positions.size(); ++i) {
                glm::vec3 p = glm::vec3(draw.model * glm::vec4(positions[i], 1.0f));
                // Reads a normal for every position, so each mesh must have as many normals as
                // vertices.
                glm::vec3 n = normalMatrix * normals[i];
                vertices.insert(vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
            }
            // A mesh counts its indices from its own first vertex, so they are shifted to where
            // its copy starts in the shared buffer.
            for (int index : draw.mesh->GetIndices(draw.subMesh)) indices.push_back(base + static_cast<GLuint>(index));
            // The last draw's colour is used for the whole buffer, which is right only while all
            // the cubes have the same colour.
            color_ = draw.color;
        }
        count_ = static_cast<GLsizei>(indices.size());
        // The vertices are already in world space, so this one matrix takes all of them to clip
        // space.
        viewProjection_ = pass.projection * pass.view;
        light_ = list.light;
        ambient_ = list.ambient;
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(2, buffers_);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
        // The index buffer binding is stored in the vertex array object, so it must be made while
        // that object is bound. The vertex buffer is remembered by the glVertexAttribPointer calls
        // instead.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        // Positions and normals are interleaved: 24 bytes per vertex, with the normal starting 12
        // bytes in.
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        glBindVertexArray(0);
        // Draws into a target of its own with the same size as the engine's screen, so both sides
        // have the same number of pixels to fill. Renderbuffers are enough because nothing samples
        // the result.
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(2, renderbuffers_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers_[1]);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Needs the OpenGL context to be alive. In main the loop lives in an inner block, so it is
    // gone before the renderer and the context are.
    ~BareMeshLoop() {
        glDeleteBuffers(2, buffers_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteRenderbuffers(2, renderbuffers_);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteProgram(program_);
    }
    // Sets its framebuffer, viewport, blending, depth test and program again on every frame,
    // because the engine's renderer draws in the same context between rounds and may leave other
    // values behind.
    void Frame() {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glUseProgram(program_);
        glUniformMatrix4fv(glGetUniformLocation(program_, "m"), 1, GL_FALSE, &viewProjection_[0][0]);
        glUniform4fv(glGetUniformLocation(program_, "c"), 1, &color_[0]);
        glUniform3fv(glGetUniformLocation(program_, "l"), 1, &light_.direction[0]);
        glUniform3fv(glGetUniformLocation(program_, "lc"), 1, &light_.color[0]);
        glUniform3fv(glGetUniformLocation(program_, "a"), 1, &ambient_[0]);
        glBindVertexArray(vao_);
        glDrawElements(GL_TRIANGLES, count_, GL_UNSIGNED_INT, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Waits for the GPU, so the time of a frame includes its drawing. Compare does the same
        // for the engine with renderer.Finish().
        glFinish();
    }

    int draws() const { return 1; }

private:
    GLuint program_ = 0, vao_ = 0, buffers_[2] = {}, fbo_ = 0, renderbuffers_[2] = {};
    GLsizei count_ = 0;
    glm::mat4 viewProjection_{1.0f};
    glm::vec4 color_{1.0f};
    DirectionalLight light_;
    glm::vec3 ambient_{0.0f};
};

// Takes a copy, so sorting leaves the caller's list as it was. Five values give the one at index
// 2; an even number gives the upper of the two middle ones. The list must not be empty.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Returns the mean time of one frame in milliseconds over kFrames calls. The callback has to wait
// for its own GPU work, or part of the cost would slip into the next measurement.
double TimeFrames(const std::function<void()>& frame) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) frame();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kFrames;
}

// The bare loop: the same quads, uploaded once, one draw per texture, the simplest shader.
class BareLoop {
public:
    // Copies the overlay quads of a frame the engine has already drawn, regrouped by texture. The
    // list must hold at least one overlay, since the view matrix is taken from the first.
    BareLoop(const FrameDrawList& list) {
        const char* vs = "#version 330 core\nlayout(location=0) in vec3 p; layout(location=1) in vec2 t; layout(location=2) in vec4 c;"
                         "uniform mat4 m; out vec2 vt; out vec4 vc; void main(){ gl_Position = m * vec4(p, 1); vt = t; vc = c; }";
        const char* fs = "#version 330 core\nin vec2 vt; in vec4 vc; uniform sampler2D s; out vec4 o;"
                         "void main(){ o = texture(s, vt) * vc; }";
        program_ = glCreateProgram();
        for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}}) {
            GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program_, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(program_);
        // Group the frame's quads by texture: one contiguous range (and one draw) per texture.
        std::vector<UiVertex> vertices;
        // Adds a layer's batches to the groups, merging those that share a texture even when
        // others come between them. Textures are then drawn in the order they first appear, not in
        // the order of the original batches.
        auto addLayer = [&](const CanvasLayer& layer) {
            for (auto& batch : layer.batches) {
                Group* group = nullptr;
                for (auto& g : groups_) {
                    if (g.source == batch.texture.get()) group = &g;
                }
                // Growing the vector can move the groups, so the pointer is looked up again for
                // each batch and never kept across one.
                if (!group) group = &groups_.emplace_back(Group{batch.texture.get(), UploadTexture(*batch.texture), {}});
                // Batches count in quads of four vertices: firstQuad 10 with quadCount 3 copies
                // vertices 40 to 51.
                group->vertices.insert(group->vertices.end(), list.uiVertices.begin() + batch.firstQuad * 4,
                                       list.uiVertices.begin() + (batch.firstQuad + batch.quadCount) * 4);
            }
        };
        for (auto& layer : list.overlays) addLayer(layer);
        std::vector<GLuint> indices;
        for (auto& group : groups_) {
            // Both numbers are in quads, and the start must be read before this group's vertices
            // are appended. If the first group has 1000 quads, the second starts at 1000.
            group.first = static_cast<GLsizei>(vertices.size() / 4);
            group.count = static_cast<GLsizei>(group.vertices.size() / 4);
            vertices.insert(vertices.end(), group.vertices.begin(), group.vertices.end());
        }
        for (GLuint q = 0; q < vertices.size() / 4; ++q) {
            // Two triangles per quad that share the edge between corners 0 and 2. Quad 2 gives the
            // indices 8, 9, 10 and 10, 11, 8.
            for (GLuint i : {0u, 1u, 2u, 2u, 3u, 0u}) indices.push_back(q * 4 + i);
        }
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(2, buffers_);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(UiVertex)), vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(), GL_STATIC_DRAW);
        auto stride = static_cast<GLsizei>(sizeof(UiVertex));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, uv)));
        glEnableVertexAttribArray(2);
        // The colour is four bytes, and GL_TRUE scales them to the range 0 to 1, so 255 reaches
        // the shader as 1.0.
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(UiVertex, color)));
        glBindVertexArray(0);

        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(2, renderbuffers_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers_[1]);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // One matrix serves all the quads, which fits BuildScene because it makes a single canvas.
        viewProjection_ = list.overlays.front().viewProjection;
    }
    ~BareLoop() {
        // These textures are the loop's own uploads. The engine's textures are only pointed at by
        // the groups and are not freed here.
        for (auto& group : groups_) glDeleteTextures(1, &group.texture);
        glDeleteBuffers(2, buffers_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteRenderbuffers(2, renderbuffers_);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteProgram(program_);
    }

    void Frame() {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Blending lets the text and the images show what lies beneath them, so the order of the
        // groups matters where quads overlap.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(program_);
        glUniformMatrix4fv(glGetUniformLocation(program_, "m"), 1, GL_FALSE, &viewProjection_[0][0]);
        glBindVertexArray(vao_);
        for (auto& group : groups_) {
            glBindTexture(GL_TEXTURE_2D, group.texture);
            // Six indices per quad, and the offset is in bytes: a group starting at quad 1000
            // begins at 1000 x 6 x 4 = 24000.
            glDrawElements(GL_TRIANGLES, group.count * 6, GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<std::uintptr_t>(group.first) * 6 * sizeof(GLuint)));
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glFinish();
    }
    int draws() const { return static_cast<int>(groups_.size()); }

private:
    // The quads that share one texture. The source pointer is only a key for finding the group
    // while the loop is being built, and first and count are the group's range in the shared
    // buffer, in quads.
    struct Group {
        const Texture2D* source;
        GLuint texture;
        std::vector<UiVertex> vertices;
        GLsizei first = 0, count = 0;
    };
    // Makes a separate copy of the texture, which the caller has to delete.
    static GLuint UploadTexture(const Texture2D& texture) {
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width(), texture.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texture.pixels().data());
        // Only level 0 is uploaded. OpenGL's default minifying filter expects mipmaps, and without
        // them the texture would be incomplete and could not be sampled properly, so a plain
        // linear filter is set.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        return id;
    }
    std::vector<Group> groups_;
    GLuint program_ = 0, vao_ = 0, buffers_[2] = {}, fbo_ = 0, renderbuffers_[2] = {};
    glm::mat4 viewProjection_{1.0f};
};

// Times the engine's frames against the bare loop's, alternating rounds; prints one table row each.
template <typename Bare>
void Compare(gl::Renderer& renderer, Engine& engine, Bare& bare, const char* scene) {
    // Warms up the bare loop without timing it. The engine has had its own 30 frames in main
    // before this call.
    for (int i = 0; i < 30; ++i) bare.Frame();
    std::vector<double> host, loop;
    // Taking turns spreads slow changes in the machine's speed over both sides instead of letting
    // them fall on one.
    for (int round = 0; round < kRounds; ++round) {
        host.push_back(TimeFrames([&] {
            engine.Step();
            renderer.Finish();
        }));
        loop.push_back(TimeFrames([&] { bare.Frame(); }));
    }
    double h = Median(host), b = Median(loop);
    // The bare loop's time and draw count come first, then the engine's. The ratio is engine over
    // bare, so 0.5 ms against 1.0 ms prints 2.00, and higher means a slower engine.
    std::printf("%-30s %12.3f %6d %12.3f %6d %6.2f\n", scene, b, bare.draws(), h, renderer.stats().drawCalls, h / b);
}

}  // namespace

int main() {
    Log::SetEchoToStderr(false);
    // Set before any scene is built, to the same size that the bare loops give their render
    // targets.
    App().screenWidth = kWidth;
    App().screenHeight = kHeight;
    std::string error;
    auto context = gl::OffscreenContext::Create(error);
    // The renderer is only tried once there is a context. Either failure leaves it null with the
    // reason in error, so the one check below covers both.
    auto renderer = context ? gl::Renderer::Create(error) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "render_bench: no offscreen OpenGL: %s\n", error.c_str());
        return 1;
    }
    std::printf("render_bench on %s, %dx%d, median of %d rounds of %d frames\n", renderer->deviceName().c_str(), kWidth,
                kHeight, kRounds, kFrames);
    std::printf("%-30s %12s %6s %12s %6s %6s\n", "scene", "bare ms", "draws", "engine ms", "draws", "ratio");
    {
        // Each scene has its own engine in its own block, so no objects carry over from one scene
        // to the next. The clock moves 1/60 s per step however long the frame really takes.
        Engine engine(std::make_unique<ManualClock>(1.0 / 60.0));
        renderer->Attach(engine);
        auto atlas = MakeAtlas();
        BuildScene(atlas);
        // These frames are not timed. They also produce the draw list that the bare loop is built
        // from, so they have to come before it.
        for (int i = 0; i < 30; ++i) engine.Step();
        renderer->Finish();
        BareLoop bare(renderer->lastDrawList());
        Compare(*renderer, engine, bare, "1000 images + 200 labels");
        // Detached while the engine still exists, because the renderer outlives it and is attached
        // to a new engine in the next block.
        renderer->Detach();
        engine.Quit();
    }
    {
        Engine engine(std::make_unique<ManualClock>(1.0 / 60.0));
        renderer->Attach(engine);
        BuildMeshScene();
        for (int i = 0; i < 30; ++i) engine.Step();
        renderer->Finish();
        // Uses the first camera's pass, so the scene needs a camera that has been drawn by now.
        // BuildMeshScene makes exactly one.
        BareMeshLoop bare(renderer->lastDrawList().cameras.front(), renderer->lastDrawList());
        Compare(*renderer, engine, bare, "500 lit meshes");
        renderer->Detach();
        engine.Quit();
    }
    {
        Engine engine(std::make_unique<ManualClock>(1.0 / 60.0));
        renderer->Attach(engine);
        BuildCulledMeshScene();
        for (int i = 0; i < 30; ++i) engine.Step();
        renderer->Finish();
        // The constructor skips cubes beyond x = 40, so the bare loop draws the 500 visible ones
        // whether or not the engine's list still has the others.
        BareMeshLoop bare(renderer->lastDrawList().cameras.front(), renderer->lastDrawList());
        Compare(*renderer, engine, bare, "500 of 2000 lit meshes in view");
        renderer->Detach();
        engine.Quit();
    }
    {
        Engine engine(std::make_unique<ManualClock>(1.0 / 60.0));
        renderer->Attach(engine);
        BuildMeshScene();
        for (int i = 0; i < 30; ++i) engine.Step();
        renderer->Finish();
        BareMeshLoop bare(renderer->lastDrawList().cameras.front(), renderer->lastDrawList());
        // Added after the bare loop is built, and that loop never tints, so the ratio of this row
        // includes the whole cost of the effect on top of drawing the cubes.
        Camera::allCameras().front()->gameObject().AddComponent<TintEffect>();
        Compare(*renderer, engine, bare, "500 lit meshes, image tinted");
        // The same blit without the GPU path, for comparison.
        Graphics::SetBlitter(nullptr);
        // Runs on the same engine, scene and bare loop as the row above, so the two tinted rows
        // differ only in how the blit is done.
        Compare(*renderer, engine, bare, "  ... tinted on the CPU");
        renderer->Detach();
        engine.Quit();
    }
    // Releases the renderer while the OpenGL context still exists; the context itself goes when
    // main returns.
    renderer.reset();
    return 0;
}

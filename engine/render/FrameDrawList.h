#pragma once
// What one frame draws, as plain data: the cameras in the order they render, with their clears,
// viewports and matrices, and the UI as batched quads. A renderer backend (engine/render/gl) only
// executes this list; building it needs no graphics device, so tests read it headless.
//
// Order rules:
//  - cameras render by ascending depth; equal depths keep the order they were enabled in;
//  - an object is drawn by a camera only when its layer's bit is set in the camera's cullingMask;
//  - a screen-space camera canvas with a camera draws in that camera's pass, after its scene;
//    a world-space canvas draws in every camera pass that sees its layer;
//  - overlay canvases (and camera canvases without a camera) draw after every camera, on top;
//  - canvases sort by ascending sortingOrder (nested canvases with overrideSorting sort on their
//    own), equal orders by hierarchy order; inside a canvas graphics draw in hierarchy order,
//    depth first in sibling order, so later siblings cover earlier ones;
//  - consecutive quads of a canvas with the same texture form one batch;
//  - a camera draws its mesh renderers before its canvases: opaque ones first, sorted so that
//    draws of the same shading, texture and colour are neighbours (a backend batches them), then
//    transparent ones (render queue 3000 and up, or a shader named "Transparent") back to front;
//  - a renderer draws sub-mesh i with material i; sub-meshes without a material are not drawn;
//  - a camera draws a renderer only when the renderer's world bounds meet the camera's frustum.
// Building raises the render events (RenderEvents.h) in the order written there, also when no
// backend draws (a headless build); a backend draws each camera's pass through a PassDrawer, so
// the events that surround a camera's drawing surround the real drawing.
// Shaders: a material whose shader name contains "Unlit" draws its colour (_Color, white when
// unset) times its texture (_MainTex, with scale and offset); any other shader draws the same lit
// by the frame's directional light and the ambient light.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/image/ImageTypes.h"

namespace vanta {

class Camera;
class Engine;
class Mesh;
class Renderer;
class RenderTexture;
class Texture2D;
class Text;
enum class CameraClearFlags;

struct UiVertex {
    glm::vec3 position{0.0f};  // world space (screen pixels for screen-space canvases)
    glm::vec2 uv{0.0f};
    Color32 color{255, 255, 255, 255};
};

// A run of quads (4 vertices each, in UiVertex order) sampling one texture.
struct UiBatch {
    std::shared_ptr<Texture2D> texture;  // empty: plain white
    std::uint32_t firstQuad = 0;
    std::uint32_t quadCount = 0;
};

// One canvas (or overriding nested canvas) with its quads.
struct CanvasLayer {
    std::string name;
    int sortingOrder = 0;
    bool screenSpace = true;  // laid out in screen pixels; otherwise world space
    glm::mat4 viewProjection{1.0f};
    std::vector<UiBatch> batches;
};

enum class MeshShading { Unlit, Lit };

struct MeshDraw {
    const Renderer* renderer = nullptr;
    std::shared_ptr<Mesh> mesh;
    int subMesh = 0;
    glm::mat4 model{1.0f};
    MeshShading shading = MeshShading::Lit;
    bool transparent = false;
    glm::vec4 color{1.0f};
    std::shared_ptr<Texture2D> texture;      // empty: plain white
    glm::vec4 textureTransform{1, 1, 0, 0};  // scale (x, y), offset (z, w)
    float viewDepth = 0.0f;                  // along the camera's forward, for sorting
};

struct DirectionalLight {
    glm::vec3 direction{0.0f, 0.0f, 1.0f};  // where the light shines to
    glm::vec3 color{0.0f};                  // colour times intensity; black without a light
};

struct CameraPass {
    Camera* camera = nullptr;  // nullptr when an event destroyed the camera during the build
    Rect pixelRect;  // viewport in pixels, origin bottom left
    CameraClearFlags clearFlags;
    glm::vec4 backgroundColor{0.0f};
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    std::vector<MeshDraw> opaque;
    std::vector<MeshDraw> transparent;
    std::vector<CanvasLayer> canvases;
};

struct FrameDrawList {
    int width = 0;
    int height = 0;
    std::vector<CameraPass> cameras;
    std::vector<CanvasLayer> overlays;
    std::vector<UiVertex> uiVertices;  // 4 per quad: bottom left, bottom right, top right, top left
    DirectionalLight light;
    glm::vec3 ambient{0.0f};

    void Clear();
    std::size_t uiQuadCount() const { return uiVertices.size() / 4; }
};

// What draws a frame while it is built. Calls come in this order: BeginFrame once (every pass's
// viewport, clear and matrices are known, its draws not yet), then per camera DrawPass (its draws
// complete) and, when the camera post-processes, ReadPassImage and WritePassImage; then EndFrame
// (the overlays).
class PassDrawer {
public:
    virtual ~PassDrawer() = default;
    virtual void BeginFrame(const FrameDrawList& list) = 0;
    virtual void DrawPass(const FrameDrawList& list, const CameraPass& pass) = 0;
    // The pass's viewport as drawn so far, into `image` (the builder sizes it to the viewport;
    // what lies outside the frame reads transparent black). False when there is nothing to read.
    virtual bool ReadPassImage(const CameraPass& pass, RenderTexture& image) = 0;
    // Replaces the pass's viewport with `image`.
    virtual void WritePassImage(const CameraPass& pass, const RenderTexture& image) = 0;
    virtual void EndFrame(const FrameDrawList& list) = 0;
};

// Builds the draw list of the engine's loaded scenes for a frame the size of the screen (App()'s
// screenWidth x screenHeight, which canvases and cameras lay out against). Keeps the text layout
// of each label between frames and lays it out again only when something it depends on changed.
class FrameBuilder {
public:
    FrameBuilder();
    ~FrameBuilder();
    FrameBuilder(const FrameBuilder&) = delete;
    FrameBuilder& operator=(const FrameBuilder&) = delete;

    // Builds `out` and raises the frame's render events; `drawer` (may be null) draws as it goes.
    void Build(Engine& engine, FrameDrawList& out, PassDrawer* drawer = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vanta

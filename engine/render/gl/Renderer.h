#pragma once
// The OpenGL 3.3 core renderer: draws the frame draw list (FrameDrawList.h) of the engine's scenes
// into a frame buffer of its own, the size of the screen. A window shows that frame with Present;
// screenshots, recordings and reads of the screen read it back, so every context (a window or the
// offscreen one) draws and reads the same way.
//
// Contract:
//  - Create and every call need the same current OpenGL 3.3 core context (OffscreenContext, or a
//    window's), on the thread that steps the engine; destroy the renderer before the context.
//  - Attach makes the renderer draw at each frame's Render phase, receive every texture upload
//    (Texture2D::Apply), and answer screen reads (ScreenCapture.h). Detach, or destruction, undoes
//    all three.
//  - The frame follows the screen size (App()'s screenWidth x screenHeight) at each frame.
//  - While attached, Graphics::Blit runs on the GPU (through this context), and a camera whose
//    object has an OnRenderImage listener draws into the frame, is copied into the listener's
//    source image and is replaced by its destination (RenderEvents.h). Those images stay on the
//    GPU until something reads their pixels on the CPU; the renderer's destruction hands every
//    such image its pixels.
#include <cstddef>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/image/ScreenCapture.h"
#include "engine/render/FrameDrawList.h"

namespace vanta::gl {

struct RenderStats {
    int cameraPasses = 0;
    int drawCalls = 0;
    std::size_t uiQuads = 0;
    std::size_t textures = 0;  // GPU copies held
    int blits = 0;              // Graphics.Blit copies done on the GPU
    int postProcessed = 0;      // camera images replaced by their OnRenderImage
    int imageFetches = 0;       // camera images read back to the CPU (a listener read their pixels)
};

class Renderer {
public:
    // Nothing, with the reason in `error`, when the current context cannot run the renderer.
    static std::unique_ptr<Renderer> Create(std::string& error);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void Attach(Engine& engine);
    void Detach();

    // Builds and draws one frame of the engine's scenes now (Attach does this every frame).
    void RenderFrame(Engine& engine);
    // Draws the last frame into the current context's default frame buffer, scaled to width x
    // height (a window's drawable size).
    void Present(int width, int height);
    // The last frame, bottom row first; empty before the first frame.
    ScreenPixels ReadFrame();
    // Blocks until the GPU finished the frames drawn so far (benchmarks measure whole frames).
    void Finish();

    const FrameDrawList& lastDrawList() const;
    const RenderStats& stats() const;
    std::string deviceName() const;

    struct Impl;
    explicit Renderer(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vanta::gl

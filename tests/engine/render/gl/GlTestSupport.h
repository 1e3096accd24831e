#pragma once
// A fresh engine drawing through the real renderer into an offscreen EGL context (Mesa
// surfaceless, no display), at a small screen, with helpers to build scenes and read pixels.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/image/ScreenCapture.h"
#include "engine/image/Sprite.h"
#include "engine/render/Camera.h"
#include "engine/render/gl/OffscreenContext.h"
#include "engine/render/gl/Renderer.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "tests/engine/render/gl/GoldenImage.h"
#include "tests/support/EngineHarness.h"

namespace vanta::test {

class GlHarness : public EngineHarness {
protected:
    GlHarness(int width = 128, int height = 96);
    ~GlHarness() override;
    void SetUp() override;

    // Steps one frame (the renderer draws at its Render phase) and reads it back.
    ScreenPixels Frame();
    static Color32 At(const ScreenPixels& frame, int x, int y) {
        return frame.pixels[static_cast<std::size_t>(y) * frame.width + x];
    }

    Camera& MakeCamera(const std::string& name, glm::vec4 background, float depth = 0.0f);
    Canvas& MakeCanvas(const std::string& name, int sortingOrder = 0);
    // A child rect of `parent` placed by its centre in canvas pixels (the canvas centre is 0, 0).
    SceneObject& MakeRect(Transform& parent, const std::string& name, glm::vec2 centre, glm::vec2 size);
    Image& MakeImage(Transform& parent, const std::string& name, glm::vec2 centre, glm::vec2 size, glm::vec4 colour);
    // A 2 x 2 atlas of 8-pixel cells: red bottom left, green bottom right, blue top left, white top right.
    static std::shared_ptr<Texture2D> QuadrantAtlas();

    std::unique_ptr<gl::OffscreenContext> context;
    std::unique_ptr<gl::Renderer> renderer;
    std::string setupError;

private:
    Application savedApp_;
};

}  // namespace vanta::test

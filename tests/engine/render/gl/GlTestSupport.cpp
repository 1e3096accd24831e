/*
 * Gives OpenGL tests an offscreen context, a renderer attached to the engine, and helpers that
 * build small scenes of cameras, canvases, rectangles and images. Construction sets the screen
 * size, then creates the context and, if that worked, the renderer. Frame steps the engine once
 * and reads the pixels back.
 */
#include "tests/engine/render/gl/GlTestSupport.h"


namespace vanta::test {

GlHarness::GlHarness(int width, int height) : savedApp_(App()) {
    App().screenWidth = width;
    App().screenHeight = height;
    context = gl::OffscreenContext::Create(setupError);
    if (context) renderer = gl::Renderer::Create(setupError);
    if (renderer) renderer->Attach(engine());
}

// The renderer goes first, while the context its OpenGL objects live in still exists.
GlHarness::~GlHarness() {
    renderer.reset();
    context.reset();
    App() = savedApp_;
}

// A failed setup leaves renderer null, and a fatal failure here keeps the test body from using it.
void GlHarness::SetUp() { ASSERT_TRUE(renderer) << "no offscreen OpenGL: " << setupError; }

ScreenPixels GlHarness::Frame() {
    Step();
    return renderer->ReadFrame();
}

Camera& GlHarness::MakeCamera(const std::string& name, glm::vec4 background, float depth) {
    auto& object = SceneObject::Create(name);
    object.transform().setLocalPosition(glm::vec3(0.0f, 0.0f, -10.0f));
    auto& camera = object.AddComponent<Camera>();
    camera.clearFlags = CameraClearFlags::SolidColor;
    camera.backgroundColor = background;
    camera.depth = depth;
    return camera;
}

Canvas& GlHarness::MakeCanvas(const std::string& name, int sortingOrder) {
    auto& object = SceneObject::Create(name);
    object.setLayer(5);
    auto& canvas = object.AddComponent<Canvas>();
    canvas.sortingOrder = sortingOrder;
    RectTransform::Of(object);
    return canvas;
}

SceneObject& GlHarness::MakeRect(Transform& parent, const std::string& name, glm::vec2 centre, glm::vec2 size) {
    auto& object = SceneObject::Create(name);
    // Children take the parent's layer, so everything under a canvas stays on the layer MakeCanvas
    // chose.
    object.setLayer(parent.gameObject().layer());
    object.transform().SetParent(&parent, false);
    auto& rect = RectTransform::Of(object);
    rect.setSizeDelta(size);
    rect.setAnchoredPosition(centre);
    return object;
}

Image& GlHarness::MakeImage(Transform& parent, const std::string& name, glm::vec2 centre, glm::vec2 size,
                            glm::vec4 colour) {
    auto& image = MakeRect(parent, name, centre, size).AddComponent<Image>();
    image.color = colour;
    return image;
}

std::shared_ptr<Texture2D> GlHarness::QuadrantAtlas() {
    auto texture = std::make_shared<Texture2D>(16, 16, TextureFormat::RGBA32, false);
    // Point filtering keeps the colours unmixed at the borders: (7, 0) is red and (8, 0) is green,
    // with nothing between.
    texture->setFilterMode(FilterMode::Point);
    texture->setWrapMode(TextureWrapMode::Clamp);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            Color32 c = y < 8 ? (x < 8 ? Color32{255, 0, 0, 255} : Color32{0, 255, 0, 255})
                              : (x < 8 ? Color32{0, 0, 255, 255} : Color32{255, 255, 255, 255});
            texture->SetPixel(x, y, c);
        }
    }
    texture->Apply();
    return texture;
}

}  // namespace vanta::test

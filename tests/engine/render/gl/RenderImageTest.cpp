// A camera's image post-process through the real renderer: the OnRenderImage listener's source is
// what the camera drew, its destination replaces the camera's part of the frame, images stay on
// the GPU until read, and Graphics::Blit gives the same pixels on the GPU as on the CPU.
#include <gtest/gtest.h>

#include "engine/image/RenderTexture.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Primitives.h"
#include "engine/render/RenderEvents.h"
#include "engine/render/Renderer.h"
#include "tests/engine/render/gl/GlTestSupport.h"

namespace vanta::test {
namespace {

class ImageEffect : public Behaviour, public RenderEventListener {
public:
    std::function<void(RenderTexture& source, RenderTexture& destination)> effect;
    bool readSource = true;
    std::shared_ptr<RenderTexture> lastDestination;
    Color32 sourceCentre{};
    int calls = 0;

    bool WantsRenderImage() const override { return static_cast<bool>(effect); }
    void OnRenderImage(const std::shared_ptr<RenderTexture>& source, const std::shared_ptr<RenderTexture>& destination) override {
        ++calls;
        lastDestination = destination;
        if (readSource) sourceCentre = source->GetPixel(source->width() / 2, source->height() / 2);
        effect(*source, *destination);
    }
};

Color32 Inverted(Color32 c) {
    return Color32{static_cast<std::uint8_t>(255 - c.r), static_cast<std::uint8_t>(255 - c.g),
                   static_cast<std::uint8_t>(255 - c.b), c.a};
}

bool Near(Color32 a, Color32 b) {
    auto close = [](int x, int y) { return std::abs(x - y) <= 1; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a);
}

class RenderImageTest : public GlHarness {
protected:
    void RedCubeBefore(Camera& camera) {
        auto& object = SceneObject::Create("Cube");
        object.transform().setLocalPosition(camera.transform().position() + glm::vec3(0, 0, 10));
        object.transform().setLocalScale(glm::vec3(3.0f));
        object.AddComponent<MeshFilter>().sharedMesh = CreatePrimitiveMesh(PrimitiveType::Cube);
        auto material = std::make_shared<Material>("Unlit/Color");
        material->setColor({1, 0, 0, 1});
        object.AddComponent<MeshRenderer>().sharedMaterials = {material};
    }
};

TEST_F(RenderImageTest, TheDestinationReplacesTheCameraImageUnderTheOverlays) {
    Camera& left = MakeCamera("Left", glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
    left.rect = Rect{0.0f, 0.0f, 0.5f, 1.0f};
    Camera& right = MakeCamera("Right", glm::vec4(0.2f, 0.4f, 0.6f, 1.0f), 1.0f);
    right.rect = Rect{0.5f, 0.0f, 0.5f, 1.0f};
    RedCubeBefore(left);
    auto& effect = left.gameObject().AddComponent<ImageEffect>();
    effect.effect = [](RenderTexture& source, RenderTexture& destination) {
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) destination.SetPixel(x, y, Inverted(source.GetPixel(x, y)));
        }
    };
    // An overlay over the left half is drawn after the post-process, so it stays as it is.
    Canvas& canvas = MakeCanvas("Overlay");
    MakeImage(canvas.transform(), "Badge", {-54, 38}, {8, 8}, glm::vec4(1, 1, 0, 1));

    ScreenPixels frame = Frame();
    const Color32 background = Color32::FromFloat({0.2f, 0.4f, 0.6f, 1.0f});
    EXPECT_EQ(effect.calls, 1);
    EXPECT_EQ(effect.sourceCentre, (Color32{255, 0, 0, 255})) << "the source is what the camera drew";
    EXPECT_EQ(At(frame, 32, 48), (Color32{0, 255, 255, 255})) << "the inverted cube";
    EXPECT_EQ(At(frame, 2, 2), Inverted(background));
    EXPECT_EQ(At(frame, 100, 2), background) << "the other camera is left alone";
    EXPECT_EQ(At(frame, 10, 86), (Color32{255, 255, 0, 255})) << "the overlay is drawn over the processed image";
    EXPECT_EQ(renderer->stats().postProcessed, 1);
    EXPECT_EQ(renderer->stats().imageFetches, 2) << "the source read and the destination written on the CPU";

    // A listener that stops wanting the image leaves the frame as drawn.
    effect.effect = nullptr;
    frame = Frame();
    EXPECT_EQ(At(frame, 2, 2), background);
    EXPECT_EQ(renderer->stats().postProcessed, 0);
}

TEST_F(RenderImageTest, BlitTintsOnTheGpuAsOnTheCpu) {
    Camera& camera = MakeCamera("Camera", glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
    RenderTexture source(6, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            source.SetPixel(x, y, Color32{static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 50), 200,
                                          static_cast<std::uint8_t>(255 - x * 10)});
        }
    }
    Material tint("Unlit/Color");
    tint.setColor({0.5f, 1.0f, 0.25f, 0.8f});
    struct Case {
        int width, height;
        const Material* material;
        bool onGpu;  // a copy that changes nothing stays a memory copy
    };
    for (const Case& c : {Case{6, 5, nullptr, false}, Case{6, 5, &tint, true}, Case{12, 10, &tint, true},
                          Case{3, 5, nullptr, true}}) {
        RenderTexture gpu(c.width, c.height), cpu(c.width, c.height);
        int before = renderer->stats().blits;
        Graphics::Blit(source, gpu, c.material);
        EXPECT_EQ(renderer->stats().blits, before + (c.onGpu ? 1 : 0)) << c.width << "x" << c.height;
        glm::vec4 colour = c.material ? c.material->color() : glm::vec4(1.0f);
        Graphics::BlitPixels(PixelView{source.pixels(), 6, 5}, PixelTarget{cpu.pixels(), c.width, c.height}, colour);
        for (int i = 0; i < c.width * c.height; ++i) {
            ASSERT_TRUE(Near(gpu.pixels()[i], cpu.pixels()[i])) << c.width << "x" << c.height << " pixel " << i;
        }
    }

    // Inside a frame (from OnRenderImage) the blit leaves the frame's drawing intact.
    auto& effect = camera.gameObject().AddComponent<ImageEffect>();
    effect.readSource = false;
    effect.effect = [&](RenderTexture& from, RenderTexture& to) { Graphics::Blit(from, to, &tint); };
    Canvas& canvas = MakeCanvas("Overlay");
    MakeImage(canvas.transform(), "Badge", {0, 0}, {8, 8}, glm::vec4(1, 1, 0, 1));
    ScreenPixels frame = Frame();
    EXPECT_TRUE(Near(At(frame, 2, 2), Color32::FromFloat({0.1f, 0.4f, 0.15f, 0.8f}))) << "the tinted background";
    EXPECT_EQ(At(frame, 64, 48), (Color32{255, 255, 0, 255}));
    // The destination's start as the source and the tint, both on the GPU: nothing read back.
    EXPECT_EQ(renderer->stats().blits, 2);
    EXPECT_EQ(renderer->stats().imageFetches, 0);

    // An image still held only on the GPU takes its pixels when the renderer goes.
    std::shared_ptr<RenderTexture> kept = effect.lastDestination;
    ASSERT_TRUE(kept && kept->gpuNewer());
    renderer.reset();
    EXPECT_FALSE(kept->gpuNewer());
    EXPECT_TRUE(Near(kept->GetPixel(2, 2), Color32::FromFloat({0.1f, 0.4f, 0.15f, 0.8f})));
}

}  // namespace
}  // namespace vanta::test

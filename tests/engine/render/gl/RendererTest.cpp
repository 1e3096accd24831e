#include <gtest/gtest.h>

#include "engine/image/RenderTexture.h"
#include "engine/image/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "tests/engine/render/gl/GlTestSupport.h"

namespace vanta::test {
namespace {

class RendererTest : public GlHarness {
protected:
    // The fixture scene of the golden image: a camera clearing to a solid colour, a sprite image
    // from an atlas, a plain image half covered by a translucent one under a canvas group, a text.
    void BuildGoldenScene() {
        MakeCamera("Main Camera", glm::vec4(0.1f, 0.3f, 0.35f, 1.0f));
        Canvas& canvas = MakeCanvas("Canvas");
        auto& root = canvas.transform();
        Image& sprite = MakeImage(root, "Sprite", {-40, 20}, {32, 32}, glm::vec4(1.0f));
        sprite.sprite = Sprite::Create(QuadrantAtlas(), Rect{8, 0, 8, 8});  // the green cell
        colour = &MakeImage(root, "Orange", {10, 20}, {40, 24}, glm::vec4(1.0f, 0.55f, 0.1f, 1.0f));
        auto& group = MakeRect(root, "Group", {30, 14}, {30, 30});
        group.AddComponent<CanvasGroup>().alpha = 0.5f;
        MakeImage(group.transform(), "Veil", {0, 0}, {30, 30}, glm::vec4(1.0f));
        auto& label = MakeRect(root, "Label", {0, -28}, {120, 30});
        text = &label.AddComponent<Text>();
        text->text = "Vanta 18";
        text->fontSize = 20;
        text->alignment = TextAnchor::MiddleCenter;
    }
    Image* colour = nullptr;
    Text* text = nullptr;
};

TEST_F(RendererTest, FixtureSceneMatchesItsGoldenImage) {
    BuildGoldenScene();
    EXPECT_TRUE(MatchesGolden(Frame(), "ui_scene"));
    EXPECT_EQ(renderer->stats().cameraPasses, 1);
}

TEST_F(RendererTest, AChangedColourOrAMissingDrawFailsTheGoldenComparison) {
    if (std::getenv("VANTA_UPDATE_GOLDEN")) GTEST_SKIP() << "rewriting golden images";
    BuildGoldenScene();
    ScreenPixels reference = Frame();
    ASSERT_TRUE(MatchesGolden(reference, "ui_scene"));
    colour->color = glm::vec4(1.0f, 0.6f, 0.1f, 1.0f);
    EXPECT_FALSE(MatchesGolden(Frame(), "ui_scene")) << "a colour changed by 13 levels";
    colour->color = glm::vec4(1.0f, 0.55f, 0.1f, 1.0f);
    text->setEnabled(false);
    EXPECT_FALSE(MatchesGolden(Frame(), "ui_scene")) << "the text is not drawn";
    text->setEnabled(true);
    EXPECT_TRUE(MatchesGolden(Frame(), "ui_scene"));
}

TEST_F(RendererTest, SpriteOfAnAtlasSamplesItsOwnRectangle) {
    MakeCamera("Camera", glm::vec4(0, 0, 0, 1));
    Canvas& canvas = MakeCanvas("Canvas");
    auto atlas = QuadrantAtlas();
    struct Case {
        Rect cell;
        Color32 expected;
    };
    const Case cases[] = {{{0, 0, 8, 8}, {255, 0, 0, 255}},
                          {{8, 0, 8, 8}, {0, 255, 0, 255}},
                          {{0, 8, 8, 8}, {0, 0, 255, 255}},
                          {{8, 8, 8, 8}, {255, 255, 255, 255}}};
    Image& image = MakeImage(canvas.transform(), "Image", {0, 0}, {64, 64}, glm::vec4(1.0f));
    for (const Case& c : cases) {
        image.sprite = Sprite::Create(atlas, c.cell);
        ScreenPixels frame = Frame();
        // The image covers x 32..95, y 16..79; every pixel of it, edges included, is the cell's.
        for (auto [x, y] : {std::pair{32, 16}, {95, 79}, {64, 48}, {32, 79}, {95, 16}}) {
            EXPECT_EQ(At(frame, x, y), c.expected) << "cell " << c.cell.x << "," << c.cell.y << " at " << x << "," << y;
        }
        EXPECT_EQ(At(frame, 31, 48), (Color32{0, 0, 0, 255})) << "outside the image";
    }
}

TEST_F(RendererTest, CamerasClearTheirViewportsInDepthOrder) {
    Camera& left = MakeCamera("Left", glm::vec4(1, 0, 0, 1), 1.0f);
    left.rect = Rect{0.0f, 0.0f, 0.5f, 1.0f};
    Camera& full = MakeCamera("Full", glm::vec4(0, 0, 1, 1), 0.0f);
    ScreenPixels frame = Frame();
    EXPECT_EQ(At(frame, 10, 50), (Color32{255, 0, 0, 255})) << "the deeper camera draws last, over the left half";
    EXPECT_EQ(At(frame, 100, 50), (Color32{0, 0, 255, 255}));
    full.depth = 2.0f;
    frame = Frame();
    EXPECT_EQ(At(frame, 10, 50), (Color32{0, 0, 255, 255})) << "now the full-screen camera clears last";
    full.clearFlags = CameraClearFlags::Depth;
    frame = Frame();
    EXPECT_EQ(At(frame, 10, 50), (Color32{255, 0, 0, 255})) << "a depth-only clear keeps the colour below";
    EXPECT_EQ(At(frame, 100, 50), (Color32{0, 0, 0, 255})) << "nothing cleared the right half";
}

TEST_F(RendererTest, WorldSpaceCanvasIsDrawnOnlyByCamerasWhoseMaskHasItsLayer) {
    Camera& camera = MakeCamera("Camera", glm::vec4(0, 0, 0, 1));
    camera.orthographic = true;
    camera.orthographicSize = 48.0f;  // one world unit per pixel
    Canvas& canvas = MakeCanvas("World");
    canvas.renderMode = RenderMode::WorldSpace;
    RectTransform::Of(canvas.gameObject()).setSizeDelta({128, 96});
    MakeImage(canvas.transform(), "Panel", {0, 0}, {40, 40}, glm::vec4(0, 1, 0, 1));
    EXPECT_EQ(At(Frame(), 64, 48), (Color32{0, 255, 0, 255}));
    camera.cullingMask = ~(1 << 5);
    EXPECT_EQ(At(Frame(), 64, 48), (Color32{0, 0, 0, 255}));
}

TEST_F(RendererTest, FrameFollowsTheScreenSizeAndScreenReadsSeeTheLastFrame) {
    MakeCamera("Camera", glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
    Canvas& canvas = MakeCanvas("Canvas");
    // Anchored to the top-right corner: it follows a resize.
    auto& corner = MakeImage(canvas.transform(), "Corner", {0, 0}, {10, 10}, glm::vec4(1, 1, 0, 1));
    auto& rect = corner.rectTransform();
    rect.setAnchorMin({1, 1});
    rect.setAnchorMax({1, 1});
    rect.setPivot({1, 1});
    rect.setAnchoredPosition({0, 0});

    auto texture = std::make_shared<Texture2D>(4, 4, TextureFormat::RGB24, false);
    log.Clear();
    EXPECT_FALSE(texture->ReadPixels(Rect{0, 0, 4, 4}, 0, 0)) << "nothing was drawn yet";
    EXPECT_TRUE(log.Contains(LogType::Error, "no rendered frame"));

    App().screenWidth = 160;
    App().screenHeight = 120;
    ScreenPixels frame = Frame();
    ASSERT_EQ(frame.width, 160);
    ASSERT_EQ(frame.height, 120);
    EXPECT_EQ(At(frame, 155, 115), (Color32{255, 255, 0, 255}));
    EXPECT_EQ(At(frame, 145, 115), (Color32{51, 102, 153, 255}));

    // The screen read copies the last frame: the corner and the background beside it.
    RenderTexture::active = nullptr;
    ASSERT_TRUE(texture->ReadPixels(Rect{148, 116, 4, 4}, 0, 0));
    EXPECT_EQ(texture->GetPixel(3, 3), (Color32{255, 255, 0, 255}));
    EXPECT_EQ(texture->GetPixel(0, 0), (Color32{51, 102, 153, 255}));
}

}  // namespace
}  // namespace vanta::test

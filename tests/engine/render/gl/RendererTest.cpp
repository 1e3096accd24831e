/*
 * Draws small scenes through the real renderer and checks the pixels read back, together with its
 * draw and pass counts. A test builds objects with the harness helpers, calls Frame to step the
 * engine once, and samples fixed positions worked out from the 128 x 96 screen, with y counted
 * upwards. Each further Frame call draws the scene as it then stands, so a test can change one
 * property and look again. One scene is compared with a golden image; the others use flat colours
 * whose results can be computed by hand.
 */
#include <gtest/gtest.h>

#include "engine/image/RenderTexture.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Primitives.h"
#include "engine/render/Renderer.h"
#include "services/native/QVXInternalAdapter.h"
#include "engine/image/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "tests/engine/render/gl/GlTestSupport.h"

namespace vanta::test {
namespace {

class RendererTest : public GlHarness {
protected:
    // The fixture scene of the golden image: a camera clearing to a solid colour, a sprite image
    // from an atlas, a plain image half covered by a translucent one under a canvas group, a text.
    MeshRenderer& MakeMesh(const std::string& name, PrimitiveType type, glm::vec3 position, float scale,
                           std::shared_ptr<Material> material) {
        // The tilt turns several faces of a solid towards the camera. Tests that work out pixel
        // positions for flat quads set the angles back to zero afterwards.
        auto& object = SceneObject::Create(name);
        object.transform().setLocalPosition(position);
        object.transform().setLocalEulerAngles({25.0f, 40.0f, 0.0f});
        object.transform().setLocalScale(glm::vec3(scale));
        object.AddComponent<MeshFilter>().sharedMesh = CreatePrimitiveMesh(type);
        auto& renderer = object.AddComponent<MeshRenderer>();
        renderer.sharedMaterials = {std::move(material)};
        return renderer;
    }
    // Each call makes a new material, so meshes that are meant to share one must be given the same
    // returned pointer.
    static std::shared_ptr<Material> UnlitColour(glm::vec4 colour) {
        auto material = std::make_shared<Material>("Unlit/Color");
        material->setColor(colour);
        return material;
    }
    void AddSun() {
        auto& sun = SceneObject::Create("Sun");
        sun.transform().setLocalEulerAngles({50.0f, -30.0f, 0.0f});
        sun.AddComponent<Light>().intensity = 1.0f;
    }

    // The fixture scene of the golden image: a camera clearing to a solid colour, a textured cube
    // (unlit, the atlas with a scale and offset), a lit sphere under a directional light, a sprite
    // image from an atlas, a plain image half covered by a translucent one under a canvas group,
    // and a text.
    void BuildGoldenScene() {
        MakeCamera("Main Camera", glm::vec4(0.1f, 0.3f, 0.35f, 1.0f));
        AddSun();
        auto textured = std::make_shared<Material>("Unlit/Texture");
        textured->setMainTexture(QuadrantAtlas());
        textured->SetTextureScale("_MainTex", {2.0f, 2.0f});
        cube = &MakeMesh("Cube", PrimitiveType::Cube, {-3.5f, -0.3f, 0.0f}, 1.8f, textured);
        auto lit = std::make_shared<Material>("Standard");
        lit->setColor({0.9f, 0.9f, 0.95f, 1.0f});
        sphere = &MakeMesh("Sphere", PrimitiveType::Sphere, {3.5f, -0.3f, 0.0f}, 2.4f, lit);
        Canvas& canvas = MakeCanvas("Canvas");
        auto& root = canvas.transform();
        Image& sprite = MakeImage(root, "Sprite", {-40, 28}, {24, 24}, glm::vec4(1.0f));
        sprite.sprite = Sprite::Create(QuadrantAtlas(), Rect{8, 0, 8, 8});  // the green cell
        // In canvas pixels this spans x -14 to 26, and the veil below spans x 14 to 38. They
        // overlap only from 14 to 26, so the golden image holds the veil blended over orange as
        // well as over what lies behind the canvas.
        colour = &MakeImage(root, "Orange", {6, 28}, {40, 20}, glm::vec4(1.0f, 0.55f, 0.1f, 1.0f));
        auto& group = MakeRect(root, "Group", {26, 24}, {24, 24});
        // The veil itself is opaque white; its translucency comes from this group alpha alone, so
        // the golden image also covers the group's effect on its children.
        group.AddComponent<CanvasGroup>().alpha = 0.5f;
        MakeImage(group.transform(), "Veil", {0, 0}, {24, 24}, glm::vec4(1.0f));
        auto& label = MakeRect(root, "Label", {0, -36}, {120, 24});
        text = &label.AddComponent<Text>();
        text->text = "Vanta 18";
        text->fontSize = 20;
        text->alignment = TextAnchor::MiddleCenter;
    }
    // These four stay null until BuildGoldenScene fills them. They point at components attached to
    // scene objects, so they are borrowed and must not be deleted here.
    Image* colour = nullptr;
    Text* text = nullptr;
    MeshRenderer* cube = nullptr;
    MeshRenderer* sphere = nullptr;
};

TEST_F(RendererTest, FixtureSceneMatchesItsGoldenImage) {
    BuildGoldenScene();
    EXPECT_TRUE(MatchesGolden(Frame(), "scene"));
    // The canvas adds no pass of its own to that of the single camera.
    EXPECT_EQ(renderer->stats().cameraPasses, 1);
}

// Shows that the golden comparison is strict enough to notice small faults. Each change is undone
// before the next one, so every expected mismatch has a single cause, and the last comparison
// proves that the scene really was restored.
TEST_F(RendererTest, AChangedColourOrAMissingDrawFailsTheGoldenComparison) {
    // In rewrite mode MatchesGolden reports success for whatever it is given, so the expected
    // mismatches could not occur and the altered scenes would overwrite the good image.
    if (std::getenv("VANTA_UPDATE_GOLDEN")) GTEST_SKIP() << "rewriting golden images";
    BuildGoldenScene();
    ScreenPixels reference = Frame();
    ASSERT_TRUE(MatchesGolden(reference, "scene"));
    // Green goes from 0.55 to 0.6, which is 140 to 153 in bytes. That difference of 13 is above
    // the tolerance of 6.
    colour->color = glm::vec4(1.0f, 0.6f, 0.1f, 1.0f);
    EXPECT_FALSE(MatchesGolden(Frame(), "scene")) << "a colour changed by 13 levels";
    colour->color = glm::vec4(1.0f, 0.55f, 0.1f, 1.0f);
    text->setEnabled(false);
    EXPECT_FALSE(MatchesGolden(Frame(), "scene")) << "the text is not drawn";
    text->setEnabled(true);
    sphere->setEnabled(false);
    EXPECT_FALSE(MatchesGolden(Frame(), "scene")) << "the lit mesh is not drawn";
    sphere->setEnabled(true);
    MaterialPropertyBlock block;
    // Half the texture's width is one cell of the 2 x 2 atlas, so the colours on the cube change
    // places while its outline stays the same.
    block.SetTextureOffset("_MainTex", {0.5f, 0.0f});
    cube->SetPropertyBlock(block);
    EXPECT_FALSE(MatchesGolden(Frame(), "scene")) << "the cube's texture moved";
    // Setting an empty block takes the override away again; the match on the next line depends on
    // it.
    cube->SetPropertyBlock(MaterialPropertyBlock{});
    EXPECT_TRUE(MatchesGolden(Frame(), "scene"));
}

TEST_F(RendererTest, MeshesOfOneStateAreBatchedAndPropertyBlocksOverrideTheirMaterial) {
    Camera& camera = MakeCamera("Camera", glm::vec4(0, 0, 0, 1));
    camera.orthographic = true;
    camera.orthographicSize = 4.8f;  // ten pixels per unit
    auto white = UnlitColour(glm::vec4(1.0f));
    MeshRenderer* quads[3];
    for (int i = 0; i < 3; ++i) {
        // The centres at -4, 0 and 4 units fall on pixel columns 24, 64 and 104, and each quad is
        // 20 pixels wide. Column 44 lies in the gap between the first quad, which ends near 34,
        // and the second, which starts near 54.
        quads[i] = &MakeMesh("Quad", PrimitiveType::Quad, {-4.0f + 4.0f * static_cast<float>(i), 0.0f, 0.0f}, 2.0f, white);
        quads[i]->transform().setLocalEulerAngles({0, 0, 0});
    }
    ScreenPixels frame = Frame();
    EXPECT_EQ(renderer->stats().drawCalls, 1) << "three quads of one material go out as one draw";
    for (int x : {24, 64, 104}) EXPECT_EQ(At(frame, x, 48), (Color32{255, 255, 255, 255})) << x;
    EXPECT_EQ(At(frame, 44, 48), (Color32{0, 0, 0, 255}));

    MaterialPropertyBlock red;
    red.SetColor("_Color", {1, 0, 0, 1});
    // The material is still shared by all three quads, so the neighbours staying white shows that
    // the block belongs to this renderer alone. It also takes the quad out of the common batch.
    quads[1]->SetPropertyBlock(red);
    frame = Frame();
    EXPECT_EQ(At(frame, 64, 48), (Color32{255, 0, 0, 255})) << "the block overrides the shared material";
    EXPECT_EQ(At(frame, 24, 48), (Color32{255, 255, 255, 255}));
    EXPECT_EQ(At(frame, 104, 48), (Color32{255, 255, 255, 255}));
    EXPECT_EQ(renderer->stats().drawCalls, 2) << "the two white quads still share a draw";

    // Culling: the middle quad on a layer the camera does not see.
    quads[1]->gameObject().setLayer(8);
    // Clears only the bit of layer 8, so objects on other layers stay visible and the black
    // background shows where the middle quad was.
    camera.cullingMask = ~(1 << 8);
    EXPECT_EQ(At(Frame(), 64, 48), (Color32{0, 0, 0, 255}));
}

// The expected colour tells the two orders apart: green then red leaves about (128, 64, 64), while
// red then green would leave about (64, 128, 64).
TEST_F(RendererTest, TransparentMeshesBlendBackToFrontOverOpaqueOnes) {
    Camera& camera = MakeCamera("Camera", glm::vec4(0, 0, 0, 1));
    camera.orthographic = true;
    camera.orthographicSize = 4.8f;
    auto translucent = [](glm::vec4 colour) {
        auto material = std::make_shared<Material>("Unlit/Transparent");
        material->setColor(colour);
        return material;
    };
    // A larger z is farther from the camera, so the opaque wall at 5 lies behind the green quad at
    // 3 and the red one at 1.
    auto& wall = MakeMesh("Wall", PrimitiveType::Quad, {0, 0, 5}, 6.0f, UnlitColour({0, 0, 1, 1}));
    wall.transform().setLocalEulerAngles({0, 0, 0});
    // The red one is nearer: drawn last, it dominates; created first, so order comes from depth.
    auto& nearRed = MakeMesh("Red", PrimitiveType::Quad, {0, 0, 1}, 4.0f, translucent({1, 0, 0, 0.5f}));
    nearRed.transform().setLocalEulerAngles({0, 0, 0});
    auto& farGreen = MakeMesh("Green", PrimitiveType::Quad, {0, 0, 3}, 4.0f, translucent({0, 1, 0, 0.5f}));
    farGreen.transform().setLocalEulerAngles({0, 0, 0});
    Color32 c = At(Frame(), 64, 48);
    // Blue, then green at half, then red at half: (128, 64, 32) within rounding.
    EXPECT_NEAR(c.r, 128, 2);
    EXPECT_NEAR(c.g, 64, 2);
    // The wall's blue is halved once by the green quad and once by the red one: 255 to 128 to 64.
    EXPECT_NEAR(c.b, 64, 2);
}

TEST_F(RendererTest, SpriteOfAnAtlasSamplesItsOwnRectangle) {
    MakeCamera("Camera", glm::vec4(0, 0, 0, 1));
    Canvas& canvas = MakeCanvas("Canvas");
    auto atlas = QuadrantAtlas();
    struct Case {
        Rect cell;
        Color32 expected;
    };
    // Cell rectangles are in texture pixels counted from the bottom left, so y 8 selects the upper
    // row.
    const Case cases[] = {{{0, 0, 8, 8}, {255, 0, 0, 255}},
                          {{8, 0, 8, 8}, {0, 255, 0, 255}},
                          {{0, 8, 8, 8}, {0, 0, 255, 255}},
                          {{8, 8, 8, 8}, {255, 255, 255, 255}}};
    Image& image = MakeImage(canvas.transform(), "Image", {0, 0}, {64, 64}, glm::vec4(1.0f));
    for (const Case& c : cases) {
        // The same image component is reused for all four cells, so a new sprite has to take
        // effect on something already drawn. The samples at the corners would show any colour
        // bleeding in from a neighbouring cell.
        image.sprite = Sprite::Create(atlas, c.cell);
        ScreenPixels frame = Frame();
        // The image covers x 32..95, y 16..79; every pixel of it, edges included, is the cell's.
        for (auto [x, y] : {std::pair{32, 16}, {95, 79}, {64, 48}, {32, 79}, {95, 16}}) {
            EXPECT_EQ(At(frame, x, y), c.expected) << "cell " << c.cell.x << "," << c.cell.y << " at " << x << "," << y;
        }
        // Column 31 is the last one before the image's left edge at 32.
        EXPECT_EQ(At(frame, 31, 48), (Color32{0, 0, 0, 255})) << "outside the image";
    }
}

TEST_F(RendererTest, CamerasClearTheirViewportsInDepthOrder) {
    // Created first but given the greater depth, so drawing in creation order would fail the first
    // check.
    Camera& left = MakeCamera("Left", glm::vec4(1, 0, 0, 1), 1.0f);
    left.rect = Rect{0.0f, 0.0f, 0.5f, 1.0f};
    Camera& full = MakeCamera("Full", glm::vec4(0, 0, 1, 1), 0.0f);
    ScreenPixels frame = Frame();
    EXPECT_EQ(At(frame, 10, 50), (Color32{255, 0, 0, 255})) << "the deeper camera draws last, over the left half";
    EXPECT_EQ(At(frame, 100, 50), (Color32{0, 0, 255, 255}));
    full.depth = 2.0f;
    frame = Frame();
    EXPECT_EQ(At(frame, 10, 50), (Color32{0, 0, 255, 255})) << "now the full-screen camera clears last";
    // The full-screen camera still draws last, but now leaves colour alone. The left half keeps
    // the other camera's red, and the right half must be black rather than the blue of the
    // previous frame, so no colour may carry over between frames.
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
    // The size is set by hand to 128 x 96 units, which at this camera scale fills the screen, with
    // the panel centred on pixel (64, 48).
    RectTransform::Of(canvas.gameObject()).setSizeDelta({128, 96});
    MakeImage(canvas.transform(), "Panel", {0, 0}, {40, 40}, glm::vec4(0, 1, 0, 1));
    EXPECT_EQ(At(Frame(), 64, 48), (Color32{0, 255, 0, 255}));
    // Nothing in this test assigns a layer, so it relies on the canvas and its panel being on
    // layer 5 as the helpers build them.
    camera.cullingMask = ~(1 << 5);
    EXPECT_EQ(At(Frame(), 64, 48), (Color32{0, 0, 0, 255}));
}

TEST_F(RendererTest, FrameFollowsTheScreenSizeAndScreenReadsSeeTheLastFrame) {
    MakeCamera("Camera", glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
    Canvas& canvas = MakeCanvas("Canvas");
    // Anchored to the top-right corner: it follows a resize.
    auto& corner = MakeImage(canvas.transform(), "Corner", {0, 0}, {10, 10}, glm::vec4(1, 1, 0, 1));
    auto& rect = corner.rectTransform();
    // With anchors and pivot all at the top right and no offset, the 10 x 10 image ends exactly at
    // that corner. On the 160 x 120 screen set below it covers x 150 to 159 and y 110 to 119, so x
    // 155 is inside it and x 145 is beside it.
    rect.setAnchorMin({1, 1});
    rect.setAnchorMax({1, 1});
    rect.setPivot({1, 1});
    rect.setAnchoredPosition({0, 0});

    auto texture = std::make_shared<Texture2D>(4, 4, TextureFormat::RGB24, false);
    // Emptied first, so the error found below can only come from this read.
    log.Clear();
    EXPECT_FALSE(texture->ReadPixels(Rect{0, 0, 4, 4}, 0, 0)) << "nothing was drawn yet";
    EXPECT_TRUE(log.Contains(LogType::Error, "no rendered frame"));

    // Changed after the canvas was laid out for the smaller screen but before the first frame, so
    // both the frame's size and the anchored corner have to follow.
    App().screenWidth = 160;
    App().screenHeight = 120;
    ScreenPixels frame = Frame();
    ASSERT_EQ(frame.width, 160);
    ASSERT_EQ(frame.height, 120);
    EXPECT_EQ(At(frame, 155, 115), (Color32{255, 255, 0, 255}));
    EXPECT_EQ(At(frame, 145, 115), (Color32{51, 102, 153, 255}));

    // The screen read copies the last frame: the corner and the background beside it.
    RenderTexture::active = nullptr;
    // The region starts at x 148 and the corner image at x 150, so texel 3 comes from column 151
    // and is yellow, while texel 0 comes from column 148 and is background.
    ASSERT_TRUE(texture->ReadPixels(Rect{148, 116, 4, 4}, 0, 0));
    EXPECT_EQ(texture->GetPixel(3, 3), (Color32{255, 255, 0, 255}));
    EXPECT_EQ(texture->GetPixel(0, 0), (Color32{51, 102, 153, 255}));
}

TEST_F(RendererTest, ScreenCaptureOfTheInternalServicesIsTheLastFrame) {
    log.Clear();
    // Before the first frame the adapter must return null and log the error, not hand out an empty
    // texture.
    EXPECT_EQ(QVXInternalAdapter::getInstance().getTexture2D(), nullptr) << "nothing drawn yet";
    EXPECT_TRUE(log.Contains(LogType::Error, "no rendered frame"));
    MakeCamera("Camera", glm::vec4(0, 0, 1, 1));
    Canvas& canvas = MakeCanvas("Canvas");
    // Its centre lands on pixel (10, 10), so it covers pixels 0 to 19 both ways and (2, 2) lies
    // inside. A capture flipped vertically would show blue there.
    MakeImage(canvas.transform(), "Corner", {-54, -38}, {20, 20}, glm::vec4(1, 0, 0, 1));  // bottom left
    ScreenPixels frame = Frame();
    auto shot = QVXInternalAdapter::getInstance().getTexture2D();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->width(), 128);
    EXPECT_EQ(shot->height(), 96);
    EXPECT_EQ(shot->format(), TextureFormat::RGB24);
    EXPECT_FALSE(shot->mipmap());
    EXPECT_EQ(shot->GetPixel(2, 2), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(shot->GetPixel(100, 80), (Color32{0, 0, 255, 255}));
    EXPECT_EQ(shot->GetPixels32().size(), frame.pixels.size());
}

}  // namespace
}  // namespace vanta::test

/*
 * Builds small scenes of canvases, images and cameras and checks the draw list that a FrameBuilder
 * makes of them: pixel layout, drawing order, batches and culling by layer. The fixture's helpers
 * create the scene, and Build then turns its current state into a list, so a test can change a
 * setting and build again to see the effect. Layout depends on the screen size in the shared
 * application state, which the fixture saves and restores because tests overwrite it.
 */
#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/image/Sprite.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameDrawList.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/EngineHarness.h"

namespace vanta::test {
namespace {

class FrameDrawListTest : public EngineHarness {
protected:
    FrameDrawListTest() : saved_(App()) {}
    ~FrameDrawListTest() override { App() = saved_; }

    // Each call fills a new list, but the builder lives as long as the test, so repeated builds
    // also check that nothing carries over from the one before.
    FrameDrawList Build() {
        FrameDrawList list;
        builder.Build(engine(), list);
        return list;
    }
    Canvas& MakeCanvas(const std::string& name, int order = 0, int layer = 5) {
        auto& object = SceneObject::Create(name);
        object.setLayer(layer);
        auto& canvas = object.AddComponent<Canvas>();
        canvas.sortingOrder = order;
        // Called for its effect on the object; the result is not needed.
        RectTransform::Of(object);
        return canvas;
    }
    // The centre is an offset from the middle of the parent, with y pointing up, in the canvas's
    // own units before scaling.
    Image& MakeImage(Transform& parent, const std::string& name, glm::vec2 centre, glm::vec2 size) {
        auto& object = SceneObject::Create(name);
        object.transform().SetParent(&parent, false);
        auto& rect = RectTransform::Of(object);
        rect.setSizeDelta(size);
        rect.setAnchoredPosition(centre);
        return object.AddComponent<Image>();
    }
    // The pixel rectangle (min, max) of quad `index` of the list.
    static std::pair<glm::vec2, glm::vec2> QuadRect(const FrameDrawList& list, std::size_t index) {
        // A quad takes four consecutive vertices, of which 0 and 2 are opposite corners. Reading
        // them as min and max holds for quads that are not rotated or mirrored.
        const UiVertex* v = &list.uiVertices[index * 4];
        return {glm::vec2(v[0].position), glm::vec2(v[2].position)};
    }

    FrameBuilder builder;

private:
    Application saved_;
};

TEST_F(FrameDrawListTest, CanvasScalerAndScreenSizeGiveTheLayoutInPixels) {
    Canvas& canvas = MakeCanvas("Canvas");
    auto& scaler = canvas.gameObject().AddComponent<CanvasScaler>();
    scaler.referenceResolution = {1080, 1920};
    // 200 x 100 reference pixels, 300 right of and 400 above the centre.
    MakeImage(canvas.transform(), "Image", {300, 400}, {200, 100});
    struct Case {
        int width, height;
        ScaleMode mode;
        float match;
        float scale;
    };
    // For 540 x 960 the scale is 0.5: the centre is (270 + 150, 480 + 200) = (420, 680) and the
    // quad runs from (370, 655) to (470, 705). At 1080 x 960 the width ratio is 1 and the height
    // ratio 0.5, so the match value decides between them. In the last case the quad lies wholly
    // above the 600-pixel screen and is still expected in the list.
    const Case cases[] = {
        {1080, 1920, ScaleMode::ScaleWithScreenSize, 0.5f, 1.0f},
        {540, 960, ScaleMode::ScaleWithScreenSize, 0.5f, 0.5f},  // a resize to half
        {1080, 960, ScaleMode::ScaleWithScreenSize, 0.0f, 1.0f},  // matching the width
        {1080, 960, ScaleMode::ScaleWithScreenSize, 1.0f, 0.5f},  // matching the height
        {800, 600, ScaleMode::ConstantPixelSize, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        App().screenWidth = c.width;
        App().screenHeight = c.height;
        scaler.uiScaleMode = c.mode;
        scaler.matchWidthOrHeight = c.match;
        FrameDrawList list = Build();
        // Has to stop the test on failure, since QuadRect indexes the vertices without a bounds
        // check.
        ASSERT_EQ(list.uiQuadCount(), 1u);
        auto [lo, hi] = QuadRect(list, 0);
        glm::vec2 centre = glm::vec2(c.width, c.height) * 0.5f + glm::vec2(300, 400) * c.scale;
        glm::vec2 half = glm::vec2(100, 50) * c.scale;
        std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " match " + std::to_string(c.match);
        EXPECT_NEAR(lo.x, centre.x - half.x, 0.01f) << what;
        EXPECT_NEAR(lo.y, centre.y - half.y, 0.01f) << what;
        EXPECT_NEAR(hi.x, centre.x + half.x, 0.01f) << what;
        EXPECT_NEAR(hi.y, centre.y + half.y, 0.01f) << what;
        EXPECT_EQ(list.width, c.width);
        EXPECT_EQ(list.height, c.height);
    }
}

TEST_F(FrameDrawListTest, CamerasComeInDepthOrderAndSeeOnlyTheLayersOfTheirMask) {
    auto camera = [&](const std::string& name, float depth, std::int32_t mask) -> Camera& {
        auto& c = SceneObject::Create(name).AddComponent<Camera>();
        c.depth = depth;
        c.cullingMask = mask;
        return c;
    };
    // The canvas below is on layer 5. This mask has just that bit, -1 has all bits, and ~(1 << 5)
    // has all but that one, which gives the canvas counts 1, 1 and 0.
    camera("Ui", 5.0f, 1 << 5);
    camera("Back", -1.0f, -1);
    camera("World", 0.0f, ~(1 << 5));
    camera("AlsoWorld", 0.0f, ~(1 << 5));
    Canvas& world = MakeCanvas("WorldCanvas", 0, 5);
    world.renderMode = RenderMode::WorldSpace;
    MakeImage(world.transform(), "Panel", {0, 0}, {10, 10});

    FrameDrawList list = Build();
    std::vector<std::string> order;
    // Name and number of visible canvases go into one string, so a single comparison covers both
    // order and culling.
    for (auto& pass : list.cameras) order.push_back(pass.camera->gameObject().name() + ":" + std::to_string(pass.canvases.size()));
    // Equal depths keep the order the cameras were enabled in.
    EXPECT_EQ(order, (std::vector<std::string>{"Back:1", "World:0", "AlsoWorld:0", "Ui:1"}));
    // A world-space canvas is drawn by the cameras that see it and must not show up a second time
    // as an overlay.
    EXPECT_TRUE(list.overlays.empty());
}

TEST_F(FrameDrawListTest, CanvasesSortByOrderAndGraphicsByHierarchyInBatchesPerTexture) {
    auto texture = std::make_shared<Texture2D>(4, 4);
    auto sprite = Sprite::CreateWhole(texture);
    Canvas& top = MakeCanvas("Top", 10);
    Canvas& bottom = MakeCanvas("Bottom", 0);
    Image& a = MakeImage(top.transform(), "A", {0, 0}, {10, 10});
    Image& b = MakeImage(top.transform(), "B", {0, 0}, {10, 10});
    Image& c = MakeImage(a.transform(), "C", {0, 0}, {10, 10});  // a child: drawn right after A
    // One shared sprite gives the three images the same texture, which is what allows them into
    // one batch.
    a.sprite = b.sprite = c.sprite = sprite;
    MakeImage(top.transform(), "Plain", {0, 0}, {10, 10});
    MakeImage(bottom.transform(), "Under", {0, 0}, {10, 10});
    // A nested canvas that sorts on its own goes on top of everything.
    Canvas& popup = MakeCanvas("Popup", 20);
    // Parenting it under the lowest canvas shows that its own sorting order of 20 decides, not its
    // place in the hierarchy.
    popup.transform().SetParent(&bottom.transform(), false);
    popup.overrideSorting = true;
    MakeImage(popup.transform(), "PopupImage", {0, 0}, {10, 10});
    // Hidden things are not drawn: an inactive object, a disabled image, a fully faded group.
    MakeImage(top.transform(), "Off", {0, 0}, {10, 10}).gameObject().SetActive(false);
    MakeImage(top.transform(), "Disabled", {0, 0}, {10, 10}).setEnabled(false);
    auto& faded = MakeImage(top.transform(), "Faded", {0, 0}, {10, 10});
    // A group's alpha of 0 hides the image on the same object. Any hidden image that slipped
    // through would raise the quad count.
    faded.gameObject().AddComponent<CanvasGroup>().alpha = 0.0f;

    FrameDrawList list = Build();
    ASSERT_EQ(list.overlays.size(), 3u);
    EXPECT_EQ(list.overlays[0].name, "Bottom");
    EXPECT_EQ(list.overlays[1].name, "Top");
    EXPECT_EQ(list.overlays[2].name, "Popup");
    const auto& batches = list.overlays[1].batches;
    ASSERT_EQ(batches.size(), 2u) << "A, C and B share the sprite's texture; Plain is white";
    EXPECT_EQ(batches[0].texture, texture);
    EXPECT_EQ(batches[0].quadCount, 3u);
    EXPECT_EQ(batches[1].texture, nullptr);
    EXPECT_EQ(batches[1].quadCount, 1u);
    // One quad for Under, four for A, C, B and Plain, one for PopupImage.
    EXPECT_EQ(list.uiQuadCount(), 6u);
    // Quads of a canvas are contiguous, in draw order after the canvases before it.
    EXPECT_EQ(list.overlays[0].batches[0].firstQuad, 0u);
    EXPECT_EQ(batches[0].firstQuad, 1u);
    // The canvases before it hold 1 + 4 quads, so the popup starts at quad 5.
    EXPECT_EQ(list.overlays[2].batches[0].firstQuad, 5u);
}

TEST_F(FrameDrawListTest, LinearFillShowsTheMatchingPartOfTheSprite) {
    auto sprite = Sprite::CreateWhole(std::make_shared<Texture2D>(8, 8));
    Canvas& canvas = MakeCanvas("Canvas");
    Image& bar = MakeImage(canvas.transform(), "Bar", {0, 0}, {100, 10});
    bar.sprite = sprite;
    bar.type = ImageType::Filled;
    bar.fillMethod = FillMethod::Horizontal;
    bar.setFillAmount(0.25f);
    FrameDrawList list = Build();
    ASSERT_EQ(list.uiQuadCount(), 1u);
    auto [lo, hi] = QuadRect(list, 0);
    EXPECT_NEAR(hi.x - lo.x, 25.0f, 0.01f);
    // Vertex 2 is the max corner. Its u of 0.25 shows that the sprite is cut off at a quarter, not
    // squeezed into the narrower quad of 100 * 0.25 = 25 pixels.
    EXPECT_NEAR(list.uiVertices[2].uv.x, 0.25f, 1e-5f);
    bar.setFillAmount(0.0f);
    // An empty fill adds no quad at all, rather than one of zero width.
    EXPECT_EQ(Build().uiQuadCount(), 0u);
}

}  // namespace
}  // namespace vanta::test

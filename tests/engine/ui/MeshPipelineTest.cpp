/*
 * Checks how UI geometry is built, from the raw vertex list up to finished graphics with effects.
 * A graphic fills a VertexHelper, its mesh modifiers then edit that in turn, and the result can be
 * read through builtMesh. Step runs a frame, which rebuilds a graphic only if something changed,
 * so tests change a property, step, and then look at the vertices.
 */
#include <gtest/gtest.h>

#include "engine/render/Mesh.h"
#include "engine/ui/MeshEffect.h"
#include "engine/ui/VertexHelper.h"
#include "tests/engine/ui/UiTestSupport.h"

namespace vanta::test {
namespace {

using MeshPipelineTest = UiHarness;

// Appends its tag to a shared log when it runs.
class TaggingModifier : public BaseMeshEffect {
public:
    // Points to a list owned by the test; while it is null, the modifier runs without recording.
    std::vector<std::string>* order = nullptr;
    std::string tag;
    void ModifyMesh(VertexHelper&) override {
        if (order) order->push_back(tag);
    }
};

UIVertex At(float x, float y) {
    UIVertex v;
    v.position = {x, y, 0};
    return v;
}

TEST(VertexHelperTest, QuadsStreamAsTwoTrianglesAndBadIndicesAreRefused) {
    VertexHelper vh;
    const std::array<UIVertex, 4> quad{At(0, 1), At(1, 1), At(1, 0), At(0, 0)};
    vh.AddUIVertexQuad(quad);
    // Four vertices allow indices 0 to 3, so 7 drops the whole triangle and the index list below
    // stays at six entries.
    vh.AddTriangle(0, 1, 7);  // past the vertices: ignored
    EXPECT_EQ(vh.currentVertCount(), 4);
    EXPECT_EQ(vh.indices(), (std::vector<int>{0, 1, 2, 2, 3, 0}));
    std::vector<UIVertex> stream;
    vh.GetUIVertexStream(stream);
    ASSERT_EQ(stream.size(), 6u);
    // The quad stores four vertices and shares the diagonal 0-2. The stream repeats shared
    // corners, so it holds six, and feeding it back gives six separate vertices numbered in order.
    const int expected[] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(stream[i], quad[expected[i]]) << i;
    vh.Clear();
    vh.AddUIVertexTriangleStream(stream);
    EXPECT_EQ(vh.currentVertCount(), 6);
    EXPECT_EQ(vh.indices(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(MeshPipelineTest, TextBuildsOneQuadPerGlyphCornersClockwiseFromUpperLeft) {
    auto& canvas = MakeCanvas();
    auto& object = MakeRect(canvas.transform(), "Label", {0, 0}, {300, 60});
    auto& text = object.AddComponent<Text>();
    text.text = "A b";
    text.fontSize = 24;
    Step();
    const auto& built = text.builtMesh();
    ASSERT_EQ(built.currentVertCount(), 8);  // the space has no quad
    for (int q = 0; q < 2; ++q) {
        const auto& v = built.vertices();
        // Each glyph owns four vertices in a row: upper left, upper right, lower right, lower
        // left. The checks below hold only for an upright rectangle in that order.
        const glm::vec3 ul = v[q * 4].position, ur = v[q * 4 + 1].position, lr = v[q * 4 + 2].position, ll = v[q * 4 + 3].position;
        EXPECT_LT(ul.x, ur.x);
        EXPECT_EQ(ul.y, ur.y);
        EXPECT_EQ(ur.x, lr.x);
        EXPECT_GT(ur.y, lr.y);
        EXPECT_EQ(lr.y, ll.y);
        EXPECT_EQ(ll.x, ul.x);
    }
    // Vertex 1 is the first glyph's right edge and vertex 4 the second's left edge, so the glyphs
    // run left to right with a gap for the space.
    EXPECT_LT(built.vertices()[1].position.x, built.vertices()[4].position.x);
    EXPECT_EQ(text.mesh()->vertices().size(), 8u);

    // A change is built before the frame renders, in that same frame.
    text.text = "Abc";
    // Starts at -1 so that a hook that never ran can't pass for an empty mesh. Three glyphs give 3
    // * 4 = 12.
    int countAtRender = -1;
    engine().AddHook(FramePhase::Render, [&] { countAtRender = text.builtMesh().currentVertCount(); });
    Step();
    EXPECT_EQ(countAtRender, 12);
}

TEST_F(MeshPipelineTest, ModifiersRunInComponentOrderSkippingDisabledOnes) {
    auto& canvas = MakeCanvas();
    auto& object = MakeRect(canvas.transform(), "Box", {0, 0}, {10, 10});
    std::vector<std::string> order;
    auto& first = object.AddComponent<TaggingModifier>();
    // The graphic sits between the modifiers to show that those added before it run as well.
    object.AddComponent<Image>();
    auto& second = object.AddComponent<TaggingModifier>();
    auto& third = object.AddComponent<TaggingModifier>();
    first.order = second.order = third.order = &order;
    first.tag = "first";
    second.tag = "second";
    third.tag = "third";
    Step();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third"}));
    order.clear();
    Step();
    EXPECT_TRUE(order.empty());  // nothing changed, nothing rebuilt
    // Disabling a modifier must itself trigger a rebuild, or its effect would stay in the mesh.
    second.setEnabled(false);
    Step();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "third"}));
}

TEST_F(MeshPipelineTest, ShadowTurnsTheRangeIntoShadowsAndAppendsAFreshCopy) {
    auto& canvas = MakeCanvas();
    auto& object = MakeRect(canvas.transform(), "Box", {0, 0}, {10, 10});
    auto& image = object.AddComponent<Image>();
    image.color = {1, 1, 1, 0.5f};
    Step();
    // The mesh before the effect, six stream vertices for one quad, serves as the reference.
    std::vector<UIVertex> plain;
    image.builtMesh().GetUIVertexStream(plain);
    auto& shadow = object.AddComponent<Shadow>();
    shadow.effectColor = {1, 0, 0, 1};
    shadow.effectDistance = {2, -3};
    Step();
    const auto& v = image.builtMesh().vertices();
    ASSERT_EQ(v.size(), 12u);
    // The first six vertices become the shadow and the last six are the original. Later triangles
    // draw on top, so this order keeps the shadow behind.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].position, plain[i].position + glm::vec3(2, -3, 0)) << i;
        EXPECT_EQ(v[i].color, (Color32{255, 0, 0, 128}));  // alpha scaled by the graphic's
        EXPECT_EQ(v[6 + i], plain[i]) << i;
    }
    shadow.useGraphicAlpha = false;
    std::vector<UIVertex> list(plain);
    // The range 2 to 4 leaves out its end: vertices 2 and 3 turn into shadow and their originals
    // are appended as 6 and 7, while 4 stays as it was. With useGraphicAlpha off, the alpha of 200
    // is kept and not scaled down by the vertex's own 128.
    shadow.ApplyShadow(list, Color32{0, 0, 0, 200}, 2, 4, 1, 1);
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[2].color.a, 200);
    EXPECT_EQ(list[6], plain[2]);
    EXPECT_EQ(list[7], plain[3]);
    EXPECT_EQ(list[4], plain[4]);
}

}  // namespace
}  // namespace vanta::test

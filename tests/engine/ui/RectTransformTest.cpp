/*
 * Checks how a rect's size and place come out of its anchors, pivot, offsets and parent, up to
 * overlay canvases, scaling and screen-point tests. The tests set layout values on a RectTransform
 * and read the result back at once, without stepping a frame, so a read has to reflect the latest
 * write. Expected numbers are in one of three spaces: local to the rect (origin at its pivot),
 * local to the parent, or screen pixels with the origin at the bottom left. Canvas tests rely on
 * the 800x600 screen that UiHarness sets up.
 */
#include <gtest/gtest.h>

#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "tests/engine/ui/UiTestSupport.h"

namespace vanta::test {
namespace {

using RectTransformTest = UiHarness;

// Compares per component with a slack of 1e-3, because the expected values are exact while the
// layout arithmetic is in floats. The label tells which case or step failed when the helper is
// called from a loop.
void ExpectVec(glm::vec2 actual, glm::vec2 expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
}

TEST_F(RectTransformTest, ChildRectFollowsAnchorsPivotAndOffsetsInParent) {
    struct Case {
        const char* name;
        glm::vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
        Rect rect;             // expected, local to the child
        glm::vec2 localPosition;  // expected, in the parent (whose pivot is its centre)
    };
    // The parent spans x -100..100 and y -50..50. In the last case the anchors pick x 0..100 and
    // the full height, and a zero sizeDelta leaves that 100x100 area unchanged. Pivot (1, 0.5)
    // then lies at (100, 0) in the parent, and the rect starts at (-100, -50) from it. With
    // margins, sizeDelta is added to the anchored span: 200 - 20 = 180 and 100 - 10 = 90.
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 5}, {50, 20}, {-25, -10, 50, 20}, {10, 5}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10}, {-90, -45, 180, 90}, {0, 0}},
        {"bottom bar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 30}, {-100, 0, 200, 30}, {0, -50}},
        {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {5, -5}, {10, 10}, {0, -10, 10, 10}, {-95, 45}},
        {"right half, pivot right", {0.5f, 0}, {1, 1}, {1, 0.5f}, {0, 0}, {0, 0}, {-100, -50, 100, 100}, {100, 0}},
    };
    auto& parentObject = SceneObject::Create("Parent");
    auto& parent = RectTransform::Of(parentObject);
    // This object has no parent to stretch against, so its size is the sizeDelta itself.
    parent.setSizeDelta({200, 100});
    for (const auto& c : cases) {
        auto& childObject = SceneObject::Create(c.name);
        childObject.transform().SetParent(&parentObject.transform(), false);
        auto& child = RectTransform::Of(childObject);
        child.setAnchorMin(c.anchorMin);
        child.setAnchorMax(c.anchorMax);
        child.setPivot(c.pivot);
        child.setSizeDelta(c.sizeDelta);
        child.setAnchoredPosition(c.anchoredPosition);
        // The rect is measured from the child's own pivot, so a pivot at the bottom edge gives y =
        // 0 whatever the position. Where the child sits in the parent shows up in localPosition
        // alone.
        Rect r = child.rect();
        ExpectVec(r.position(), c.rect.position(), std::string(c.name) + " rect min");
        ExpectVec(r.size(), c.rect.size(), std::string(c.name) + " rect size");
        ExpectVec(glm::vec2(childObject.transform().localPosition()), c.localPosition, std::string(c.name) + " position");
    }
}

// A resize two levels up has to reach the leaf without a setter being called on the panel or the
// leaf in between.
TEST_F(RectTransformTest, NestedStretchedRectsFollowAParentResize) {
    auto& root = SceneObject::Create("Root");
    RectTransform::Of(root).setSizeDelta({400, 200});
    auto& panel = SceneObject::Create("Panel");
    panel.transform().SetParent(&root.transform(), false);
    auto& panelRect = RectTransform::Of(panel);
    panelRect.setAnchorMin({0, 0});
    panelRect.setAnchorMax({1, 1});
    panelRect.setSizeDelta({-40, -40});
    auto& leaf = SceneObject::Create("Leaf");
    leaf.transform().SetParent(&panel.transform(), false);
    auto& leafRect = RectTransform::Of(leaf);
    leafRect.setAnchorMin({1, 1});
    leafRect.setAnchorMax({1, 1});
    leafRect.setPivot({1, 1});
    leafRect.setSizeDelta({10, 10});

    auto corners = leafRect.GetWorldCorners();
    // The panel is 400 - 40 by 200 - 40, that is 360x160 about the root's centre, so its top right
    // corner is (180, 80). The leaf's anchors and pivot are both (1, 1), which puts its own corner
    // there. Corner 0 is the bottom left and corner 2 the top right.
    ExpectVec(glm::vec2(corners[2]), {180, 80}, "top right before");
    // The panel becomes 560x260, moving its corner to (280, 130). The leaf keeps its 10x10 size,
    // hence (270, 120) for the opposite corner.
    RectTransform::Of(root).setSizeDelta({600, 300});
    corners = leafRect.GetWorldCorners();
    ExpectVec(glm::vec2(corners[2]), {280, 130}, "top right after the root grew");
    ExpectVec(glm::vec2(corners[0]), {270, 120}, "bottom left after the root grew");
}

TEST_F(RectTransformTest, OverlayCanvasCoversTheScreenInPixels) {
    auto& canvas = MakeCanvas();
    auto& rect = RectTransform::Of(canvas.gameObject());
    ExpectVec(rect.rect().size(), {800, 600}, "canvas size");
    auto corners = rect.GetWorldCorners();
    ExpectVec(glm::vec2(corners[0]), {0, 0}, "bottom left");
    ExpectVec(glm::vec2(corners[2]), {800, 600}, "top right");

    // The scaler is added after the canvas has already been measured, so the reads below must not
    // return the earlier 800x600 size. An 800x600 screen over a 400x300 reference gives a factor
    // of 2 on both axes.
    auto& scaler = canvas.gameObject().AddComponent<CanvasScaler>();
    scaler.uiScaleMode = ScaleMode::ScaleWithScreenSize;
    scaler.referenceResolution = {400, 300};
    auto& badge = MakeRect(canvas.transform(), "Badge", {0, 0}, {20, 10});
    auto& badgeRect = RectTransform::Of(badge);
    badgeRect.setAnchorMin({1, 1});
    badgeRect.setAnchorMax({1, 1});
    badgeRect.setPivot({1, 1});
    // With anchors and pivot on the same corner, a zero offset makes the badge touch the canvas
    // corner. Its 20x10 units become 40x20 pixels, so the far corner is (800 - 40, 600 - 20).
    badgeRect.setAnchoredPosition({0, 0});
    ExpectVec(rect.rect().size(), {400, 300}, "scaled canvas size");
    corners = badgeRect.GetWorldCorners();
    ExpectVec(glm::vec2(corners[2]), {800, 600}, "badge hugs the top right corner");
    ExpectVec(glm::vec2(corners[0]), {760, 580}, "badge is drawn at twice its size");
}

TEST_F(RectTransformTest, CanvasScalerMatchesWidthOrHeightOnALogScale) {
    struct Case {
        ScaleMode mode;
        ScreenMatchMode match;
        float weight;
        glm::vec2 screen;
        float expected;
    };
    // Against the 800x600 reference, 1600x600 has a width ratio of 2 and a height ratio of 1.
    // Weight 0 takes the width and weight 1 the height; Expand takes the smaller ratio and Shrink
    // the larger. For 3200x150 the ratios are 4 and 0.25: their base-2 logs, 2 and -2, average to
    // 0, giving a factor of 1, where a plain average would give 2.125.
    const Case cases[] = {
        {ScaleMode::ConstantPixelSize, ScreenMatchMode::MatchWidthOrHeight, 0, {1600, 600}, 1.0f},
        {ScaleMode::ScaleWithScreenSize, ScreenMatchMode::MatchWidthOrHeight, 0, {1600, 600}, 2.0f},
        {ScaleMode::ScaleWithScreenSize, ScreenMatchMode::MatchWidthOrHeight, 1, {1600, 600}, 1.0f},
        {ScaleMode::ScaleWithScreenSize, ScreenMatchMode::MatchWidthOrHeight, 0.5f, {3200, 150}, 1.0f},
        {ScaleMode::ScaleWithScreenSize, ScreenMatchMode::Expand, 0, {1600, 600}, 1.0f},
        {ScaleMode::ScaleWithScreenSize, ScreenMatchMode::Shrink, 0, {1600, 600}, 2.0f},
    };
    auto& scaler = SceneObject::Create("Scaler").AddComponent<CanvasScaler>();
    scaler.referenceResolution = {800, 600};
    for (const auto& c : cases) {
        scaler.uiScaleMode = c.mode;
        scaler.screenMatchMode = c.match;
        scaler.matchWidthOrHeight = c.weight;
        EXPECT_NEAR(scaler.ComputeScaleFactor(c.screen), c.expected, 1e-4f)
            << static_cast<int>(c.mode) << "/" << static_cast<int>(c.match) << " weight " << c.weight;
    }
}

TEST_F(RectTransformTest, DirectTransformWriteBecomesTheAnchoredPosition) {
    auto& canvas = MakeCanvas();
    auto& item = MakeRect(canvas.transform(), "Item", {50, 50}, {10, 10});
    auto& rect = RectTransform::Of(item);
    rect.setAnchorMin({0, 0});
    rect.setAnchorMax({0, 0});
    rect.setAnchoredPosition({30, 40});
    // The item is anchored to this same corner, so the position written here is an offset of zero
    // from its anchor. The earlier (30, 40) has to give way instead of being applied again at the
    // next read.
    item.transform().setLocalPosition({-400, -300, 0});  // the canvas's bottom-left corner
    ExpectVec(rect.anchoredPosition(), {0, 0}, "taken over");
    auto corners = rect.GetWorldCorners();
    // The pivot is at the middle of the 10x10 item, so half of it lies outside the screen.
    ExpectVec(glm::vec2(corners[0]), {-5, -5}, "drawn where the transform was put");
}

TEST_F(RectTransformTest, ScreenPointTestsUseTheRectOnScreen) {
    auto& canvas = MakeCanvas();
    auto& item = MakeRect(canvas.transform(), "Item", {-300, -200}, {100, 50});  // centre (100, 100)
    auto& rect = RectTransform::Of(item);
    // The item covers x 50..150 and y 75..125 on screen. The two misses lie one pixel past the
    // right edge and one below the bottom edge.
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(rect, {60, 80}));
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(rect, {150, 125}));  // edge counts
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(rect, {151, 100}));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(rect, {100, 74}));
    glm::vec2 local;
    // The assertion stops the test on failure, because local has no initial value to compare. The
    // result is relative to the pivot at (100, 100): (110 - 100, 95 - 100).
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, {110, 95}, nullptr, local));
    ExpectVec(local, {10, -5}, "local point");
}

}  // namespace
}  // namespace vanta::test

/*
 * Drives sliders, toggles, text, tweens and scene-data settings through their public interface.
 * Pointer tests queue scripted input and then step frames, so the number of steps decides how much
 * of the script has run at each check. Change callbacks collect into local variables, which
 * separates the value a widget holds from the notifications it sends. Tween tests rely on
 * simulated time at 60 frames a second.
 */
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/text/Font.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiTweens.h"
#include "tests/engine/ui/UiTestSupport.h"

namespace vanta::test {
namespace {

using WidgetsTest = UiHarness;

TEST_F(WidgetsTest, SliderClampsRoundsAndReportsOnlyChanges) {
    auto& slider = SceneObject::Create("Slider").AddComponent<Slider>();
    slider.minValue = 0;
    slider.maxValue = 10;
    std::vector<float> reported;
    slider.onValueChanged.Add(Delegate<float>(DelegateKey{&reported}, [&](float v) { reported.push_back(v); }));

    struct Case {
        bool wholeNumbers;
        float set;
        float expected;
    };
    // The seven writes lead to five reports: 2.5, 0, 10, 3 and 4. The second 2.5 changes nothing,
    // and 4.2 rounds to the 4 already held, so a report depends on the value after clamping and
    // rounding, not on the one passed in.
    const Case cases[] = {
        {false, 2.5f, 2.5f}, {false, 2.5f, 2.5f}, {false, -3.0f, 0.0f}, {false, 42.0f, 10.0f},
        {true, 3.4f, 3.0f},  {true, 3.6f, 4.0f},  {true, 4.2f, 4.0f},
    };
    std::vector<float> expectedReports;
    // Starts from the slider's actual value, so the expected list does not assume a default.
    float last = slider.value();
    for (const auto& c : cases) {
        slider.wholeNumbers = c.wholeNumbers;
        slider.setValue(c.set);
        EXPECT_FLOAT_EQ(slider.value(), c.expected) << "set " << c.set;
        if (c.expected != last) expectedReports.push_back(c.expected);
        last = c.expected;
    }
    EXPECT_EQ(reported, expectedReports);
    // The value moves to 7 while the list of reports stays as it was.
    slider.SetValueWithoutNotify(7.0f);
    EXPECT_FLOAT_EQ(slider.value(), 7.0f);
    EXPECT_EQ(reported, expectedReports);
}

TEST_F(WidgetsTest, SliderLaysOutFillAndHandleAndFollowsThePointer) {
    auto& canvas = MakeCanvas();
    auto& track = MakeRect(canvas.transform(), "Slider", {0, 0}, {200, 20});  // x 300..500 on screen
    track.AddComponent<Image>();
    auto& fill = MakeRect(track.transform(), "Fill", {0, 0}, {0, 0});
    auto& handle = MakeRect(track.transform(), "Handle", {0, 0}, {10, 0});
    auto& slider = track.AddComponent<Slider>();
    // The slider positions both rects through their anchors. The fill has no size of its own, so
    // its width comes from the anchors alone: 0.25 of the 200-pixel track is 50.
    slider.fillRect = &RectTransform::Of(fill);
    slider.handleRect = &RectTransform::Of(handle);
    slider.maxValue = 100;
    slider.setValue(25);
    EXPECT_EQ(RectTransform::Of(fill).anchorMax(), glm::vec2(0.25f, 1.0f));
    EXPECT_EQ(RectTransform::Of(handle).anchorMin(), glm::vec2(0.25f, 0.0f));
    EXPECT_FLOAT_EQ(RectTransform::Of(fill).rect().width, 50.0f);

    // Three frames: press, move, release. The track starts at x = 300 and is 200 wide, so 450 maps
    // to 150 / 200 of the range, or 75, and 480 maps to 90.
    Input::Script().Press({450, 300}).NextFrame().MoveMouse({480, 300}).NextFrame().Release({480, 300});
    Step(1);
    EXPECT_NEAR(slider.value(), 75.0f, 1e-3f);
    // Runs the move and the release. The value of 90 must survive letting go.
    Step(2);
    EXPECT_NEAR(slider.value(), 90.0f, 1e-3f);
}

TEST_F(WidgetsTest, ToggleFlipsOnClickAndShowsItsCheckmark) {
    auto& canvas = MakeCanvas();
    auto& box = MakeImage(canvas.transform(), "Box", {100, 100}, {30, 30});
    auto& check = MakeRect(box.transform(), "Check", {0, 0}, {20, 20}).AddComponent<Image>();
    // The checkmark lies over the middle of the box, exactly where the clicks land, so it must not
    // be a raycast target or it could take them in place of the box.
    check.raycastTarget = false;
    auto& toggle = box.gameObject().AddComponent<Toggle>();
    toggle.graphic = &check;
    std::vector<bool> changes;
    toggle.onValueChanged.Add(Delegate<bool>(DelegateKey{&changes}, [&](bool on) { changes.push_back(on); }));
    // Both presses and releases are queued up front, one full click per frame. The toggle starts
    // on, hence the first reported change is false.
    Input::Script().Click({100, 100}).NextFrame().Click({100, 100});
    Step(1);
    EXPECT_FALSE(toggle.isOn());
    EXPECT_FALSE(check.enabled());
    Step(1);
    EXPECT_TRUE(toggle.isOn());
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST_F(WidgetsTest, FadeReachesItsAlphaOverFramesAndDiesWithItsComponent) {
    auto& canvas = MakeCanvas();
    auto& block = MakeImage(canvas.transform(), "Block", {400, 300}, {800, 600});
    auto tween = DOFade(block, 0.0f, 0.3f)->SetEase(Ease::Linear);
    Step(9);  // 0.15 s
    // Half of the 0.3 seconds has passed on a linear ease, so alpha is about 0.5. One frame moves
    // it by 1/18, about 0.056, so the tolerance allows for one frame of difference in when the
    // tween starts.
    EXPECT_NEAR(block.color.a, 0.5f, 0.06f);
    // Brings the total to 0.35 seconds, past the end. The last update must land on the target
    // exactly, and the handle can still be asked for its state afterwards.
    StepSeconds(0.2);
    EXPECT_FLOAT_EQ(block.color.a, 0.0f);
    EXPECT_FALSE(tween->IsActive());

    auto& group = canvas.gameObject().AddComponent<CanvasGroup>();
    auto groupFade = DOFade(group, 0.0f, 1.0f);
    auto colour = DOColor(block, glm::vec4(1, 0, 0, 1), 1.0f);
    Step(2);
    EXPECT_TRUE(TweenManager::Instance().IsTweening(&block));
    // Destroys the image component while its colour tween is running. That tween has to end with
    // it, since it would otherwise write to a destroyed target, while the fade on the canvas's
    // group carries on.
    DestroyImmediate(&block);
    EXPECT_FALSE(colour->IsActive());
    EXPECT_TRUE(groupFade->IsActive());
    EXPECT_EQ(TweenManager::Instance().KillAll(&group), 1);
    // Steps on after the kills, to show that the tween update runs without the destroyed image.
    Step(2);
}

TEST_F(WidgetsTest, SliderValueTweenRaisesChangesAndSnaps) {
    auto& slider = SceneObject::Create("Bar").AddComponent<Slider>();
    slider.maxValue = 10;
    int changes = 0;
    slider.onValueChanged.Add(Delegate<float>(DelegateKey{&changes}, [&](float) { ++changes; }));
    // The last argument snaps to whole numbers. Going from 0 to 10 over about 30 frames can then
    // change the value at most ten times, and more than one change shows that it did not simply
    // jump to the end.
    DOValue(slider, 10.0f, 0.5f, true);
    StepSeconds(0.6);
    EXPECT_FLOAT_EQ(slider.value(), 10.0f);
    EXPECT_GT(changes, 1);
    EXPECT_LE(changes, 10) << "snapped steps change the value at most once per whole number";
}

TEST_F(WidgetsTest, TextPreferredSizeGrowsWithTheText) {
    // The measurements below need real glyph sizes, so the test is skipped where there is no font.
    if (!Font::BuiltIn()) GTEST_SKIP() << "no built-in font on this machine";
    auto& canvas = MakeCanvas();
    auto& object = MakeRect(canvas.transform(), "Caption", {0, 0}, {120, 200});
    auto& text = object.AddComponent<Text>();
    text.fontSize = 20;
    text.text = "Load";
    float shortWidth = text.preferredWidth();
    text.text = "Loading...";
    EXPECT_GT(text.preferredWidth(), shortWidth);
    EXPECT_GT(text.preferredHeight(), 0.0f);
    EXPECT_EQ(text.lineCount(), 1);

    // Taken before the text changes, because the size is worked out from the current text.
    float oneLine = text.preferredHeight();
    text.text = "Loading the whole content package";
    EXPECT_GT(text.lineCount(), 1) << "wraps at the rect's width";
    EXPECT_GT(text.preferredHeight(), oneLine);
    auto quads = text.GenerateQuads();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(quads.quads.empty());
    Rect r = RectTransform::Of(object).rect();
    // Quads are in the rect's local space, x -60..60 here. One unit of slack allows for glyphs
    // that reach slightly past their advance; the bottom edge is not checked.
    for (auto& quad : quads.quads) {
        EXPECT_GE(quad.min.x, r.x - 1.0f);
        EXPECT_LE(quad.max.x, r.xMax() + 1.0f);
        EXPECT_LE(quad.max.y, r.yMax() + 1.0f);
    }
}

}  // namespace
}  // namespace vanta::test

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/RegisterUi.h"

namespace vanta::test {
namespace {

// A context for settings that hold no object references: a lookup finds nothing, and remapping
// returns the same object.
struct NoReferences : FieldContext {
    SceneObject* ResolveObject(const std::string&) const override { return nullptr; }
    SceneObject* Remap(SceneObject* original) const override { return original; }
};

TEST_F(WidgetsTest, RegisteredSettingsApplyFromSceneData) {
    // Must come before the AddComponent calls below, which find the component types by their
    // registered names.
    RegisterUiComponents();
    auto& object = SceneObject::Create("FromData");
    auto* image = dynamic_cast<Image*>(object.AddComponent("VantaEngine.UI.Image"));
    ASSERT_NE(image, nullptr);
    // The fill amount of 3 is cut to 1, so data goes through the same limit as a setter would
    // apply, and the number 3 selects ImageType::Filled.
    ApplySettings(*image, {{"color", {1, 0, 0, 0.5}}, {"raycastTarget", false}, {"fillAmount", 3}, {"type", 3}},
                  NoReferences{});
    EXPECT_EQ(image->color, glm::vec4(1, 0, 0, 0.5f));
    EXPECT_FALSE(image->raycastTarget);
    EXPECT_FLOAT_EQ(image->fillAmount(), 1.0f) << "clamped";
    EXPECT_EQ(image->type, ImageType::Filled);
    auto* rect = dynamic_cast<RectTransform*>(object.AddComponent("VantaEngine.RectTransform"));
    ASSERT_NE(rect, nullptr);
    ApplySettings(*rect, {{"sizeDelta", {30, 40}}, {"anchoredPosition", {5, 6}}}, NoReferences{});
    EXPECT_EQ(rect->rect().size(), glm::vec2(30, 40));
    // The object has no parent, so the anchored position is its local position directly.
    EXPECT_EQ(glm::vec2(object.transform().localPosition()), glm::vec2(5, 6));
}

}  // namespace
}  // namespace vanta::test

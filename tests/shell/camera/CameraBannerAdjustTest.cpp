/*
 * Checks how a bottom banner squeezes the camera's picture upwards and fills the freed strip with
 * a black bar. Banner events enter through the plug-in manager, the component reads the banner
 * size from the fake native layer, and later frames ease the current scale towards the target. The
 * tests measure the result in screen pixels by projecting the edges of the view. They also cover
 * switching the effect off and on, platforms other than the phone, and a scene change that
 * destroys the bar.
 */
#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "shell/camera/CameraBannerAdjust.h"
#include "tests/services/ServicesFixture.h"

namespace {

using services_test::kAds;
using vanta::Camera;

// The same payload serves for expanding and collapsing, so both events concern the same ad type.
const char* const kBannerShown = R"({"ad_type": 2720})";

// A 1000 x 2000 phone whose banner is 100 pixels high, an orthographic camera with the component.
class CameraBannerAdjustTest : public services_test::ServicesTest {
protected:
    // The manager is created first, and the screen size and banner answers are in place before the
    // component is added and the first frame runs.
    CameraBannerAdjustTest() : plugins(Manager()) {
        vanta::App().screenWidth = 1000;
        vanta::App().screenHeight = 2000;
        fake->Answer(kAds, "getAdBannerWidth", std::int32_t{1000});
        fake->Answer(kAds, "getAdBannerHeight", std::int32_t{100});
        auto& object = vanta::SceneObject::Create("Main Camera");
        camera = &object.AddComponent<Camera>();
        camera->orthographic = true;
        adjust = &object.AddComponent<CameraBannerAdjust>();
        Step();
    }

    // Where the bottom and top edges of the camera's view land on the screen.
    float BottomOfPicture() const { return camera->WorldToScreenPoint(EdgeOfView(-1.0f)).y; }
    float TopOfPicture() const { return camera->WorldToScreenPoint(EdgeOfView(1.0f)).y; }
    // A side of -1 gives the bottom edge and 1 the top edge. The point lies 10 units along z from
    // the camera; with an orthographic projection that distance does not change where it lands on
    // the screen.
    glm::vec3 EdgeOfView(float side) const {
        return camera->transform().position() + glm::vec3(0.0f, side * camera->orthographicSize, 10.0f);
    }
    // Valid once a banner has been shown; before that bottomBar() is null.
    float BarHeight() const { return CameraBannerAdjust::bottomBar()->rect().height; }

    PluginManager& plugins;
    Camera* camera = nullptr;
    CameraBannerAdjust* adjust = nullptr;
};

TEST_F(CameraBannerAdjustTest, TargetLeavesTheScreenAboveTheBannerAndNotch) {
    struct Case {
        float screenHeight, bannerHeight;
        bool notch;
        float expected;
    };
    // Without a notch the result is 1 - 100/2000 = 0.95. With one, 34 pixels are added to this
    // banner: 1 - 134/2000 = 0.933. A banner of 2000 on a screen of 1000 would give -1 and is held
    // at 0, and a screen height of 0 gives 1 instead of a division by zero.
    const Case cases[] = {
        {2000, 100, false, 0.95f},
        {2000, 100, true, 1.0f - 134.0f / 2000.0f},
        {2000, 0, false, 1.0f},
        {1000, 2000, false, 0.0f},  // a bogus banner size does not flip the picture
        {0, 100, false, 1.0f},      // no screen yet
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(CameraBannerAdjust::TargetHeightScale(c.screenHeight, c.bannerHeight, c.notch), c.expected, 1e-6f)
            << c.screenHeight << " " << c.bannerHeight << " " << c.notch;
    }
    EXPECT_NEAR(CameraBannerAdjust::TargetHeightScale(2000, 100, true), 0.933f, 1e-3f);
}

TEST_F(CameraBannerAdjustTest, TheBannerSqueezesThePictureAboveABlackBarAndReleasesIt) {
    ASSERT_EQ(adjust->cam(), camera);
    EXPECT_EQ(CameraBannerAdjust::bottomBar(), nullptr);  // nothing happens without a banner
    EXPECT_FALSE(camera->hasCustomProjection());

    plugins.OnAdsExpanded(kBannerShown);
    Step();
    EXPECT_FLOAT_EQ(adjust->m_HeightScale, 0.95f);
    // Smooth: one frame moves a twentieth of the way (3 x 1/60).
    EXPECT_NEAR(adjust->m_CurrHeightScale, 1.0f - 0.05f * 0.05f, 1e-5f);
    // Each frame leaves 95% of the gap, so after 300 frames practically nothing of the 0.05
    // remains.
    StepSeconds(5.0);
    EXPECT_NEAR(adjust->m_CurrHeightScale, 0.95f, 1e-5f);
    EXPECT_NEAR(adjust->m_OffsetY, 0.05f, 1e-5f);
    // The offset of 0.05 on a 2000 pixel screen is 100 pixels, the height of the banner. The top
    // edge stays at 2000, so the picture is squeezed rather than pushed off the screen.
    EXPECT_NEAR(BarHeight(), 100.0f, 0.05f);
    EXPECT_NEAR(BottomOfPicture(), 100.0f, 0.05f);
    EXPECT_NEAR(TopOfPicture(), 2000.0f, 0.05f);

    // The bar: a black overlay above everything, taking the touches on the banner's strip.
    auto* bar = CameraBannerAdjust::bottomBar();
    auto& canvasObject = bar->transform().parent()->gameObject();
    EXPECT_EQ(canvasObject.name(), "__BottomCanvas__");
    EXPECT_EQ(bar->gameObject().name(), "__Img__");
    EXPECT_EQ(canvasObject.GetComponent<vanta::Canvas>()->sortingOrder, 9999);
    EXPECT_NE(canvasObject.GetComponent<vanta::GraphicRaycaster>(), nullptr);
    auto* image = bar->gameObject().GetComponent<vanta::Image>();
    EXPECT_EQ(image->color, glm::vec4(0, 0, 0, 1));
    // Screen y counts from the bottom: 50 lies within the 100 pixel strip and is caught, 150 lies
    // above it and must reach the game.
    EXPECT_TRUE(image->Raycast({500.0f, 50.0f}, nullptr));
    EXPECT_FALSE(image->Raycast({500.0f, 150.0f}, nullptr));

    // Only measured once per banner.
    fake->Answer(kAds, "getAdBannerHeight", std::int32_t{300});
    Step();
    // Measuring again would have read 300 pixels and set the target to 0.85.
    EXPECT_FLOAT_EQ(adjust->m_HeightScale, 0.95f);

    plugins.OnAdsCollapsed(kBannerShown);
    Step();
    // The target jumps back to 1 at once while the current scale eases after it, so one frame
    // later it lies strictly between 0.95 and 1.
    EXPECT_EQ(adjust->m_HeightScale, 1.0f);
    EXPECT_GT(adjust->m_CurrHeightScale, 0.95f);
    EXPECT_LT(adjust->m_CurrHeightScale, 1.0f);
    StepSeconds(5.0);
    // An exact comparison: the scale has to arrive at 1, not just come close to it.
    EXPECT_EQ(adjust->m_CurrHeightScale, 1.0f);
    EXPECT_NEAR(BarHeight(), 0.0f, 1e-3f);
    EXPECT_NEAR(BottomOfPicture(), 0.0f, 1e-3f);
}

TEST_F(CameraBannerAdjustTest, DisableRestoresTheCameraAtOnceAndEnableReappliesIt) {
    plugins.OnAdsExpanded(kBannerShown);
    StepSeconds(5.0);
    auto& canvasObject = CameraBannerAdjust::bottomBar()->transform().parent()->gameObject();

    CameraBannerAdjust::Disable();
    EXPECT_FALSE(adjust->enabled());
    EXPECT_FALSE(camera->hasCustomProjection());
    EXPECT_NEAR(BottomOfPicture(), 0.0f, 1e-3f);
    EXPECT_FALSE(canvasObject.activeSelf());
    StepSeconds(1.0);  // switched off, it leaves the camera alone
    EXPECT_FALSE(camera->hasCustomProjection());

    // No frame runs between this call and the checks, so Enable itself has to put the squeezed
    // projection back, without easing in again.
    CameraBannerAdjust::Enable();
    EXPECT_TRUE(adjust->enabled());
    EXPECT_TRUE(canvasObject.activeSelf());
    EXPECT_NEAR(BottomOfPicture(), 100.0f, 0.05f);
}

TEST_F(CameraBannerAdjustTest, StaysInertOffThePhoneUnlessDebugging) {
    vanta::App().platform = vanta::PlatformKind::Desktop;
    auto& plain = vanta::SceneObject::Create("plain").AddComponent<CameraBannerAdjust>();
    // Kept inactive until debug is set, because the component decides when it wakes whether it
    // takes part.
    auto& debugging = vanta::SceneObject::Create("debugging");
    debugging.SetActive(false);
    debugging.AddComponent<Camera>();
    auto& debugged = debugging.AddComponent<CameraBannerAdjust>();
    debugged.debug = true;
    debugging.SetActive(true);
    Step();
    EXPECT_EQ(plain.cam(), nullptr);
    EXPECT_NE(debugged.cam(), nullptr);
    // The fixture's component registered while the platform was still Android and stays listed;
    // the plain one never joined.
    EXPECT_EQ(CameraBannerAdjust::instances(), (std::vector<CameraBannerAdjust*>{adjust, &debugged}));

    // Destroying the object must take it off the static list at once, or the list would keep a
    // dangling pointer.
    vanta::DestroyImmediate(&debugging);
    EXPECT_EQ(CameraBannerAdjust::instances(), std::vector<CameraBannerAdjust*>{adjust});
}

TEST_F(CameraBannerAdjustTest, TheBarIsMadeAgainAfterASceneChange) {
    engine().scenes().AddSceneSource([](const std::string&) -> std::optional<nlohmann::json> {
        return nlohmann::json::parse(R"({"objects": []})");
    });
    // The camera object is carried into the next scene, while the bar belongs to the old scene and
    // goes with it.
    vanta::DontDestroyOnLoad(&adjust->gameObject());
    plugins.OnAdsExpanded(kBannerShown);
    // After about 60 frames some 5% of the gap is left, so the bar is near 95 pixels and still
    // moving when the scene changes.
    StepSeconds(1.0);
    // A Ref turns false when its object is destroyed, where a plain pointer would dangle.
    const vanta::Ref<vanta::RectTransform> oldBar(CameraBannerAdjust::bottomBar());
    ASSERT_TRUE(oldBar);

    // Still moving: the frame that loads the scene needs the bar again and makes a new one there.
    engine().scenes().LoadScene("Next");
    Step();
    EXPECT_FALSE(oldBar);
    auto* bar = CameraBannerAdjust::bottomBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->gameObject().sceneHandle(), engine().scenes().GetActiveScene().handle());
    EXPECT_GT(BarHeight(), 90.0f);
}

}  // namespace

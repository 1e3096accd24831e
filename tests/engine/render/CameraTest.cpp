/*
 * Checks how a camera turns its settings, the screen size and its transform into a projection and
 * into conversions between world, screen, viewport and rays, and how cameras are looked up, filled
 * from JSON and used for UI hit tests. The fixture puts an 800 x 600 screen into the shared
 * application state before a test body runs, so the pixel values and the 4:3 aspect in the
 * expectations depend on that size. Tests write camera settings directly and read results back at
 * once, with no frame step in between.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Application.h"
#include "engine/render/Camera.h"
#include "engine/render/RegisterRender.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiCamera.h"
#include "tests/support/EngineHarness.h"

namespace {

using vanta::Camera;
using vanta::SceneObject;

// The tolerance applies to each axis on its own. For screen points that means pixels in x and y
// but world units of distance in z.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// glm stores columns first, so the first index is the column. The tolerance is absolute, not
// relative to the size of the entries.
bool SameMatrix(const glm::mat4& a, const glm::mat4& b) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (std::abs(a[c][r] - b[c][r]) > 1e-5f) return false;
    return true;
}

class CameraTest : public vanta::test::EngineHarness {
protected:
    // The copy is taken in the initializer list, before the body overwrites the screen size, so it
    // holds the values from before the test.
    CameraTest() : savedApp_(vanta::App()) {
        vanta::App().screenWidth = 800;
        vanta::App().screenHeight = 600;
    }
    // Runs before the harness's own destructor, so the harness is torn down with the saved state
    // already back in place.
    ~CameraTest() override { vanta::App() = savedApp_; }

    Camera& MakeCamera(const std::string& name = "Camera") {
        return SceneObject::Create(name).AddComponent<Camera>();
    }

private:
    vanta::Application savedApp_;
};

TEST_F(CameraTest, ProjectionFollowsSettingsUntilSetAndAgainAfterReset) {
    auto& camera = MakeCamera();
    // The defaults show here: 60 degrees vertical field of view, near plane 0.3, far plane 1000,
    // and an aspect taken from the screen.
    EXPECT_TRUE(SameMatrix(camera.projectionMatrix(), glm::perspective(glm::radians(60.0f), 800.0f / 600.0f, 0.3f, 1000.0f)));

    camera.fieldOfView = 40.0f;
    EXPECT_TRUE(SameMatrix(camera.projectionMatrix(), glm::perspective(glm::radians(40.0f), 800.0f / 600.0f, 0.3f, 1000.0f)));

    const glm::mat4 custom = glm::ortho(-1.0f, 1.0f, -2.0f, 2.0f, 0.1f, 10.0f);
    camera.setProjectionMatrix(custom);
    camera.fieldOfView = 80.0f;  // a set matrix ignores the settings
    EXPECT_TRUE(camera.hasCustomProjection());
    EXPECT_TRUE(SameMatrix(camera.projectionMatrix(), custom));

    // The 80 degrees written while the custom matrix was in force were ignored, not lost: they
    // count from the reset on.
    camera.ResetProjectionMatrix();
    EXPECT_FALSE(camera.hasCustomProjection());
    EXPECT_TRUE(SameMatrix(camera.projectionMatrix(), glm::perspective(glm::radians(80.0f), 800.0f / 600.0f, 0.3f, 1000.0f)));

    camera.orthographic = true;
    camera.orthographicSize = 3.0f;
    // The orthographic size is half the view's height, and the half width is size times aspect: 3
    // * 800 / 600 = 4.
    EXPECT_TRUE(SameMatrix(camera.projectionMatrix(), glm::ortho(-4.0f, 4.0f, -3.0f, 3.0f, 0.3f, 1000.0f)));
    camera.setAspect(2.0f);
    // A set aspect replaces the one from the screen: 3 * 2 = 6 for the half width, while the
    // height stays.
    EXPECT_TRUE(SameMatrix(camera.projectionMatrix(), glm::ortho(-6.0f, 6.0f, -3.0f, 3.0f, 0.3f, 1000.0f)));
}

TEST_F(CameraTest, KnownPointsLandWhereTheViewPutsThem) {
    auto& camera = MakeCamera();
    // An unrotated camera looks along +z, so from z = -10 a point at z = 5 is 15 units ahead.
    camera.transform().setPosition({1.0f, 2.0f, -10.0f});
    // Straight ahead lands in the middle, at its distance.
    ExpectNear(camera.WorldToScreenPoint({1.0f, 2.0f, 5.0f}), {400.0f, 300.0f, 15.0f}, 1e-3f, "ahead");
    ExpectNear(camera.ViewportToWorldPoint({0.5f, 0.5f, 10.0f}), {1.0f, 2.0f, 0.0f}, 1e-4f, "viewport centre");
    // Behind the camera: negative distance.
    EXPECT_LT(camera.WorldToScreenPoint({1.0f, 2.0f, -20.0f}).z, 0.0f);

    camera.orthographic = true;
    // Half height 5 and half width 5 * 4 / 3 = 6.67 around (1, 2) make the view span x from -5.67
    // to 7.67 and y from -3 to 7.
    camera.orthographicSize = 5.0f;
    // The view's top-right corner is (size * aspect, size) off the axis.
    ExpectNear(camera.WorldToScreenPoint({1.0f + 5.0f * 4.0f / 3.0f, 7.0f, 0.0f}), {800.0f, 600.0f, 10.0f}, 1e-3f, "corner");
    // Pixel (0, 0) is the bottom-left corner, and the z of a screen point is a distance from the
    // camera: -10 + 3 = -7.
    ExpectNear(camera.ScreenToWorldPoint({0.0f, 0.0f, 3.0f}), {1.0f - 5.0f * 4.0f / 3.0f, -3.0f, -7.0f}, 1e-4f, "origin");

    // A camera drawing into the right half: its centre is the centre of that half.
    camera.rect = vanta::Rect{0.5f, 0.0f, 0.5f, 1.0f};
    // The rect is in fractions of the screen: 0.5 * 800 = 400 pixels wide. Screen points still
    // count from the whole screen's corner, so the middle is at 400 + 200 = 600.
    EXPECT_EQ(camera.pixelWidth(), 400);
    ExpectNear(camera.WorldToScreenPoint({1.0f, 2.0f, 0.0f}), {600.0f, 300.0f, 10.0f}, 1e-3f, "half viewport");
}

TEST_F(CameraTest, ScreenAndWorldRoundTrip) {
    struct Case {
        const char* name;
        bool orthographic;
        glm::vec3 position;
        glm::vec3 euler;
        vanta::Rect viewport;
    };
    const Case cases[] = {
        {"perspective at origin", false, {0, 0, 0}, {0, 0, 0}, {0, 0, 1, 1}},
        {"perspective turned", false, {3, -2, 7}, {20, 135, 10}, {0, 0, 1, 1}},
        {"orthographic turned", true, {-4, 1, 2}, {-30, 45, 0}, {0, 0, 1, 1}},
        {"perspective in a corner viewport", false, {0, 5, -5}, {45, 0, 0}, {0.25f, 0.5f, 0.5f, 0.5f}},
    };
    // The corner viewport covers pixels 200 to 600 by 300 to 600, so (0, 0) and (800, 600) also
    // check that points outside a viewport are extrapolated, not clamped.
    const glm::vec3 screenPoints[] = {{400, 300, 10}, {0, 0, 1}, {800, 600, 50}, {123, 456, 0.5f}};
    for (const auto& c : cases) {
        auto& camera = MakeCamera(c.name);
        camera.orthographic = c.orthographic;
        camera.rect = c.viewport;
        camera.transform().setPosition(c.position);
        camera.transform().setEulerAngles(c.euler);
        for (const auto& screen : screenPoints) {
            const glm::vec3 world = camera.ScreenToWorldPoint(screen);
            ExpectNear(camera.WorldToScreenPoint(world), screen, 2e-2f, c.name);
            // The ray through the screen point passes through that world point.
            const vanta::Ray ray = camera.ScreenPointToRay(screen);
            // The distance check below needs a unit direction, since the cross product's length
            // scales with it.
            EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
            const glm::vec3 along = world - ray.origin;
            // The length of the cross product is the distance from the point to the ray's line.
            // The allowance grows with the distance along the ray: 50 units away it is 0.5.
            EXPECT_NEAR(glm::length(glm::cross(along, ray.direction)), 0.0f, 1e-2f * std::max(1.0f, glm::length(along))) << c.name;
            // The cross product alone would also accept a point behind the ray's origin.
            EXPECT_GE(glm::dot(along, ray.direction), -1e-3f) << c.name;
        }
    }
}

TEST_F(CameraTest, MainIsTheFirstEnabledCameraTaggedMainCamera) {
    auto& untagged = MakeCamera("untagged");
    // An enabled camera without the tag is no fallback.
    EXPECT_EQ(Camera::main(), nullptr);
    auto& first = MakeCamera("first");
    first.gameObject().setTag("MainCamera");
    auto& second = MakeCamera("second");
    second.gameObject().setTag("MainCamera");
    EXPECT_EQ(Camera::main(), &first);
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{&untagged, &first, &second}));

    first.setEnabled(false);
    EXPECT_EQ(Camera::main(), &second);
    // Deactivating the object takes its camera out of the lookup just as disabling the component
    // does.
    second.gameObject().SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Camera::allCameras(), std::vector<Camera*>{&untagged});

    first.setEnabled(true);
    EXPECT_EQ(Camera::main(), &first);
    vanta::DestroyImmediate(&first.gameObject());
    EXPECT_EQ(Camera::main(), nullptr);
    // Just the untagged camera is left: the second one still exists, but its object is inactive.
    // The reference `first` dangles from here on.
    EXPECT_EQ(Camera::allCamerasCount(), 1);
}

// The settings in this test contain no object references, so resolving finds nothing and remapping
// changes nothing.
struct NoReferences : vanta::FieldContext {
    SceneObject* ResolveObject(const std::string&) const override { return nullptr; }
    SceneObject* Remap(SceneObject* original) const override { return original; }
};

TEST_F(CameraTest, SceneDataSetsCameraSettingsByName) {
    vanta::RegisterRenderComponents();
    auto& object = SceneObject::Create("cam");
    auto* component = object.AddComponent("VantaEngine.Camera");
    // Must stop the test on failure, because the component is dereferenced next.
    ASSERT_NE(component, nullptr);
    vanta::ApplySettings(*component,
                         nlohmann::json::parse(R"({"fieldOfView": 30, "orthographic": true, "rect": [0, 0, 0.5, 1],
                                                   "clearFlags": 2, "backgroundColor": [1, 0, 0, 1], "cullingMask": 5})"),
                         NoReferences{});
    auto& camera = static_cast<Camera&>(*component);
    EXPECT_EQ(camera.fieldOfView, 30.0f);
    EXPECT_TRUE(camera.orthographic);
    EXPECT_EQ(camera.rect, (vanta::Rect{0, 0, 0.5f, 1}));
    EXPECT_EQ(camera.clearFlags, vanta::CameraClearFlags::SolidColor);
    EXPECT_EQ(camera.backgroundColor, glm::vec4(1, 0, 0, 1));
    // The mask is a set of layer bits: 5 selects layers 0 and 2, not layer 5.
    EXPECT_EQ(camera.cullingMask, 5);
    // A malformed viewport is refused, the old one stays.
    vanta::ApplySettings(camera, nlohmann::json::parse(R"({"rect": [1, 2]})"), NoReferences{});
    EXPECT_EQ(camera.rect, (vanta::Rect{0, 0, 0.5f, 1}));
}

TEST_F(CameraTest, UiHitsThroughACameraUseItsProjection) {
    vanta::RegisterRenderComponents();
    auto& camera = MakeCamera();
    camera.gameObject().setTag("MainCamera");
    camera.transform().setPosition({0.0f, 0.0f, -10.0f});

    // A 2 x 2 world-space panel 10 units ahead, off to the right.
    auto& canvasObject = SceneObject::Create("world canvas");
    auto& canvas = canvasObject.AddComponent<vanta::Canvas>();
    canvas.renderMode = vanta::RenderMode::WorldSpace;
    auto& panel = vanta::RectTransform::Of(canvasObject);
    panel.setSizeDelta({2.0f, 2.0f});
    canvasObject.transform().setPosition({3.0f, 0.0f, 0.0f});

    EXPECT_EQ(vanta::UiCameraBridge::Current().mainCamera(), &camera);
    // At 10 units ahead one world unit covers 300 / tan(30 degrees) / 10 = 52 pixels, so the
    // panel's centre lands near x = 556 and the panel spans about 504 to 608.
    const glm::vec3 centre = camera.WorldToScreenPoint({3.0f, 0.0f, 0.0f});
    EXPECT_TRUE(vanta::RectTransformUtility::RectangleContainsScreenPoint(panel, glm::vec2(centre), &camera));
    // The ray through the middle of the screen meets the panel's plane at x = 0, while the panel
    // covers x from 2 to 4.
    EXPECT_FALSE(vanta::RectTransformUtility::RectangleContainsScreenPoint(panel, {400.0f, 300.0f}, &camera));
    // Without the camera, pixels would be world units: the panel's centre pixel misses.
    EXPECT_FALSE(vanta::RectTransformUtility::RectangleContainsScreenPoint(panel, glm::vec2(centre), nullptr));
    const glm::vec2 viaUi = vanta::RectTransformUtility::WorldToScreenPoint(&camera, {3.0f, 0.0f, 0.0f});
    EXPECT_NEAR(viaUi.x, centre.x, 1e-3f);
    EXPECT_NEAR(viaUi.y, centre.y, 1e-3f);
}

}  // namespace

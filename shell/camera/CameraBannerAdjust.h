#pragma once
// Keeps game content clear of the bottom banner ad.
//
// Put on an object with a camera. While a banner is shown, the camera's picture is squeezed into
// the part of the screen above the banner (a smooth transition, most of it within a second) and
// a black bar, which also swallows touches, covers the banner's strip. The bar is one screen
// overlay shared by every instance; it belongs to the current scene and is made again after a
// scene change when needed.
//
// Lifecycle: at its first frame the component takes its object's camera and registers itself,
// only on Android and iOS unless `debug` is set; otherwise it stays inert. Each frame after that it
// moves the picture towards the banner-free fraction of the screen.
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace vanta {
class Camera;
class RectTransform;
}  // namespace vanta

class CameraBannerAdjust : public vanta::Behaviour {
public:
    // Extra height a notch takes from the picture, in pixels.
    static constexpr float kNotchHeight = 34.0f;
    // Transition speed: the fraction of the remaining distance covered per second of frame time.
    static constexpr float kTransitionSpeed = 3.0f;

    bool debug = false;
    vanta::Ref<vanta::Camera> m_Camera;
    float m_HeightScale = 1.0f;
    float m_CurrHeightScale = 1.0f;
    float m_OffsetY = 0.0f;

    vanta::Camera* cam() const { return m_Camera.get(); }

    // Shows the bar and reapplies every registered camera's current fraction at once.
    static void Enable();
    // Restores every registered camera's standard projection at once and hides the bar.
    static void Disable();

    // The fraction of the screen height left to the picture while a banner of that height shows.
    static float TargetHeightScale(float screenHeight, float bannerHeight, bool hasNotch);
    // The black bar's image, or nullptr when none exists in the current scenes.
    static vanta::RectTransform* bottomBar();
    static std::vector<CameraBannerAdjust*> instances();

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ApplyPictureTransform(float heightScale);
    static vanta::RectTransform& EnsureBottomBar();

    static inline vanta::Ref<vanta::RectTransform> _Bottom;
    static inline std::vector<vanta::Ref<CameraBannerAdjust>> _instances;
};

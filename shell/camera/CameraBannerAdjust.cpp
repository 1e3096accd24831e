#include "shell/camera/CameraBannerAdjust.h"

#include <algorithm>

#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "services/ads/AdsManagerScript.h"
#include "services/facades/InternalSDKManagerScript.h"
#include "services/plugin/PluginManager.h"

namespace {

// Above every canvas content makes, so nothing draws over the bar or takes its touches.
constexpr int kBarSortingOrder = 9999;

bool BannerIsShown() {
    // Only the plug-in manager learns that a banner appeared; without one, none is on screen.
    auto* plugins = PluginManager::InstanceOrNull();
    return plugins && plugins->CheckAdIsShowed(AdTypeBannerAds);
}

// The bar's canvas: shown and hidden as a whole, so its touch-blocking goes with it.
void SetBarShown(vanta::RectTransform* bar, bool shown) {
    if (!bar) return;
    auto* canvas = bar->transform().parent();
    (canvas ? canvas->gameObject() : bar->gameObject()).SetActive(shown);
}

float ScreenWidth() { return static_cast<float>(vanta::App().screenWidth); }
float ScreenHeight() { return static_cast<float>(vanta::App().screenHeight); }

}  // namespace

float CameraBannerAdjust::TargetHeightScale(float screenHeight, float bannerHeight, bool hasNotch) {
    if (screenHeight <= 0.0f) return 1.0f;
    const float covered = bannerHeight + (hasNotch ? kNotchHeight : 0.0f);
    // A banner reported taller than the screen still leaves a (zero-height) picture, not a
    // flipped one.
    return std::clamp(1.0f - covered / screenHeight, 0.0f, 1.0f);
}

vanta::RectTransform* CameraBannerAdjust::bottomBar() { return _Bottom.get(); }

std::vector<CameraBannerAdjust*> CameraBannerAdjust::instances() {
    std::vector<CameraBannerAdjust*> out;
    for (auto& instance : _instances) {
        if (auto* alive = instance.get()) out.push_back(alive);
    }
    return out;
}

void CameraBannerAdjust::Start() {
    if (!debug && !vanta::App().IsMobile()) return;
    m_Camera = GetComponent<vanta::Camera>();
    _instances.emplace_back(this);
}

void CameraBannerAdjust::Update() {
    if (!m_Camera) return;

    if (BannerIsShown()) {
        // Measured once per banner: it keeps its size while it stays.
        if (m_HeightScale == 1.0f) {
            auto& plugins = PluginManager::Instance();
            const float bannerHeight = plugins.adsPlugin().GetBannerSize().y;
            const bool notch = plugins.internalSDk().hasNotch();
            m_HeightScale = TargetHeightScale(ScreenHeight(), bannerHeight, notch);
        }
    } else {
        m_HeightScale = 1.0f;
    }

    if (m_CurrHeightScale != m_HeightScale) {
        const float t = std::min(vanta::Time::deltaTime() * kTransitionSpeed, 1.0f);
        const float next = m_CurrHeightScale + (m_HeightScale - m_CurrHeightScale) * t;
        // Once the step is too small to change the value the interpolation would never land.
        m_CurrHeightScale = (next == m_CurrHeightScale && t > 0.0f) ? m_HeightScale : next;
        ApplyPictureTransform(m_CurrHeightScale);
    }
}

void CameraBannerAdjust::OnDestroy() {
    std::erase_if(_instances, [this](const vanta::Ref<CameraBannerAdjust>& instance) {
        return instance.raw() == this || !instance.get();
    });
}

void CameraBannerAdjust::ApplyPictureTransform(float heightScale) {
    auto* camera = m_Camera.get();
    if (!camera) return;
    camera->ResetProjectionMatrix();
    glm::mat4 projection = camera->projectionMatrix();
    // glm is column-major: [column][row]. Row 1 is the picture's y; scaling it by s and moving it
    // up by 1 - s puts clip-space -1..1 onto 1 - 2s..1, the top s of the screen.
    projection[1][1] *= heightScale;
    projection[3][1] += 1.0f - heightScale;
    camera->setProjectionMatrix(projection);

    m_OffsetY = 1.0f - heightScale;
    EnsureBottomBar().setSizeDelta(glm::vec2(ScreenWidth(), m_OffsetY * ScreenHeight()));
}

vanta::RectTransform& CameraBannerAdjust::EnsureBottomBar() {
    if (auto* existing = _Bottom.get()) return *existing;

    auto& canvasObject = vanta::SceneObject::Create("__BottomCanvas__");
    auto& canvas = canvasObject.AddComponent<vanta::Canvas>();
    canvas.renderMode = vanta::RenderMode::ScreenSpaceOverlay;
    canvas.sortingOrder = kBarSortingOrder;
    vanta::RectTransform::Of(canvasObject);
    // The bar takes the touches that land on it, so the game under the banner gets none.
    canvasObject.AddComponent<vanta::GraphicRaycaster>();

    auto& imageObject = vanta::SceneObject::Create("__Img__");
    auto& rect = vanta::RectTransform::Of(imageObject);
    imageObject.transform().SetParent(&canvasObject.transform(), false);
    auto& image = imageObject.AddComponent<vanta::Image>();
    image.color = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    image.raycastTarget = true;

    // Anchored to the bottom edge across the whole width: the size's y is the height upwards.
    rect.setAnchorMin(glm::vec2(0.0f, 0.0f));
    rect.setAnchorMax(glm::vec2(1.0f, 0.0f));
    rect.setPivot(glm::vec2(0.5f, 0.0f));
    rect.setAnchoredPosition(glm::vec2(0.0f));
    rect.setOffsetMin(glm::vec2(0.0f));

    _Bottom = &rect;
    return rect;
}

void CameraBannerAdjust::Enable() {
    SetBarShown(_Bottom.get(), true);
    for (auto* instance : instances()) {
        if (!instance->m_Camera) continue;
        instance->setEnabled(true);
        instance->ApplyPictureTransform(instance->m_CurrHeightScale);
    }
}

void CameraBannerAdjust::Disable() {
    for (auto* instance : instances()) {
        auto* camera = instance->m_Camera.get();
        if (!camera) continue;
        instance->setEnabled(false);
        camera->ResetProjectionMatrix();
    }
    SetBarShown(_Bottom.get(), false);
}

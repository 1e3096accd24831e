/*
 * Works out the settings a canvas draws and takes input with, and the opacity and input flags that
 * groups put on an object. Both are found by walking up the transform parents at each call, with
 * no cached result, so reparenting needs no refresh here. Nested canvases take render mode and
 * event camera from the root, while sorting order can be overridden on the way. A root canvas
 * outside world space has its rect rewritten from the screen size and scale factor.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Application.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiCamera.h"

namespace vanta {

// ---- Canvas

Canvas* Canvas::parentCanvas() const {
    // The search starts at the parent's object, so a canvas cannot find itself and the climbs
    // built on this call come to an end.
    Transform* parent = transform().parent();
    return parent ? parent->gameObject().GetComponentInParent<Canvas>() : nullptr;
}

bool Canvas::isRootCanvas() const { return parentCanvas() == nullptr; }

Canvas& Canvas::rootCanvas() {
    Canvas* canvas = this;
    while (Canvas* parent = canvas->parentCanvas()) canvas = parent;
    return *canvas;
}

int Canvas::effectiveSortingOrder() const {
    // The nearest override wins: with a root at 5, a nested canvas set to 9 without the override
    // sorts at 5, and with it at 9.
    if (overrideSorting) return sortingOrder;
    Canvas* parent = parentCanvas();
    return parent ? parent->effectiveSortingOrder() : sortingOrder;
}

RenderMode Canvas::effectiveRenderMode() const {
    Canvas* parent = parentCanvas();
    return parent ? parent->effectiveRenderMode() : renderMode;
}

float Canvas::effectiveScaleFactor() const {
    glm::vec2 screen(static_cast<float>(App().screenWidth), static_cast<float>(App().screenHeight));
    // A scaler on the same object replaces the canvas's own scaleFactor entirely.
    if (auto* scaler = GetComponent<CanvasScaler>()) return scaler->ComputeScaleFactor(screen);
    return scaleFactor > 0.0f ? scaleFactor : 1.0f;
}

const Component* Canvas::eventCamera() const {
    Canvas* parent = parentCanvas();
    if (parent) return parent->eventCamera();
    switch (renderMode) {
        case RenderMode::ScreenSpaceOverlay:
        case RenderMode::ScreenSpaceCamera:
            // Laid out in screen pixels either way (see the header).
            return nullptr;
        case RenderMode::WorldSpace:
            if (auto* camera = worldCamera.get()) return camera;
            if (auto& main = UiCameraBridge::Current().mainCamera) return main();
            return nullptr;
    }
    return nullptr;
}

void Canvas::DriveRootRect(RectTransform& rect) const {
    if (!isRootCanvas() || renderMode == RenderMode::WorldSpace) return;
    // Clamped to one pixel so that a zero-sized screen still gives a rect with some area.
    glm::vec2 screen(static_cast<float>(std::max(App().screenWidth, 1)), static_cast<float>(std::max(App().screenHeight, 1)));
    float scale = effectiveScaleFactor();
    rect.anchorMin_ = glm::vec2(0.0f);
    rect.anchorMax_ = glm::vec2(0.0f);
    rect.pivot_ = glm::vec2(0.5f);
    // Size is divided by the scale that the transform multiplies back: 1920x1080 at scale 2 gives
    // 960x540 units, still covering the whole screen.
    rect.sizeDelta_ = screen / scale;
    rect.anchoredPosition_ = screen * 0.5f;
    auto& transform = rect.transform();
    transform.setLocalScale(glm::vec3(scale));
    transform.setLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    glm::vec3 position = transform.localPosition();
    transform.setLocalPosition(glm::vec3(position.x, position.y, 0.0f));
}

// ---- CanvasScaler

float CanvasScaler::ComputeScaleFactor(glm::vec2 screenSize) const {
    float scale = 1.0f;
    switch (uiScaleMode) {
        case ScaleMode::ConstantPixelSize:
            scale = scaleFactor;
            break;
        case ScaleMode::ScaleWithScreenSize: {
            // Guards the division below; the scale then stays 1.
            if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f) break;
            glm::vec2 ratio = screenSize / referenceResolution;
            switch (screenMatchMode) {
                case ScreenMatchMode::MatchWidthOrHeight: {
                    // Blend on a log scale, so 0.5 between a 2x and a 0.5x ratio gives 1.
                    float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
                    float logWidth = std::log2(ratio.x);
                    float logHeight = std::log2(ratio.y);
                    scale = std::exp2(logWidth + (logHeight - logWidth) * match);
                    break;
                }
                case ScreenMatchMode::Expand:
                    // The smaller ratio keeps the whole reference area visible: 800x600 on
                    // 1600x900 gives ratios 2 and 1.5, so 1.5.
                    scale = std::min(ratio.x, ratio.y);
                    break;
                case ScreenMatchMode::Shrink:
                    scale = std::max(ratio.x, ratio.y);
                    break;
            }
            break;
        }
        case ScaleMode::ConstantPhysicalSize:
            scale = App().device.dpi / (defaultSpriteDPI > 0.0f ? defaultSpriteDPI : 96.0f);
            break;
    }
    // Also catches a zero screen size, whose logarithm is infinite, so callers can divide by the
    // result.
    return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
}

// ---- CanvasGroup

namespace {
// Visits enabled groups from the object upwards until `pick` returns false. ignoreParentGroups
// ends the walk only after the other groups on that same object have been visited; a disabled
// group's flag has no effect.
template <typename Pick>
void ForEachGroup(const SceneObject& object, Pick&& pick) {
    for (Transform* node = &object.transform(); node; node = node->parent()) {
        bool stop = false;
        for (auto* group : node->gameObject().GetComponents<CanvasGroup>()) {
            if (!group->enabled()) continue;
            if (!pick(*group)) return;
            if (group->ignoreParentGroups) stop = true;
        }
        if (stop) return;
    }
}
}  // namespace

float CanvasGroup::EffectiveAlpha(const SceneObject& object) {
    float alpha = 1.0f;
    ForEachGroup(object, [&](const CanvasGroup& g) {
        alpha *= g.alpha;
        return true;
    });
    return alpha;
}

bool CanvasGroup::AllowsRaycasts(const SceneObject& object) {
    bool allowed = true;
    ForEachGroup(object, [&](const CanvasGroup& g) {
        // Plain assignment is enough, since the walk ends at the first false.
        allowed = g.blocksRaycasts;
        return allowed;
    });
    return allowed;
}

bool CanvasGroup::AllowsInteraction(const SceneObject& object) {
    bool allowed = true;
    ForEachGroup(object, [&](const CanvasGroup& g) {
        allowed = g.interactable;
        return allowed;
    });
    return allowed;
}

// Targets are matched by address, so the cast to Component must match the pointer type used when
// the tween's target was set. The tweens stop where they are, without OnComplete.
void CanvasGroup::OnDestroy() { TweenManager::Instance().KillAll(static_cast<const Component*>(this)); }

}  // namespace vanta

#pragma once
// Canvases, canvas scalers and canvas groups.
//
// A root canvas in screen space (overlay, or camera with or without a camera) lays its rect out in
// screen pixels: size = screen / scaleFactor, centred on the screen, scaled by scaleFactor, so
// world space under it is screen pixels with the origin at the bottom-left corner. A screen-space
// camera canvas is laid out the same way; its camera is kept for the renderer and is the event
// camera of its hits only through UiCameraBridge. A world-space canvas is an ordinary rect in the
// scene and is hit through its event camera (worldCamera, or the bridge's main camera).
#include <string>

#include <glm/glm.hpp>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace vanta {

class RectTransform;
class SceneObject;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Behaviour {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    // A nested canvas sorts with its own order only when this is set.
    bool overrideSorting = false;
    std::string sortingLayerName = "Default";
    // The camera component (a camera module's component; held as a plain component reference).
    Ref<Component> worldCamera;
    float planeDistance = 100.0f;
    // Used when no CanvasScaler is on the object.
    float scaleFactor = 1.0f;

    bool isRootCanvas() const;
    Canvas& rootCanvas();
    // The parent canvas, or nullptr for a root canvas.
    Canvas* parentCanvas() const;
    // The order hits of this canvas sort by: its own for roots and overriding canvases, else the
    // parent's.
    int effectiveSortingOrder() const;
    RenderMode effectiveRenderMode() const;
    // The scale in use: the scaler's when there is one.
    float effectiveScaleFactor() const;
    // The camera hits are converted with; nullptr means screen pixels are world units.
    const Component* eventCamera() const;

    // Called by the RectTransform of the same object on each layout pass.
    void DriveRootRect(RectTransform& rect) const;
};

enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

class CanvasScaler : public Behaviour {
public:
    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1.0f;
    glm::vec2 referenceResolution{800.0f, 600.0f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    // 0 matches the width, 1 the height, in between blends on a log scale.
    float matchWidthOrHeight = 0.0f;
    float referencePixelsPerUnit = 100.0f;
    float defaultSpriteDPI = 96.0f;

    float ComputeScaleFactor(glm::vec2 screenSize) const;
};

class CanvasGroup : public Behaviour {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    // Over the enabled groups of the object and its parents, up to and including the first that
    // ignores its parents.
    static float EffectiveAlpha(const SceneObject& object);
    static bool AllowsRaycasts(const SceneObject& object);
    static bool AllowsInteraction(const SceneObject& object);

protected:
    void OnDestroy() override;
};

}  // namespace vanta

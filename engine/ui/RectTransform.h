#pragma once
// The rectangle of a UI element, laid out inside its parent's rectangle.
//
// A RectTransform is a component beside the object's Transform (objects keep one Transform; the
// rect drives it). The x and y of the Transform's local position are derived from the anchors and
// anchoredPosition whenever the rect is read, so the Transform's world conversions (and anything
// that reads transform().position()) see the laid-out element. A direct write to the Transform's
// local position is taken over as a new anchoredPosition at the next read.
//
// Layout, in the parent's local space (its rect around its pivot):
//   size      = parentSize * (anchorMax - anchorMin) + sizeDelta
//   rect      = (-pivot * size, size)                   (in this element's own local space)
//   localPos  = parentRect.min + parentSize * lerp(anchorMin, anchorMax, pivot) + anchoredPosition
// An element whose parent has no RectTransform lays out in an empty parent rect at the origin.
// A root canvas in screen space sizes its own rect to the screen (see Canvas).
#include <array>

#include <glm/glm.hpp>

#include "engine/image/ImageTypes.h"
#include "engine/scene/Component.h"

namespace vanta {

class SceneObject;

class RectTransform : public Component {
public:
    // The object's RectTransform, added when it has none.
    static RectTransform& Of(SceneObject& object);

    glm::vec2 anchorMin() const { return anchorMin_; }
    void setAnchorMin(glm::vec2 value) { Sync(); anchorMin_ = value; Sync(); }
    glm::vec2 anchorMax() const { return anchorMax_; }
    void setAnchorMax(glm::vec2 value) { Sync(); anchorMax_ = value; Sync(); }
    glm::vec2 pivot() const { return pivot_; }
    void setPivot(glm::vec2 value) { Sync(); pivot_ = value; Sync(); }
    glm::vec2 anchoredPosition();
    void setAnchoredPosition(glm::vec2 value);
    glm::vec2 sizeDelta() const { return sizeDelta_; }
    void setSizeDelta(glm::vec2 value) { Sync(); sizeDelta_ = value; Sync(); }
    // Corners relative to the anchors: offsetMin is the lower-left, offsetMax the upper-right.
    glm::vec2 offsetMin();
    void setOffsetMin(glm::vec2 value);
    glm::vec2 offsetMax();
    void setOffsetMax(glm::vec2 value);
    // Sets the size along one axis (0 = x, 1 = y) keeping the anchors.
    void SetSizeWithCurrentAnchors(int axis, float size);

    // The rectangle in local space, pivot at the origin.
    Rect rect();
    // Corners in world space: bottom left, top left, top right, bottom right.
    std::array<glm::vec3, 4> GetWorldCorners();
    std::array<glm::vec3, 4> GetLocalCorners();

    // The parent's RectTransform, or nullptr.
    RectTransform* parentRect() const;
    // Re-derives the Transform from the rect values (and takes over direct Transform writes).
    // Every read does this; it is public for code that moves Transforms and wants it now.
    void Sync();
    // Sync() for walks that lay out parents before their children (a renderer's pass over the
    // hierarchy): the parent is taken as laid out already. Returns rect().
    Rect SyncUnderLaidOutParent();

    // Settings as scene data stores them.
    glm::vec2 anchorMin_{0.5f};
    glm::vec2 anchorMax_{0.5f};
    glm::vec2 pivot_{0.5f};
    glm::vec2 anchoredPosition_{0.0f};
    glm::vec2 sizeDelta_{100.0f, 100.0f};

private:
    glm::vec2 AnchorReference();
    void WriteTransform();

    glm::vec2 lastWritten_{0.0f};
    glm::vec2 lastReference_{0.0f};
    bool written_ = false;
};

struct RectTransformUtility {
    // camera: the canvas's event camera; nullptr for overlay canvases (screen pixels = world).
    static bool RectangleContainsScreenPoint(RectTransform& rect, glm::vec2 screenPoint, const Component* camera = nullptr);
    // The point of the rect's plane under the screen point, in the rect's local space; false when
    // the ray misses the plane.
    static bool ScreenPointToLocalPointInRectangle(RectTransform& rect, glm::vec2 screenPoint, const Component* camera,
                                                   glm::vec2& localPoint);
    static bool ScreenPointToWorldPointInRectangle(RectTransform& rect, glm::vec2 screenPoint, const Component* camera,
                                                   glm::vec3& worldPoint);
    static glm::vec2 WorldToScreenPoint(const Component* camera, const glm::vec3& world);
};

}  // namespace vanta

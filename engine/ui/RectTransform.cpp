/*
 * Computes rects from anchors and parents, keeps each Transform in step with them and projects
 * screen points onto them. Sync works from the topmost parent down; each level takes over a direct
 * Transform move, lets a canvas set its rect, then writes the new position. Setters sync twice:
 * before the change to absorb such a move under the old values, and after it to apply the new
 * ones.
 */
#include "engine/ui/RectTransform.h"

#include <cmath>

#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiCamera.h"

namespace vanta {
namespace {

// The rect's own size and placement, without touching any Transform.
Rect ComputeRect(const RectTransform& rt) {
    // A missing parent rect counts as size 0, leaving sizeDelta as the size. With an 800 wide
    // parent, anchors 0.25 to 0.75 and sizeDelta 20, the width is 420 and, at pivot 0.5, x is
    // -210.
    glm::vec2 parentSize(0.0f);
    if (auto* parent = rt.parentRect()) {
        Rect pr = ComputeRect(*parent);
        parentSize = pr.size();
    }
    glm::vec2 size = parentSize * (rt.anchorMax_ - rt.anchorMin_) + rt.sizeDelta_;
    glm::vec2 min = -rt.pivot_ * size;
    return Rect{min.x, min.y, size.x, size.y};
}

}  // namespace

RectTransform& RectTransform::Of(SceneObject& object) {
    if (auto* existing = object.GetComponent<RectTransform>()) return *existing;
    return object.AddComponent<RectTransform>();
}

// Looks one level up only, so an object without a RectTransform in between cuts the element off
// from rects higher up.
RectTransform* RectTransform::parentRect() const {
    Transform* parent = transform().parent();
    return parent ? parent->gameObject().GetComponent<RectTransform>() : nullptr;
}

glm::vec2 RectTransform::AnchorReference() {
    auto* parent = parentRect();
    if (!parent) return glm::vec2(0.0f);
    Rect pr = ComputeRect(*parent);
    // For a centred 800 wide parent, anchors 0.25 to 0.75 and pivot 0, this gives -400 + 800 *
    // 0.25 = -200.
    return pr.position() + pr.size() * glm::mix(anchorMin_, anchorMax_, pivot_);
}

void RectTransform::WriteTransform() {
    glm::vec3 local = transform().localPosition();
    glm::vec2 position = lastReference_ + anchoredPosition_;
    transform().setLocalPosition(glm::vec3(position, local.z));
    // Sync compares this value exactly with the Transform, so it must be the very position
    // written.
    lastWritten_ = position;
    written_ = true;
}

void RectTransform::Sync() {
    if (auto* parent = parentRect()) parent->Sync();
    SyncUnderLaidOutParent();
}

Rect RectTransform::SyncUnderLaidOutParent() {
    // Before the first write there is no earlier layout to compare with, so the Transform's
    // initial position is not taken for a move.
    glm::vec3 local = transform().localPosition();
    // Someone moved the Transform itself since the last layout: that is the new position.
    if (written_ && glm::vec2(local) != lastWritten_) anchoredPosition_ = glm::vec2(local) - lastReference_;
    if (auto* canvas = gameObject().GetComponent<Canvas>()) canvas->DriveRootRect(*this);
    // Replaced only after the takeover above, which needs the old reference. With reference 10 and
    // a written position of 15, a Transform moved to 40 yields anchoredPosition 30.
    lastReference_ = AnchorReference();
    WriteTransform();
    return ComputeRect(*this);
}

glm::vec2 RectTransform::anchoredPosition() {
    Sync();
    return anchoredPosition_;
}

void RectTransform::setAnchoredPosition(glm::vec2 value) {
    // Without this call, a pending Transform move would be picked up by the second Sync and
    // overwrite the new value.
    Sync();
    anchoredPosition_ = value;
    Sync();
}

glm::vec2 RectTransform::offsetMin() {
    Sync();
    return anchoredPosition_ - sizeDelta_ * pivot_;
}

void RectTransform::setOffsetMin(glm::vec2 value) {
    Sync();
    // Moves the lower-left corner and holds the upper-right. With size 100, pivot 0.5 and position
    // 0, changing -50 to -30 gives offset 20, size 80 and position 10, so the upper edge stays at
    // 10 + 40 = 50.
    glm::vec2 offset = value - (anchoredPosition_ - sizeDelta_ * pivot_);
    sizeDelta_ -= offset;
    anchoredPosition_ += offset * (glm::vec2(1.0f) - pivot_);
    Sync();
}

glm::vec2 RectTransform::offsetMax() {
    Sync();
    return anchoredPosition_ + sizeDelta_ * (glm::vec2(1.0f) - pivot_);
}

void RectTransform::setOffsetMax(glm::vec2 value) {
    Sync();
    glm::vec2 offset = value - (anchoredPosition_ + sizeDelta_ * (glm::vec2(1.0f) - pivot_));
    sizeDelta_ += offset;
    // Growing by the offset pushes the lower-left corner out by offset * pivot; this shift cancels
    // it.
    anchoredPosition_ += offset * pivot_;
    Sync();
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    if (axis < 0 || axis > 1) return;
    Sync();
    float parentSize = 0.0f;
    if (auto* parent = parentRect()) parentSize = ComputeRect(*parent).size()[axis];
    // The inverse of the size formula: for a width of 300 with anchors 0 to 1 in an 800 wide
    // parent, sizeDelta becomes -500.
    sizeDelta_[axis] = size - parentSize * (anchorMax_[axis] - anchorMin_[axis]);
    Sync();
}

Rect RectTransform::rect() {
    Sync();
    return ComputeRect(*this);
}

std::array<glm::vec3, 4> RectTransform::GetLocalCorners() {
    Rect r = rect();
    return {glm::vec3(r.x, r.y, 0.0f), glm::vec3(r.x, r.yMax(), 0.0f), glm::vec3(r.xMax(), r.yMax(), 0.0f),
            glm::vec3(r.xMax(), r.y, 0.0f)};
}

std::array<glm::vec3, 4> RectTransform::GetWorldCorners() {
    // Fetching the corners syncs the layout, so the matrix has to be read afterwards.
    auto corners = GetLocalCorners();
    glm::mat4 toWorld = transform().localToWorldMatrix();
    for (auto& corner : corners) corner = glm::vec3(toWorld * glm::vec4(corner, 1.0f));
    return corners;
}

// ---- RectTransformUtility

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(RectTransform& rect, glm::vec2 screenPoint,
                                                              const Component* camera, glm::vec3& worldPoint) {
    rect.Sync();
    UiRay ray = ScreenPointToRay(camera, screenPoint);
    glm::mat4 toWorld = rect.transform().localToWorldMatrix();
    glm::vec3 origin = glm::vec3(toWorld * glm::vec4(0, 0, 0, 1));
    // With w = 0 the matrix turns and scales the axis without translating it.
    glm::vec3 normal = glm::vec3(toWorld * glm::vec4(0, 0, 1, 0));
    float length = glm::length(normal);
    if (length < 1e-12f) return false;  // scaled flat: no plane to hit
    // Unit length makes the parallel test below independent of the element's scale.
    normal /= length;
    float denominator = glm::dot(ray.direction, normal);
    if (std::abs(denominator) < 1e-6f) return false;
    float distance = glm::dot(origin - ray.origin, normal) / denominator;
    worldPoint = ray.origin + ray.direction * distance;
    return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(RectTransform& rect, glm::vec2 screenPoint,
                                                              const Component* camera, glm::vec2& localPoint) {
    glm::vec3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, world)) return false;
    // The point lies in the rect's plane, where local z is 0, so dropping z loses nothing.
    localPoint = glm::vec2(rect.transform().InverseTransformPoint(world));
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(RectTransform& rect, glm::vec2 screenPoint,
                                                        const Component* camera) {
    glm::vec2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, screenPoint, camera, local)) return false;
    Rect r = rect.rect();
    // Edges are inclusive, so a point on a border shared by two rects is inside both.
    return local.x >= r.x && local.x <= r.xMax() && local.y >= r.y && local.y <= r.yMax();
}

glm::vec2 RectTransformUtility::WorldToScreenPoint(const Component* camera, const glm::vec3& world) {
    // The qualification selects the free function; the bare name would find this member and
    // recurse.
    return vanta::WorldToScreenPoint(camera, world);
}

}  // namespace vanta

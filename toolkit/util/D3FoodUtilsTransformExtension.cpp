/*
 * Changes one coordinate of a transform or interface box by reading the whole vector, replacing
 * one entry and writing it back. The public setters differ only in the axis and the pair of
 * accessors they hand to SetComponent, and no state is kept between calls.
 */
#include "toolkit/util/D3FoodUtilsTransformExtension.h"

#include "engine/scene/Transform.h"
#include "engine/ui/RectTransform.h"

namespace D3GM_Utils {

namespace {
// Edits a local copy, so nothing changes until set is called, which happens once even when the
// value is the same. The axis must fit the vector: 0 to 2 for three components, 0 or 1 for two.
// Axis 1 with value 5 turns (1, 2, 3) into (1, 5, 3).
template <typename Get, typename Set>
void SetComponent(int axis, float value, Get get, Set set) {
    auto v = get();
    v[axis] = value;
    set(v);
}
}  // namespace

// Under a rotated parent, changing world x alone can change several local coordinates.
void D3FoodUtilsTransformExtension::SetPosX(vanta::Transform& t, float x) {
    SetComponent(0, x, [&] { return t.position(); }, [&](glm::vec3 v) { t.setPosition(v); });
}
void D3FoodUtilsTransformExtension::SetPosY(vanta::Transform& t, float y) {
    SetComponent(1, y, [&] { return t.position(); }, [&](glm::vec3 v) { t.setPosition(v); });
}
void D3FoodUtilsTransformExtension::SetPosZ(vanta::Transform& t, float z) {
    SetComponent(2, z, [&] { return t.position(); }, [&](glm::vec3 v) { t.setPosition(v); });
}
// Measured along the parent's axes, so it matches SetPosX only when the parent adds no offset,
// rotation or scale.
void D3FoodUtilsTransformExtension::SetLocalPosX(vanta::Transform& t, float x) {
    SetComponent(0, x, [&] { return t.localPosition(); }, [&](glm::vec3 v) { t.setLocalPosition(v); });
}
void D3FoodUtilsTransformExtension::SetLocalPosY(vanta::Transform& t, float y) {
    SetComponent(1, y, [&] { return t.localPosition(); }, [&](glm::vec3 v) { t.setLocalPosition(v); });
}
void D3FoodUtilsTransformExtension::SetLocalPosZ(vanta::Transform& t, float z) {
    SetComponent(2, z, [&] { return t.localPosition(); }, [&](glm::vec3 v) { t.setLocalPosition(v); });
}
// The value is passed on unchecked, so zero flattens the object and a negative value mirrors it.
void D3FoodUtilsTransformExtension::SetLocalScaleX(vanta::Transform& t, float x) {
    SetComponent(0, x, [&] { return t.localScale(); }, [&](glm::vec3 v) { t.setLocalScale(v); });
}
void D3FoodUtilsTransformExtension::SetLocalScaleY(vanta::Transform& t, float y) {
    SetComponent(1, y, [&] { return t.localScale(); }, [&](glm::vec3 v) { t.setLocalScale(v); });
}
void D3FoodUtilsTransformExtension::SetLocalScaleZ(vanta::Transform& t, float z) {
    SetComponent(2, z, [&] { return t.localScale(); }, [&](glm::vec3 v) { t.setLocalScale(v); });
}
// Interface positions have two components, so only axes 0 and 1 are valid from here on.
void D3FoodUtilsTransformExtension::SetAnchoredPosX(vanta::RectTransform& t, float x) {
    SetComponent(0, x, [&] { return t.anchoredPosition(); }, [&](glm::vec2 v) { t.setAnchoredPosition(v); });
}
void D3FoodUtilsTransformExtension::SetAnchoredPosY(vanta::RectTransform& t, float y) {
    SetComponent(1, y, [&] { return t.anchoredPosition(); }, [&](glm::vec2 v) { t.setAnchoredPosition(v); });
}
// With anchors 300 apart, a width of 20 makes the box 320 wide; when the anchors coincide the
// value is the width itself.
void D3FoodUtilsTransformExtension::SetWidth(vanta::RectTransform& t, float width) {
    SetComponent(0, width, [&] { return t.sizeDelta(); }, [&](glm::vec2 v) { t.setSizeDelta(v); });
}
void D3FoodUtilsTransformExtension::SetHeight(vanta::RectTransform& t, float height) {
    SetComponent(1, height, [&] { return t.sizeDelta(); }, [&](glm::vec2 v) { t.setSizeDelta(v); });
}

}  // namespace D3GM_Utils

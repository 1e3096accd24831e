#pragma once
// Setters that change one component of a transform's position, scale or an interface box's
// anchored position or size, keeping the others.
namespace vanta {
class Transform;
class RectTransform;
}  // namespace vanta

namespace D3GM_Utils {

class D3FoodUtilsTransformExtension {
public:
    // World position.
    static void SetPosX(vanta::Transform& t, float x);
    static void SetPosY(vanta::Transform& t, float y);
    static void SetPosZ(vanta::Transform& t, float z);
    static void SetLocalPosX(vanta::Transform& t, float x);
    static void SetLocalPosY(vanta::Transform& t, float y);
    static void SetLocalPosZ(vanta::Transform& t, float z);
    static void SetLocalScaleX(vanta::Transform& t, float x);
    static void SetLocalScaleY(vanta::Transform& t, float y);
    static void SetLocalScaleZ(vanta::Transform& t, float z);
    static void SetAnchoredPosX(vanta::RectTransform& t, float x);
    static void SetAnchoredPosY(vanta::RectTransform& t, float y);
    // The box's size relative to its anchors (sizeDelta).
    static void SetWidth(vanta::RectTransform& t, float width);
    static void SetHeight(vanta::RectTransform& t, float height);
};

}  // namespace D3GM_Utils

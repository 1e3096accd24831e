/*
 * Exposes InputUtil, Drag3D with its two enums, and CameraFocus to Lua. Each ClassBuilder chain
 * ties script names to C++ members, and the three Wrap functions are run in turn by
 * wrap_DragToolkit. Object references pass through getter and setter lambdas that convert between
 * the stored reference and a raw pointer, while plain values are bound directly as fields.
 * Enumerators reach scripts as integer constants.
 */
#include <optional>

#include "engine/physics/Collider.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "script/LuaClass.h"
#include "script/LuaState.h"
#include "toolkit/drag/CameraFocus.h"
#include "toolkit/drag/Drag3D.h"
#include "toolkit/input/InputUtil.h"
#include "toolkit/lua/wrap_DragToolkit.h"

namespace toolkit {

using namespace vanta;
using namespace vanta::script;
using D3GM_Utils::InputUtil;

namespace {

// Empty types that give ClassBuilder a distinct C++ type for each enum's script name. They carry
// no data, and no object of them is made here.
struct DragBackEffectTag {};
struct TriggerTypeTag {};

// The isOnUI accessors read and write the one static flag that both pointer tests check first. A
// script that sets it to true must set it back to false, or both tests go on answering true.
void WrapInputUtil(LuaState& state) {
    ClassBuilder<InputUtil>(state, "D3GM_Utils.InputUtil")
        .StaticProperty("isOnUI", [] { return InputUtil::isOnUI; }, [](bool value) { InputUtil::isOnUI = value; })
        .Static("CheckMouseOnUI", [] { return InputUtil::CheckMouseOnUI(); })
        .Static("IsPointerOverGameObject", [](Canvas* canvas, const glm::vec2& position) {
            // A null canvas gives false, except while isOnUI is set, because the flag is tested
            // before the canvas.
            return InputUtil::IsPointerOverGameObject(canvas, position);
        });
}

// Members bound with a getter alone, such as isDragging and hitPosition, can be read but not
// assigned through this binding. canDrag has a setter as well, so an assignment runs setCanDrag
// instead of writing a field.
void WrapDrag3D(LuaState& state) {
    using D = Drag3D;
    // The quoted names are what scripts look up at run time. Renaming a C++ member without
    // touching its string keeps scripts working, while changing a string breaks them with no
    // compile error.
    ClassBuilder<D>(state, "Drag3D")
        .Base<Behaviour>()
        .Property("dragTarget", [](D& d) { return d.dragTarget.get(); }, [](D& d, Transform* t) { d.dragTarget = t; })
        .Property("rayCastCamera", [](D& d) { return d.rayCastCamera.get(); }, [](D& d, Camera* c) { d.rayCastCamera = c; })
        .Property("triggerPos", [](D& d) { return d.triggerPos.get(); }, [](D& d, Transform* t) { d.triggerPos = t; })
        .Property("circleProgress", [](D& d) { return d.circleProgress.get(); },
                  [](D& d, Transform* t) { d.circleProgress = t; })
        .Field("dragRayCastMask", &D::dragRayCastMask)
        .Field("dropRayCastMask", &D::dropRayCastMask)
        .Field("dragCheckUGUI", &D::dragCheckUGUI)
        .Field("dragIgnoreTop", &D::dragIgnoreTop)
        .Field("dropIgnoreBottom", &D::dropIgnoreBottom)
        .Field("isDragOriginPoint", &D::isDragOriginPoint)
        .Field("checkToolIsMoving", &D::checkToolIsMoving)
        .Field("totalTime", &D::totalTime)
        .Field("moveTime", &D::moveTime)
        .Field("m_Axis_X", &D::m_Axis_X)
        .Field("m_Axis_Y", &D::m_Axis_Y)
        .Field("m_Axis_Z", &D::m_Axis_Z)
        .Field("dragOffset", &D::dragOffset)
        .Field("dragOffsetZ", &D::dragOffsetZ)
        .Field("dragChangeScale", &D::dragChangeScale)
        .Field("dragChangeRotate", &D::dragChangeRotate)
        .Field("triggerType", &D::triggerType)
        .Field("triggerRadius", &D::triggerRadius)
        .Field("triggerRange", &D::triggerRange)
        .Field("sendHoverEvent", &D::sendHoverEvent)
        .Field("onHoverMethodName", &D::onHoverMethodName)
        .Field("onHoverOutMethodName", &D::onHoverOutMethodName)
        .Field("onDropMethodName", &D::onDropMethodName)
        .Field("releaseAutoBack", &D::releaseAutoBack)
        .Field("backEffect", &D::backEffect)
        .Field("backDuring", &D::backDuring)
        .Field("tweenEase", &D::tweenEase)
        .StaticProperty("PROGRESS_ID", [] { return D::PROGRESS_ID(); })
        .Property("mousePressPosition", &D::mousePressPosition)
        .Property("hitPosition", &D::hitPosition)
        .Property("isDragging", &D::isDragging)
        .Property("orginToTriggerOffset", &D::orginToTriggerOffset)
        .Property("canDrag", &D::canDrag, &D::setCanDrag)
        .Event("DragValidCheckEvent", &D::DragValidCheckEvent)
        .Event("OnPrevBeginDragAction", &D::OnPrevBeginDragAction)
        .Event("OnBeginDragAction", &D::OnBeginDragAction)
        .Event("OnDragAction", &D::OnDragAction)
        .Event("OnHoverColliderAction", &D::OnHoverColliderAction)
        .Event("OnHoverColliderOutAction", &D::OnHoverColliderOutAction)
        .Event("OnPrevEndDragAction", &D::OnPrevEndDragAction)
        .Event("OnEndDragAction", &D::OnEndDragAction)
        .Event("OnTweenBackAction", &D::OnTweenBackAction)
        .Event("OnDropColliderAction", &D::OnDropColliderAction)
        .Method("SetDefaultPosition", &D::SetDefaultPosition)
        .Method("SetDefaultRotation", &D::SetDefaultRotation)
        .Method("SetDefaultScale", &D::SetDefaultScale)
        .Method("SetDefaultSibling", &D::SetDefaultSibling)
        .Method("BackPosition", [](D& self, std::optional<D::DragBackEffect> effect) {
            // One Lua name covers two C++ overloads. A given effect is passed on, and without one
            // the overload that takes no argument runs.
            if (effect) self.BackPosition(*effect);
            else self.BackPosition();
        });
    using E = D::DragBackEffect;
    // The values are cast from the C++ enum, so both sides agree on the numbers. A new enumerator
    // also needs a line here before scripts can use it by name.
    ClassBuilder<DragBackEffectTag>(state, "Drag3D.DragBackEffect")
        .Constant("None", static_cast<int>(E::None))
        .Constant("Immediately", static_cast<int>(E::Immediately))
        .Constant("TweenPosition", static_cast<int>(E::TweenPosition))
        .Constant("TweenScale", static_cast<int>(E::TweenScale))
        .Constant("ScaleDestroy", static_cast<int>(E::ScaleDestroy))
        .Constant("FadeOutDestroy", static_cast<int>(E::FadeOutDestroy))
        .Constant("Destroy", static_cast<int>(E::Destroy))
        .Constant("Keep", static_cast<int>(E::Keep));
    using T = D::TriggerType;
    // Changing the enum's values in C++ changes these constants with no edit here. Scripts should
    // therefore use the names, since a number written into a script would keep its old value.
    ClassBuilder<TriggerTypeTag>(state, "Drag3D.TriggerType")
        .Constant("Circle", static_cast<int>(T::Circle))
        .Constant("Box", static_cast<int>(T::Box))
        .Constant("Line", static_cast<int>(T::Line))
        .Constant("TriggerScreen", static_cast<int>(T::TriggerScreen));
}

// The two targets can be assigned one at a time as properties, or handed over together through
// SetLookAndFollow.
void WrapCameraFocus(LuaState& state) {
    using C = CameraFocus;
    ClassBuilder<C>(state, "CameraFocus")
        .Base<Behaviour>()
        .Property("lookTarget", [](C& c) { return c.lookTarget.get(); }, [](C& c, Transform* t) { c.lookTarget = t; })
        .Property("followTarget", [](C& c) { return c.followTarget.get(); }, [](C& c, Transform* t) { c.followTarget = t; })
        .Field("offsets", &C::offsets)
        .Field("duringTime", &C::duringTime)
        .Field("distance", &C::distance)
        .Field("canUpdate", &C::canUpdate)
        .Method("SetLookAndFollow", [](C& self, Transform* look, Transform* foll) { self.SetLookAndFollow(look, foll); })
        .Method("OffBehaviour", &C::OffBehaviour);
}

}  // namespace

// Called by RegisterToolkitBindings after the components are registered and inside its stack
// guard.
void wrap::wrap_DragToolkit(LuaState& state) {
    WrapInputUtil(state);
    WrapDrag3D(state);
    WrapCameraFocus(state);
}

}  // namespace toolkit

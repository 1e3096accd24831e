/*
 * Exposes the script-carrying components to Lua, together with the asset lists and pointer events
 * they work with. LuaBehaviour and LuaComponent are bound separately on top of Behaviour and get
 * their common members from one template, while the collision, render, animator, UGUI and drag
 * components name LuaComponent as their base and add just what is their own. Pointer and drag
 * handlers called from Lua run on a native copy of the event data.
 */
#include "engine/ui/EventData.h"
#include "runtime/lua/LuaBehaviour.h"
#include "runtime/lua/bindings/Wraps.h"
#include "script/LuaClass.h"

namespace LuaFramework::wrap {

using namespace vanta::script;

namespace {

// LuaBehaviour and LuaComponent have members of the same names but are not bound as base and
// derived, so each needs its own registration. The template takes member pointers from T itself,
// and a T without one of these members fails to compile. The builder is passed by reference so
// that the caller can go on adding to it.
template <typename T>
void ScriptComponentMembers(ClassBuilder<T>& builder) {
    builder.Method("CallLuaFun", &T::CallLuaFun)
        .Method("CSCallLuaFun", &T::CSCallLuaFun)
        .Field("assetsRef", &T::assetsRef)
        .Field("useRequireLua", &T::useRequireLua)
        .Field("luaPath", &T::luaPath);
}

}  // namespace

void wrap_LuaComponents(LuaState& state) {
    // New returns a shared pointer, so an AssetsRef made by a script can be stored in a
    // component's assetsRef and stay alive by shared ownership.
    ClassBuilder<AssetsRef>(state, "LuaFramework.AssetsRef")
        .Static("New", []() { return std::make_shared<AssetsRef>(); })
        .Field("luaComps", &AssetsRef::luaComps)
        .Field("gameObjects", &AssetsRef::gameObjects)
        .Field("textures", &AssetsRef::textures)
        .Field("materials", &AssetsRef::materials)
        .Field("sprites", &AssetsRef::sprites)
        .Field("audioClips", &AssetsRef::audioClips)
        .Field("textAssets", &AssetsRef::textAssets)
        .Field("values", &AssetsRef::values)
        .Field("uobjects", &AssetsRef::uobjects);

    // No New is offered here. A script without event data can pass nil to the handlers below,
    // which then use a default one.
    ClassBuilder<vanta::PointerEventData>(state, "VantaEngine.EventSystems.PointerEventData")
        .Field("pointerId", &vanta::PointerEventData::pointerId)
        .Field("position", &vanta::PointerEventData::position)
        .Field("delta", &vanta::PointerEventData::delta)
        .Field("pressPosition", &vanta::PointerEventData::pressPosition)
        .Field("scrollDelta", &vanta::PointerEventData::scrollDelta)
        .Field("clickCount", &vanta::PointerEventData::clickCount)
        .Field("dragging", &vanta::PointerEventData::dragging)
        .Field("pointerEnter", &vanta::PointerEventData::pointerEnter)
        .Field("pointerPress", &vanta::PointerEventData::pointerPress)
        .Field("pointerDrag", &vanta::PointerEventData::pointerDrag);

    // The builder is a named variable because ScriptComponentMembers takes a non-const reference,
    // to which a temporary can't bind.
    ClassBuilder<LuaBehaviour> behaviour(state, "LuaFramework.LuaBehaviour");
    behaviour.Base<vanta::Behaviour>();
    ScriptComponentMembers(behaviour);

    ClassBuilder<LuaComponent> component(state, "LuaFramework.LuaComponent");
    component.Base<vanta::Behaviour>();
    ScriptComponentMembers(component);
    // The return type is spelled out because a lambda's deduced type would drop the reference and
    // copy the LuaRef on each read.
    component.Static("Get", &LuaComponent::Get).Property("luaTable", [](LuaComponent& self) -> const LuaRef& {
        return self.luaTable();
    });

    // Base makes LuaComponent's members available on the derived class, so CallLuaFun, luaPath and
    // the others aren't listed again.
    ClassBuilder<LuaCollision3DComponent>(state, "LuaFramework.LuaCollision3DComponent").Base<LuaComponent>();
    ClassBuilder<LuaCollision2DComponent>(state, "LuaFramework.LuaCollision2DComponent").Base<LuaComponent>();
    ClassBuilder<LuaRenderComponent>(state, "LuaFramework.LuaRenderComponent").Base<LuaComponent>();
    ClassBuilder<LuaAnimatorComponent>(state, "LuaFramework.LuaAnimatorComponent")
        .Base<LuaComponent>()
        .Method("AnimationFun", &LuaAnimatorComponent::AnimationFun)
        .Method("AddAnimationEvent", &LuaAnimatorComponent::AddAnimationEvent)
        .Method("ClearEvent", &LuaAnimatorComponent::ClearEvent)
        .Field("animator", &LuaAnimatorComponent::animator);
    // Lua hands its own event data (or a fresh one) to the direct calls.
    auto data = [](std::shared_ptr<vanta::PointerEventData> given) {
        // Either way the result is a separate value: a copy of the script's event, or a default
        // event when the argument was nil.
        return given ? *given : vanta::PointerEventData();
    };
    // Each handler captures the data helper by value, because the lambdas stay registered after
    // this function has returned and its locals are gone.
    ClassBuilder<LuaUGUIComponent>(state, "LuaFramework.LuaUGUIComponent")
        .Base<LuaComponent>()
        .Method("OnPointerUp", [data](LuaUGUIComponent& self, std::shared_ptr<vanta::PointerEventData> e) {
            // The handler gets a local, named object. What it writes there ends with the call, and
            // the script's own event keeps its values.
            auto copy = data(e);
            self.OnPointerUp(copy);
        })
        .Method("OnPointerDown", [data](LuaUGUIComponent& self, std::shared_ptr<vanta::PointerEventData> e) {
            auto copy = data(e);
            self.OnPointerDown(copy);
        })
        .Method("OnPointerEnter", [data](LuaUGUIComponent& self, std::shared_ptr<vanta::PointerEventData> e) {
            auto copy = data(e);
            self.OnPointerEnter(copy);
        })
        .Method("OnPointerClick", [data](LuaUGUIComponent& self, std::shared_ptr<vanta::PointerEventData> e) {
            auto copy = data(e);
            self.OnPointerClick(copy);
        })
        .Method("OnPointerExit", [data](LuaUGUIComponent& self, std::shared_ptr<vanta::PointerEventData> e) {
            auto copy = data(e);
            self.OnPointerExit(copy);
        });
    // The drag handlers follow the same copy rule, so a script that simulates a drag must update
    // its own event between OnBeginDrag, OnDrag and OnEndDrag.
    ClassBuilder<LuaUGUIDragerComponent>(state, "LuaFramework.LuaUGUIDragerComponent")
        .Base<LuaComponent>()
        .Method("OnBeginDrag", [data](LuaUGUIDragerComponent& self, std::shared_ptr<vanta::PointerEventData> e) {
            auto copy = data(e);
            self.OnBeginDrag(copy);
        })
        .Method("OnDrag", [data](LuaUGUIDragerComponent& self, std::shared_ptr<vanta::PointerEventData> e) {
            auto copy = data(e);
            self.OnDrag(copy);
        })
        .Method("OnEndDrag", [data](LuaUGUIDragerComponent& self, std::shared_ptr<vanta::PointerEventData> e) {
            auto copy = data(e);
            self.OnEndDrag(copy);
        });
}

}  // namespace LuaFramework::wrap

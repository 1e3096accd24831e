// The more-games button as Lua reaches it: MoreGameButton.ShowMoreGameBtn() places the packaged
// button; its events take Lua listeners with Add / Remove (the scene's own listeners stay).
#include "engine/audio/AudioClip.h"
#include "engine/bundle/Asset.h"
#include "runtime/lua/bindings/Wraps.h"
#include "script/LuaClass.h"
#include "services/moregames/MoreGameButton.h"

namespace LuaFramework::wrap {

using namespace vanta::script;

namespace {

// The run-time listener list of a scene-configured event, as an Add / Remove proxy.
template <typename E>
int PushListeners(lua_State* L, E MoreGameButton::*member) {
    MoreGameButton& self = Stack<MoreGameButton>::Get(L, 1);
    auto& listeners = (self.*member).listeners();
    detail::PushEventProxy(L, 1, &listeners, &detail::EventOpsFor<std::decay_t<decltype(listeners)>>::ops);
    return 1;
}

}  // namespace

void wrap_MoreGameButton(LuaState& state) {
    ClassBuilder<MoreGameButton>(state, "MoreGameButton")
        .Base<vanta::Behaviour>()
        .Static("ShowMoreGameBtn", &MoreGameButton::ShowMoreGameBtn)
        .Field("configFile", &MoreGameButton::configFile)
        .Field("clickSound", &MoreGameButton::clickSound)
        .ReadOnlyField("m_iconIndex", &MoreGameButton::m_iconIndex)
        .ReadOnlyField("m_showingIconIndex", &MoreGameButton::m_showingIconIndex)
        .ReadOnlyField("icons", &MoreGameButton::icons)
        .Property("OnMoreGameAppear", [](lua_State* L) { return PushListeners(L, &MoreGameButton::OnMoreGameAppear); })
        .Property("OnMoreGameDisappear",
                  [](lua_State* L) { return PushListeners(L, &MoreGameButton::OnMoreGameDisappear); })
        .Property("OnMoreGameButtonClicked",
                  [](lua_State* L) { return PushListeners(L, &MoreGameButton::OnMoreGameButtonClicked); })
        .Property("OnMoreGameButtonClickedWithIndex",
                  [](lua_State* L) { return PushListeners(L, &MoreGameButton::OnMoreGameButtonClickedWithIndex); })
        .Method("ShowMoreGameButton", &MoreGameButton::ShowMoreGameButton)
        .Method("OnMoreGameButtonClick", &MoreGameButton::OnMoreGameButtonClick);
}

}  // namespace LuaFramework::wrap

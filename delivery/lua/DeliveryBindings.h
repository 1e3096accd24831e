#pragma once
// The content updater's Lua surface. The runtime cannot link against delivery, so start-up hands
// this binder to the runtime: LuaFramework::AddHostBinder(&delivery::RegisterDeliveryBindings).
namespace vanta::script {
class LuaState;
}

namespace delivery {

void RegisterDeliveryBindings(vanta::script::LuaState& state);

}  // namespace delivery

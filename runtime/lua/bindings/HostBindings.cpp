/*
 * Fills a Lua state with the host classes, first a fixed set and then the added binders in the
 * order they came. The list outlives each state, so a rebuilt state gets them again, but a binder
 * added after registration reaches only the next state.
 */
#include "runtime/lua/bindings/HostBindings.h"

#include <algorithm>
#include <vector>

#include "runtime/lua/bindings/Wraps.h"
#include "script/LuaState.h"

namespace LuaFramework {

namespace {
std::vector<HostBinder>& Binders() {
    static std::vector<HostBinder> binders;
    return binders;
}
}  // namespace

void AddHostBinder(HostBinder binder) {
    auto& binders = Binders();
    // Null is ignored, and duplicates are found by comparing function addresses.
    if (binder && std::find(binders.begin(), binders.end(), binder) == binders.end()) binders.push_back(binder);
}

void RegisterHostBindings(vanta::script::LuaState& state) {
    vanta::script::StackGuard guard(state.L());
    wrap::wrap_LuaManager(state);
    wrap::wrap_LuaComponents(state);
    wrap::wrap_Util(state);
    wrap::wrap_CSV(state);
    wrap::wrap_AppConst(state);
    wrap::wrap_PoolManager(state);
    wrap::wrap_SQLite(state);
    wrap::wrap_PluginManager(state);
    wrap::wrap_AssetBundleManager(state);
    wrap::wrap_ResManager(state);
    wrap::wrap_AudioManager(state);
    wrap::wrap_Facades(state);
    wrap::wrap_MoreGameButton(state);
    // Runs last so that a binder can extend a class registered above.
    for (HostBinder binder : Binders()) binder(state);
}

}  // namespace LuaFramework

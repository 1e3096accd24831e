/*
 * Registers the toolkit with a Lua state: its components first, then the drag, mesh and effects
 * classes, all under one stack guard on that state.
 */
#include "toolkit/lua/ToolkitBindings.h"

#include "script/LuaClass.h"
#include "script/LuaState.h"
#include "toolkit/RegisterToolkit.h"
#include "toolkit/lua/wrap_DragToolkit.h"
#include "toolkit/lua/wrap_EffectsToolkit.h"
#include "toolkit/lua/wrap_MeshToolkit.h"

namespace toolkit {

void RegisterToolkitBindings(vanta::script::LuaState& state) {
    vanta::script::StackGuard guard(state.L());
    RegisterToolkitComponents();
    wrap::wrap_DragToolkit(state);
    wrap::wrap_MeshToolkit(state);
    wrap::wrap_EffectsToolkit(state);
}

}  // namespace toolkit

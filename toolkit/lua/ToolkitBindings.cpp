#include "toolkit/lua/ToolkitBindings.h"

#include "script/LuaClass.h"
#include "script/LuaState.h"
#include "toolkit/lua/wrap_MeshToolkit.h"

void RegisterToolkitBindings(vanta::script::LuaState& state) {
    vanta::script::StackGuard guard(state.L());
    toolkit::wrap::wrap_MeshToolkit(state);
}

/*
 * Fills a Lua state with the engine's classes by running the wrappers one after another, then adds
 * coroutine support and a Lua class for each registered component type.
 */
#include "script/EngineBindings.h"

#include "engine/scene/ComponentRegistry.h"
#include "script/LuaContext.h"
#include "script/LuaCoroutine.h"
#include "script/wrap/Wraps.h"

namespace vanta::script {

void OpenEngineBindings(LuaState& state) {
    StackGuard guard(state.L());
    // SetBase throws ScriptError when the base is not registered yet, so a base type's wrapper has
    // to run first.
    wrap::wrap_Vector(state);
    wrap::wrap_Object(state);
    wrap::wrap_Image(state);
    wrap::wrap_Graphics(state);
    wrap::wrap_Component(state);
    wrap::wrap_SceneObject(state);
    wrap::wrap_Transform(state);
    wrap::wrap_Time(state);
    wrap::wrap_SceneManager(state);
    wrap::wrap_Debug(state);
    wrap::wrap_Physics(state);
    wrap::wrap_Physics2D(state);
    wrap::wrap_Input(state);
    wrap::wrap_Animation(state);
    OpenCoroutines(state);
    OpenComponentTypes(state);
}

void OpenComponentTypes(LuaState& state) {
    for (const std::string& name : ComponentRegistry::Instance().TypeNames()) detail::ComponentClass(state, name);
}

}  // namespace vanta::script

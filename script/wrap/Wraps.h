#pragma once
// One registration function per wrap file, called in this order by OpenEngineBindings.
#include <string>

#include "script/LuaClass.h"

namespace vanta {
class Component;
class SceneObject;
}  // namespace vanta

namespace vanta::script::wrap {

void wrap_Vector(LuaState& state);
void wrap_Object(LuaState& state);
void wrap_Image(LuaState& state);
void wrap_Graphics(LuaState& state);
void wrap_Component(LuaState& state);
void wrap_SceneObject(LuaState& state);
void wrap_Transform(LuaState& state);
void wrap_Time(LuaState& state);
void wrap_SceneManager(LuaState& state);
void wrap_Debug(LuaState& state);
void wrap_Physics(LuaState& state);
void wrap_Physics2D(LuaState& state);
void wrap_Input(LuaState& state);
void wrap_Animation(LuaState& state);

// A component type named by a string or by a class table (its __typename); "Transform" also
// finds "VantaEngine.Transform".
std::string ComponentTypeArg(lua_State* L, int index);
Component* GetComponentByName(const SceneObject& object, const std::string& typeName);
Component* AddComponentByName(SceneObject& object, const std::string& typeName);

}  // namespace vanta::script::wrap

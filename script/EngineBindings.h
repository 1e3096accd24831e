#pragma once
// The engine types under the Lua table VantaEngine:
//   Object (Destroy, DestroyImmediate, Instantiate, DontDestroyOnLoad), Texture2D, Sprite,
//   RenderTexture, Font, SceneObject, Component, Behaviour, Transform, Time, SceneManager with
//   Scene and LoadSceneMode, AsyncOperation (a scene load, waitable with Coroutine.www), Debug,
//   Coroutine, IsNull, and the value types Vector2/3/4, Quaternion, Color (r, g, b, a) and Rect
//   (x, y, width, height) (Lua tables; the content's base library may replace them, then
//   LuaState::CacheValueTypes() picks its versions up).
// Also defines Lua classes for every component type registered so far; later registrations get
// theirs when an object of that type first reaches Lua.
namespace vanta::script {

class LuaState;

void OpenEngineBindings(LuaState& state);
// Defines the Lua classes of all registered component types (idempotent).
void OpenComponentTypes(LuaState& state);

}  // namespace vanta::script

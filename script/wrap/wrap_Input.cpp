// VantaEngine.Input: the pointer state of the frame, and queued pointer input for previews and
// demos (applied by the engine one frame per QueueNextFrame, as a window would report it).
// VantaEngine.Camera: the main camera and its screen/world conversions.
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "script/wrap/Wraps.h"

namespace vanta::script::wrap {

namespace {
struct InputTag {};
}  // namespace

void wrap_Input(LuaState& state) {
    ClassBuilder<InputTag>(state, "VantaEngine.Input")
        .StaticProperty("mousePosition", [] { return glm::vec3(Input::mousePosition(), 0.0f); })
        .StaticProperty("touchCount", [] { return Input::touchCount(); })
        .Static("GetMouseButton", [](int button) { return Input::GetMouseButton(button); })
        .Static("GetMouseButtonDown", [](int button) { return Input::GetMouseButtonDown(button); })
        .Static("GetMouseButtonUp", [](int button) { return Input::GetMouseButtonUp(button); })
        .Static("QueuePress", [](float x, float y) { Input::Script().Press({x, y}); })
        .Static("QueueMove", [](float x, float y) { Input::Script().MoveMouse({x, y}); })
        .Static("QueueRelease", [](float x, float y) { Input::Script().Release({x, y}); })
        .Static("QueueNextFrame", [] { Input::Script().NextFrame(); });

    ClassBuilder<Camera>(state, "VantaEngine.Camera")
        .Base<Behaviour>()
        .StaticProperty("main", [] { return Camera::main(); })
        .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
        .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint);
}

}  // namespace vanta::script::wrap

#pragma once
// A toolkit scene: an 800x600 screen with the real event system, a main camera at (0, 0, -10)
// looking along +z, the physics and toolkit components registered, and pointer input scripted
// through the engine's input layer.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Delegate.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RegisterPhysics.h"
#include "engine/render/Camera.h"
#include "engine/render/RegisterRender.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tween.h"
#include "tests/engine/ui/UiTestSupport.h"
#include "toolkit/RegisterToolkit.h"
#include "toolkit/input/InputUtil.h"

namespace toolkit_test {

using namespace vanta;

class ToolkitTest : public vanta::test::UiHarness {
protected:
    ToolkitTest() {
        D3GM_Utils::InputUtil::isOnUI = false;
        RegisterPhysicsComponents();
        RegisterRenderComponents();
        toolkit::RegisterToolkitComponents();
        auto& cameraObject = SceneObject::Create("Main Camera");
        cameraObject.setTag("MainCamera");
        cameraObject.transform().setPosition({0, 0, -10});
        camera_ = &cameraObject.AddComponent<Camera>();
    }
    // Input state goes with the engine (it resets at shutdown).
    ~ToolkitTest() override { D3GM_Utils::InputUtil::isOnUI = false; }

    Camera& camera() { return *camera_; }
    glm::vec2 ScreenOf(const glm::vec3& world) const { return glm::vec2(camera_->WorldToScreenPoint(world)); }

    SceneObject& Cube(const std::string& name, const glm::vec3& position, float size = 1.0f) {
        auto& object = SceneObject::Create(name);
        object.transform().setPosition(position);
        object.AddComponent<BoxCollider>().size = glm::vec3(size);
        return object;
    }

    InputQueue& In() { return Input::Script(); }

private:
    Camera* camera_ = nullptr;
};

// Records an event's raises as lines, in order, through handlers with an identity of their own.
class Recorder {
public:
    std::vector<std::string> lines;
    int Count(const std::string& line) const {
        int n = 0;
        for (auto& l : lines) n += l == line;
        return n;
    }
    template <typename... Args>
    void Listen(Event<Args...>& event, const std::string& name) {
        event.Add(Delegate<Args...>(NextKey(), [this, name](Args...) { lines.push_back(name); }));
    }
    template <typename... Args>
    void Listen(Event<Args...>& event, std::function<void(Args...)> handler) {
        event.Add(Delegate<Args...>(NextKey(), std::move(handler)));
    }

private:
    DelegateKey NextKey() {
        DelegateKey key;
        key.target = this;
        key.method[0] = ++next_;
        return key;
    }
    std::uintptr_t next_ = 0;
};

}  // namespace toolkit_test

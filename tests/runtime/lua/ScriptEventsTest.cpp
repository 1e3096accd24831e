// Every event of the script components, raised by the engine module that owns it and received by a
// Lua script component: the engine lifecycle, the application state, calls from Lua, the Bullet
// world stepping, the clip player, the UI event system with a scripted pointer, the Box2D world and
// the renderer drawing offscreen through EGL.
//
// One row per event: the raise step that makes it happen, the object whose probe hears it, the Lua
// function called, a Lua describer of the call's arguments, the description it must match, and how
// often it must be called. The probe script defines exactly the functions the rows name, so an event
// that reaches a function of another name (or none) fails its row. Adding an event is one row, plus a
// raise step when no existing step makes it happen.
#include <regex.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/Animation.h"
#include "engine/anim/RegisterAnim.h"
#include "engine/core/Application.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RegisterPhysics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SpringJoint.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/RegisterPhysics2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Primitives.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/OffscreenContext.h"
#include "engine/render/gl/Renderer.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "runtime/lua/LuaBehaviour.h"
#include "tests/runtime/lua/LuaHostFixture.h"

namespace LuaFramework::test {
namespace {

constexpr int kAny = -1;  // called at least once

// The whole text matches the POSIX extended pattern (std::regex draws false warnings from GCC 12
// under the sanitizers).
bool WholeMatch(const std::string& text, const char* pattern) {
    regex_t compiled;
    const std::string anchored = std::string("^(") + pattern + ")$";
    if (regcomp(&compiled, anchored.c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
    const bool matched = regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0;
    regfree(&compiled);
    return matched;
}

struct EventRow {
    const char* step;      // the raise step (a key of ScriptEventsTest::steps_)
    const char* receiver;  // the probe's object name; "LuaBehaviour" for the global-table style
    const char* function;  // the Lua function the event must call
    const char* describe;  // Lua function of the event's arguments (after the instance) -> text; "" joins them
    const char* shows;     // pattern (POSIX extended) the distinct descriptions, in first-seen order and joined by ";", must match
    int calls;             // exact count, or kAny
};

// Pointer data as the UI handlers see it.
constexpr const char* kPointerAt = "function(e) return string.format('id=%d at=%.0f,%.0f', e.pointerId, e.position.x, e.position.y) end";
constexpr const char* kDragStep = "function(e) return string.format('id=%d dx=%.0f dragging=%s', e.pointerId, e.delta.x, tostring(e.dragging)) end";
constexpr const char* kCollision =
    "function(c) local p = c.contacts[1] return string.format('%s via %s/%s rb=%s n=%s normal=%.1f,%.1f,%.1f at.y=%.1f sep=%s rv=%s', "
    "c.gameObject.name, c.collider.gameObject.name, c.transform.name, tostring(c.rigidbody), tostring(#c.contacts > 0 and #c.contacts == c.contactCount), "
    "p.normal.x, p.normal.y, p.normal.z, c:GetContact(0).point.y, tostring(p.separation < 0.05), "
    "tostring(type(c.relativeVelocity.y) == 'number')) end";
constexpr const char* kOther = "function(c) return string.format('%s trigger=%s %s', c.gameObject.name, tostring(c.isTrigger), c.bounds.size.x) end";
// A 2D collision record: both colliders, the other body, normal, contacts, impact.
constexpr const char* kCollision2D = R"(function(c)
    local function round(v) return string.format('%d,%d', math.floor(v.x + 0.5), math.floor(v.y + 0.5)) end
    local first = c.contactCount > 0 and c.contacts[1] or nil
    return table.concat({
        c.collider.gameObject.name, c.otherCollider.gameObject.name, c.gameObject.name, c.transform.gameObject.name,
        c.rigidbody and 'other body' or 'no other body', c.otherRigidbody.gameObject.name,
        'normal ' .. round(c.normal), 'contacts ' .. c.contactCount,
        first and ('first at y ' .. math.floor(first.point.y + 0.5)) or 'none',
        c.relativeVelocity.y < -3 and 'impact' or 'resting'}, ' / ')
end)";
constexpr const char* kOther2D = "function(o) return o.gameObject.name .. ' / ' .. (o.isTrigger and 'trigger' or 'solid') end";
// The camera's images: sizes and the source's centre pixel.
constexpr const char* kImages = R"(function(source, destination)
    local c = source:GetPixel(math.floor(source.width / 2), math.floor(source.height / 2))
    return string.format('%dx%d %d,%d,%d into %dx%d', source.width, source.height,
                         c.r * 255 + 0.5, c.g * 255 + 0.5, c.b * 255 + 0.5, destination.width, destination.height)
end)";

const EventRow kRows[] = {
    // LuaBehaviour: the global table of the script's name, no instance.
    {"lifecycle and Lua calls", "LuaBehaviour", "Awake", "function(obj, refs) return obj.name .. ' ' .. refs.values[1] end", "Life v1", 1},
    {"lifecycle and Lua calls", "LuaBehaviour", "OnEnable", "", "", 1},
    {"lifecycle and Lua calls", "LuaBehaviour", "Start", "", "", 1},
    {"lifecycle and Lua calls", "LuaBehaviour", "Custom", "", "", 1},
    {"lifecycle and Lua calls", "LuaBehaviour", "OnCSCall", "", "from lua", 1},
    {"lifecycle and Lua calls", "LuaBehaviour", "OnDisable", "", "", 1},
    {"lifecycle and Lua calls", "LuaBehaviour", "OnDestroy", "", "", 1},
    // LuaComponent: the instance's functions, instance first.
    {"lifecycle and Lua calls", "Life", "Awake", "function(obj, refs) return obj.name .. ' ' .. refs.values[1] end", "Life v2", 1},
    {"lifecycle and Lua calls", "Life", "OnEnable", "", "", 1},
    {"lifecycle and Lua calls", "Life", "Start", "", "", 1},
    {"lifecycle and Lua calls", "Life", "Custom", "", "", 1},
    {"lifecycle and Lua calls", "Life", "OnCSCall", "", "from lua", 1},
    {"lifecycle and Lua calls", "Life", "OnDisable", "", "", 1},
    {"lifecycle and Lua calls", "Life", "OnDestroy", "", "", 1},
    {"application focus and pause", "App", "OnApplicationFocus", "", "false;true", 2},
    {"application focus and pause", "App", "OnApplicationPause", "", "true;false", 2},
    // LuaCollision3DComponent.
    {"Bullet world", "Ball", "OnTriggerEnter", kOther, "Zone trigger=true 3", 1},
    {"Bullet world", "Ball", "OnTriggerStay", kOther, "Zone trigger=true 3", kAny},
    {"Bullet world", "Ball", "OnTriggerExit", kOther, "Zone trigger=true 3", 1},
    {"Bullet world", "Ball", "OnCollisionEnter", kCollision,
     R"(Floor via Floor/Floor rb=nil n=true normal=-?0\.0,1\.0,-?0\.0 at\.y=-?0\.0 sep=true rv=true)", 1},
    {"Bullet world", "Ball", "OnCollisionStay", "function(c) return c.gameObject.name .. ' ' .. tostring(#c.contacts > 0) end", "Floor true", kAny},
    {"Bullet world", "Ball", "OnCollisionExit", "function(c) return c.gameObject.name end", "Floor", 1},
    {"Bullet world", "Hanger", "OnJointBreak", "function(force) return string.format('%.1f', force) end", "5.0", 1},
    // LuaAnimatorComponent.
    {"clip player", "Dancer", "OnAnimatorIK", "", "0;2", 12},
    {"clip player", "Dancer", "OnAnimatorMove", "function() local a = VantaEngine.SceneObject.Find('Dancer'):GetComponent('VantaEngine.Animation') return string.format('dz=%.2f qw=%.0f', a.deltaPosition.z, a.deltaRotation.w) end", "dz=0.25 qw=1", 6},
    {"clip player", "Dancer", "AnimationFun", "", "half", 1},
    {"AnimationFun from Lua", "Prompter", "AnimationFun", "", "direct", 1},
    // LuaUGUIComponent: four handlers; exit only on a direct call.
    {"UI event system", "Button", "OnPointerEnter", kPointerAt, "id=-1 at=200,300", 1},
    {"UI event system", "Button", "OnPointerDown", kPointerAt, "id=-1 at=200,300", 1},
    {"UI event system", "Button", "OnPointerUp", kPointerAt, "id=-1 at=200,300", 1},
    {"UI event system", "Button", "OnPointerClick", kPointerAt, "id=-1 at=200,300", 1},
    {"OnPointerExit from Lua", "Button", "OnPointerExit", kPointerAt, "id=-1 at=7,8", 1},
    // LuaUGUIDragerComponent.
    {"UI event system", "Handle", "OnBeginDrag", kPointerAt, "id=-1 at=420,300", 1},
    {"UI event system", "Handle", "OnDrag", kDragStep, "id=-1 dx=20 dragging=true", 2},
    {"UI event system", "Handle", "OnEndDrag", kPointerAt, "id=-1 at=440,300", 1},
    // LuaUGUIPointerAndDragerComponent: both sets, from a click and a drag.
    {"UI event system", "Knob", "OnPointerEnter", kPointerAt, "id=-1 at=600,300", 1},
    {"UI event system", "Knob", "OnPointerDown", kPointerAt, "id=-1 at=600,300", 2},
    {"UI event system", "Knob", "OnPointerUp", kPointerAt, "id=-1 at=600,300;id=-1 at=640,300", 2},
    // A drag on the pressed object itself keeps the click.
    {"UI event system", "Knob", "OnPointerClick", kPointerAt, "id=-1 at=600,300;id=-1 at=640,300", 2},
    {"UI event system", "Knob", "OnBeginDrag", kPointerAt, "id=-1 at=620,300", 1},
    {"UI event system", "Knob", "OnDrag", kDragStep, "id=-1 dx=20 dragging=true", 2},
    {"UI event system", "Knob", "OnEndDrag", kPointerAt, "id=-1 at=640,300", 1},
    // LuaCollision2DComponent.
    {"Box2D contact", "Crate", "OnCollisionEnter2D", kCollision2D,
     "Ground / Crate / Ground / Ground / no other body / Crate / normal 0,1 / contacts 2 / first at y 0 / impact", 1},
    {"Box2D contact", "Crate", "OnCollisionStay2D", kCollision2D,
     "Ground / Crate / Ground / Ground / no other body / Crate / normal 0,1 / contacts 2 / first at y 0 / resting", kAny},
    {"Box2D contact", "Crate", "OnCollisionExit2D", kCollision2D,
     "Ground / Crate / Ground / Ground / no other body / Crate / normal 0,0 / contacts 0 / none / resting", 1},
    {"Box2D trigger", "Faller", "OnTriggerEnter2D", kOther2D, "Zone2D / trigger", 1},
    {"Box2D trigger", "Faller", "OnTriggerStay2D", kOther2D, "Zone2D / trigger", kAny},
    {"Box2D trigger", "Faller", "OnTriggerExit2D", kOther2D, "Zone2D / trigger", 1},
    {"Box2D joint", "Weight", "OnJointBreak2D",
     "function(j) return j.gameObject.name .. ' / ' .. j.connectedBody.gameObject.name .. ' / breakForce ' .. j.breakForce end",
     "Weight / Anchor / breakForce 5", 1},
    // LuaRenderComponent: one frame of a camera with a cube in view, each event once; no arguments
    // but the images.
    {"renderer frame", "Cube", "OnBecameVisible", "", "", 1},
    {"renderer frame", "Camera", "OnPreCull", "", "", 1},
    {"renderer frame", "Cube", "OnWillRenderObject", "", "", 1},
    {"renderer frame", "Camera", "OnPreRender", "", "", 1},
    {"renderer frame", "Cube", "OnRenderObject", "", "", 1},
    {"renderer frame", "Camera", "OnPostRender", "", "", 1},
    {"renderer frame", "Camera", "OnRenderImage", kImages, "64x48 255,0,0 into 64x48", 1},
    {"cube out of every view", "Cube", "OnBecameInvisible", "", "", 1},
};

// The probe: one recorder per function a row names. Probe.calls[receiver .. ':' .. function] keeps
// the count and the distinct descriptions of the calls.
constexpr const char* kProbe = R"(
    local Probe = { calls = {}, describe = {} }
    Probe.__index = Probe
    BehaviourProbe = {}
    function Probe.New() return setmetatable({}, Probe) end
    function Probe.note(key, ...)
        local entry = Probe.calls[key]
        if not entry then entry = { count = 0, shown = {}, distinct = {} }; Probe.calls[key] = entry end
        entry.count = entry.count + 1
        local describe = Probe.describe[key]
        local text
        if describe then
            local ok, result = pcall(describe, ...)
            text = ok and tostring(result) or ('describer failed: ' .. tostring(result))
        else
            local parts = {}
            for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end
            text = table.concat(parts, ',')
        end
        if not entry.distinct[text] then entry.distinct[text] = true; table.insert(entry.shown, text) end
    end
    function Probe.listen(receiver, fn)
        if receiver == 'LuaBehaviour' then
            BehaviourProbe[fn] = function(...) Probe.note('LuaBehaviour:' .. fn, ...) end
        elseif fn == 'Awake' then
            Probe.Awake = function(self, obj, refs) self.object = obj.name; Probe.note(obj.name .. ':Awake', obj, refs) end
        else
            Probe[fn] = function(self, ...) Probe.note(self.object .. ':' .. fn, ...) end
        end
    end
    function Probe.seen(key)
        local entry = Probe.calls[key]
        if not entry then return 'never called' end
        return entry.count .. '|' .. table.concat(entry.shown, ';')
    end
    return Probe)";

// The real renderer drawing at every frame into an offscreen EGL context, at a 64x48 screen.
class OffscreenRenderer {
public:
    // False, with the reason in error(), when there is no offscreen OpenGL.
    bool Attach(vanta::Engine& engine) {
        vanta::App().screenWidth = 64;
        vanta::App().screenHeight = 48;
        context_ = vanta::gl::OffscreenContext::Create(error_);
        if (context_) renderer_ = vanta::gl::Renderer::Create(error_);
        if (!renderer_) return false;
        renderer_->Attach(engine);
        return true;
    }
    // Before the host: the renderer goes before its context.
    void Reset() {
        renderer_.reset();
        context_.reset();
    }
    vanta::gl::Renderer& renderer() { return *renderer_; }
    const std::string& error() const { return error_; }

private:
    std::unique_ptr<vanta::gl::OffscreenContext> context_;
    std::unique_ptr<vanta::gl::Renderer> renderer_;
    std::string error_;
};

// A camera at z -10 over a solid background, looking at a red cube at the origin.
vanta::SceneObject& CameraOverRedCube() {
    auto& cameraObject = vanta::SceneObject::Create("Camera");
    cameraObject.transform().setLocalPosition({0, 0, -10});
    auto& camera = cameraObject.AddComponent<vanta::Camera>();
    camera.clearFlags = vanta::CameraClearFlags::SolidColor;
    camera.backgroundColor = glm::vec4(0.2f, 0.4f, 0.6f, 1.0f);
    auto& cube = vanta::SceneObject::Create("Cube");
    cube.transform().setLocalScale(glm::vec3(3.0f));
    cube.AddComponent<vanta::MeshFilter>().sharedMesh = vanta::CreatePrimitiveMesh(vanta::PrimitiveType::Cube);
    auto red = std::make_shared<vanta::Material>("Unlit/Color");
    red->setColor({1, 0, 0, 1});
    cube.AddComponent<vanta::MeshRenderer>().sharedMaterials = {red};
    return cube;
}

class ScriptEventsTest : public LuaHostFixture {
protected:
    ScriptEventsTest() : savedApp_(vanta::App()) {
        vanta::RegisterPhysicsComponents();
        vanta::RegisterPhysics2DComponents();
        vanta::RegisterAnimComponents();
        clock().setDelta(0.125);
        AddScript("Game/Probe.lua", kProbe);
        AddScript("Game/BehaviourProbe.lua", "return BehaviourProbe");
        StartHost();
        Run("require('Game/Probe')");
        for (const auto& row : kRows) {
            // Awake of the instance style is one function for every receiver.
            Run("local Probe = require('Game/Probe') Probe.listen('" + std::string(row.receiver) + "', '" + row.function + "')");
            if (*row.describe) {
                Run("require('Game/Probe').describe['" + std::string(row.receiver) + ":" + row.function + "'] = " + row.describe);
            }
        }

        steps_["lifecycle and Lua calls"] = [this] { LifecycleAndLuaCalls(); };
        steps_["application focus and pause"] = [this] { ApplicationState(); };
        steps_["Bullet world"] = [this] { BulletWorld(); };
        steps_["clip player"] = [this] { ClipPlayer(); };
        steps_["AnimationFun from Lua"] = [this] {
            Probed<LuaAnimatorComponent>("Prompter");
            Run("VantaEngine.SceneObject.Find('Prompter'):GetComponent('LuaFramework.LuaAnimatorComponent'):AnimationFun('direct')");
        };
        steps_["UI event system"] = [this] { UiEventSystem(); };
        steps_["OnPointerExit from Lua"] = [this] {
            Run(R"(local e = VantaEngine.SceneObject.Find('Button'):GetComponent('LuaFramework.LuaUGUIComponent')
                   local data = require('Game/Probe').lastPointer
                   data.position = VantaEngine.Vector2(7, 8)
                   e:OnPointerExit(data))");
        };
        steps_["Box2D contact"] = [this] {
            auto& crate = Body2D("Crate");
            Box2D("Ground", {0, -0.5f}, {20, 1});
            StepSeconds2D(1.0);
            crate.transform().setPosition({0, 8, 0});
            Step(2);
            Clear2D();
        };
        steps_["Box2D trigger"] = [this] {
            Body2D("Faller").transform().setPosition({0, 8, 0});
            Box2D("Zone2D", {0, 5}, {3, 1}, true);
            StepSeconds2D(1.5);
            Clear2D();
        };
        steps_["Box2D joint"] = [this] {
            // A weight on a distance joint far weaker than its pull.
            auto& weight = Body2D("Weight");
            auto& anchor = Box2D("Anchor", {0, 5}, {0.2f, 0.2f});
            anchor.AddComponent<vanta::Rigidbody2D>().setBodyType(vanta::RigidbodyType2D::Static);
            auto& joint = weight.AddComponent<vanta::DistanceJoint2D>();
            joint.breakForce = 5.0f;
            joint.setConnectedBody(anchor.GetComponent<vanta::Rigidbody2D>());
            StepSeconds2D(0.5);
            Clear2D();
        };
        steps_["renderer frame"] = [this] {
            if (!gl_.Attach(engine())) {
                ADD_FAILURE() << "no offscreen OpenGL: " << gl_.error();
                return;
            }
            auto& cube = CameraOverRedCube();
            Probed<LuaRenderComponent>("Camera", vanta::SceneObject::Find("Camera"));
            Probed<LuaRenderComponent>("Cube", &cube);
            Step();
        };
        steps_["cube out of every view"] = [this] {
            if (auto* cube = vanta::SceneObject::Find("Cube")) cube->transform().setLocalPosition({0, 400, 0});
            Step();
        };
    }

    ~ScriptEventsTest() override {
        gl_.Reset();
        vanta::App() = savedApp_;
    }

    // An object with a probed script component, settings in place before it wakes.
    template <typename T>
    T& Probed(const std::string& name, vanta::SceneObject* existing = nullptr) {
        auto& object = existing ? *existing : vanta::SceneObject::Create(name);
        const bool active = object.activeSelf();
        object.SetActive(false);
        auto& component = object.AddComponent<T>();
        component.luaPath = std::is_same_v<T, LuaBehaviour> ? "Game/BehaviourProbe" : "Game/Probe";
        object.SetActive(active);
        return component;
    }

    void LifecycleAndLuaCalls() {
        auto& object = vanta::SceneObject::Create("Life");
        object.SetActive(false);
        Probed<LuaBehaviour>("Life", &object).assetsRef->values = {"v1"};
        Probed<LuaComponent>("Life", &object).assetsRef->values = {"v2"};
        object.SetActive(true);
        Step();
        Run(R"(local life = VantaEngine.SceneObject.Find('Life')
               for _, kind in ipairs({'LuaFramework.LuaBehaviour', 'LuaFramework.LuaComponent'}) do
                   local c = life:GetComponent(kind)
                   c:CallLuaFun('Custom')
                   c:CSCallLuaFun('from lua')
               end)");
        object.SetActive(false);
        vanta::Destroy(&object);
        Step();
    }

    void ApplicationState() {
        Probed<LuaComponent>("App");
        Step();
        engine().SetApplicationFocused(false);
        engine().SetApplicationFocused(true);
        engine().SetApplicationPaused(true);
        engine().SetApplicationPaused(false);
    }

    void BulletWorld() {
        clock().setDelta(0.02);
        auto& floor = vanta::SceneObject::Create("Floor");
        floor.transform().setPosition({0, -0.5f, 0});
        floor.AddComponent<vanta::BoxCollider>().size = {10, 1, 10};
        auto& zone = vanta::SceneObject::Create("Zone");
        zone.transform().setPosition({0, 2, 0});
        auto& zoneShape = zone.AddComponent<vanta::BoxCollider>();
        zoneShape.size = {3, 1, 3};
        zoneShape.isTrigger = true;

        auto& ball = vanta::SceneObject::Create("Ball");
        ball.transform().setPosition({0, 4, 0});
        ball.AddComponent<vanta::SphereCollider>();
        ball.AddComponent<vanta::Rigidbody>();
        Probed<LuaCollision3DComponent>("Ball", &ball);

        // A weight on a spring far from the rest, with a break force below its weight.
        auto& hook = vanta::SceneObject::Create("Hook");
        hook.transform().setPosition({30, 5, 0});
        hook.AddComponent<vanta::Rigidbody>().setIsKinematic(true);
        auto& hanger = vanta::SceneObject::Create("Hanger");
        hanger.transform().setPosition({30, 4, 0});
        hanger.AddComponent<vanta::Rigidbody>().setMass(10.0f);
        auto& joint = hanger.AddComponent<vanta::SpringJoint>();
        joint.spring = 1000.0f;
        joint.breakForce = 5.0f;
        joint.setConnectedBody(hook.GetComponent<vanta::Rigidbody>());
        Probed<LuaCollision3DComponent>("Hanger", &hanger);

        StepSeconds(2.0);
        ball.transform().setPosition({0, 8, 0});
        Step(2);
        EXPECT_EQ(hanger.GetComponent<vanta::SpringJoint>(), nullptr) << "the broken joint is destroyed";
        // Out of the way of the later steps' frames (a removed pair ends silently).
        for (auto* object : {&floor, &zone, &ball, &hook, &hanger}) vanta::Destroy(object);
        Step();
        clock().setDelta(0.125);
    }

    void ClipPlayer() {
        // From scene data, as content places it: two unit steps forward per second as root motion,
        // layers 0 and 2 with their inverse-kinematics pass.
        auto walk = vanta::AnimationClip::FromJson(nlohmann::json::parse(R"({"name": "Walk", "length": 1, "wrapMode": "Loop",
            "curves": [{"property": "localPosition.z", "keys": [[0, 0, 2, 2], [1, 2, 2, 2]]}]})"));
        auto built = vanta::BuildTemplate(nlohmann::json::parse(R"({"name": "Dancer", "components": [
            {"type": "VantaEngine.Animation", "fields": {"clip": "Walk", "applyRootMotion": true, "layers": [
                {"name": "Base", "iKPass": true}, {"name": "Arms"}, {"name": "Face", "iKPass": true}]}},
            {"type": "LuaFramework.LuaAnimatorComponent", "fields": {"luaPath": "Game/Probe"}}]})"),
                                          nullptr, [&](const std::string& name, const std::string&) {
                                              return name == "Walk" ? std::static_pointer_cast<vanta::Object>(walk) : nullptr;
                                          });
        ASSERT_TRUE(built) << built.error;
        Run("VantaEngine.SceneObject.Find('Dancer'):GetComponent('LuaFramework.LuaAnimatorComponent'):AddAnimationEvent('Walk', 'half', 0.5)");
        Step(6);
        // The script's OnAnimatorMove took the motion and did not apply it.
        EXPECT_FLOAT_EQ(built.roots.front()->transform().position().z, 0.0f);
    }

    void UiEventSystem() {
        vanta::App().screenWidth = 800;
        vanta::App().screenHeight = 600;
        vanta::SceneObject::Create("EventSystem").AddComponent<vanta::EventSystem>();
        auto& canvasObject = vanta::SceneObject::Create("Canvas");
        canvasObject.AddComponent<vanta::Canvas>();
        vanta::RectTransform::Of(canvasObject);
        canvasObject.AddComponent<vanta::GraphicRaycaster>();
        auto image = [&](const std::string& name, glm::vec2 screenCentre) -> vanta::SceneObject& {
            auto& object = vanta::SceneObject::Create(name);
            object.transform().SetParent(&canvasObject.transform(), false);
            auto& rect = vanta::RectTransform::Of(object);
            rect.setSizeDelta({100, 100});
            rect.setAnchoredPosition(screenCentre - glm::vec2(400, 300));
            object.AddComponent<vanta::Image>();
            return object;
        };
        Probed<LuaUGUIComponent>("Button", &image("Button", {200, 300}));
        Probed<LuaUGUIDragerComponent>("Handle", &image("Handle", {400, 300}));
        Probed<LuaUGUIPointerAndDragerComponent>("Knob", &image("Knob", {600, 300}));
        // Keep a pointer event for the direct exit call.
        Run(R"(local Probe = require('Game/Probe')
               local down = Probe.OnPointerDown
               Probe.OnPointerDown = function(self, e) Probe.lastPointer = e; down(self, e) end)");

        auto& pointer = vanta::Input::Script();
        pointer.MoveMouse({200, 300}).NextFrame().Press({200, 300}).NextFrame().Release({200, 300}).NextFrame();
        pointer.MoveMouse({100, 100}).NextFrame();  // leaving the button calls nothing
        pointer.Press({400, 300}).NextFrame().MoveMouse({420, 300}).NextFrame().MoveMouse({440, 300}).NextFrame();
        pointer.Release({440, 300}).NextFrame();
        pointer.MoveMouse({600, 300}).NextFrame().Press({600, 300}).NextFrame().Release({600, 300}).NextFrame();
        pointer.Press({600, 300}).NextFrame().MoveMouse({620, 300}).NextFrame().MoveMouse({640, 300}).NextFrame();
        pointer.Release({640, 300}).NextFrame();
        Step(20);
    }

    // A probed 2D body at (0, 2), and a static 2D box; both stepped on the fixed step's scale.
    vanta::SceneObject& Body2D(const std::string& name) {
        auto& object = vanta::SceneObject::Create(name);
        object.transform().setPosition({0, 2, 0});
        object.SetActive(false);
        object.AddComponent<vanta::BoxCollider2D>();
        object.AddComponent<vanta::Rigidbody2D>();
        Probed<LuaCollision2DComponent>(name, &object);
        object.SetActive(true);
        objects2D_.push_back(&object);
        return object;
    }
    vanta::SceneObject& Box2D(const std::string& name, glm::vec2 position, glm::vec2 size, bool trigger = false) {
        auto& object = vanta::SceneObject::Create(name);
        object.transform().setPosition({position, 0.0f});
        auto& box = object.AddComponent<vanta::BoxCollider2D>();
        box.size = size;
        box.isTrigger = trigger;
        objects2D_.push_back(&object);
        return object;
    }
    void StepSeconds2D(double seconds) {
        clock().setDelta(0.02);
        StepSeconds(seconds);
    }
    // Out of the way of the later steps' frames.
    void Clear2D() {
        for (auto* object : objects2D_) vanta::Destroy(object);
        objects2D_.clear();
        Step();
        clock().setDelta(0.125);
    }

    std::map<std::string, std::function<void()>> steps_;
    std::vector<vanta::SceneObject*> objects2D_;
    OffscreenRenderer gl_;

private:
    vanta::Application savedApp_;
};

TEST_F(ScriptEventsTest, EveryEventReachesItsLuaFunctionWithItsArguments) {
    // Each step runs once, in the order the rows first name it; its rows are checked right after it,
    // before later frames add calls.
    std::vector<std::string> order;
    for (const auto& row : kRows) {
        if (std::find(order.begin(), order.end(), row.step) == order.end()) order.push_back(row.step);
    }
    for (const auto& step : order) {
        ASSERT_TRUE(steps_.count(step)) << "no raise step " << step;
        {
            SCOPED_TRACE(step);
            steps_[step]();
        }
        for (const auto& row : kRows) {
            if (step != row.step) continue;
            const std::string key = std::string(row.receiver) + ":" + row.function;
            const std::string seen = Eval("require('Game/Probe').seen('" + key + "')").AsString();
            const auto bar = seen.find('|');
            if (bar == std::string::npos) {
                ADD_FAILURE() << step << ": " << key << " " << seen;
                continue;
            }
            const int count = std::stoi(seen.substr(0, bar));
            const std::string shown = seen.substr(bar + 1);
            if (row.calls == kAny) EXPECT_GE(count, 1) << step << ": " << key;
            else EXPECT_EQ(count, row.calls) << step << ": " << key << " showed " << shown;
            EXPECT_TRUE(WholeMatch(shown, row.shows)) << step << ": " << key << " showed " << shown;
        }
    }
    EXPECT_FALSE(log.Contains(vanta::LogType::Exception, "")) << "a forwarded call raised";
    EXPECT_FALSE(log.Contains(vanta::LogType::Error, "")) << "a forwarded call failed";
}

// OnRenderImage as a camera's post-process: what Lua writes into the destination is the camera's
// image in the frame, also when the effect fails half way.
class ScriptEventsRenderTest : public LuaHostFixture {
protected:
    ScriptEventsRenderTest() : savedApp_(vanta::App()) {
        AddScript("Game/InvertEffect.lua", R"(
            local Invert = {}
            Invert.__index = Invert
            function Invert.New() return setmetatable({}, Invert) end
            function Invert:OnRenderImage(source, destination)
                local pixels = source:GetPixels()
                for i, p in ipairs(pixels) do pixels[i] = { r = 1 - p.r, g = 1 - p.g, b = 1 - p.b, a = p.a } end
                destination:SetPixels(pixels)
            end
            return Invert)");
        AddScript("Game/BrokenEffect.lua", R"(
            local Broken = { calls = 0 }
            Broken.__index = Broken
            function Broken.New() return setmetatable({}, Broken) end
            function Broken:OnRenderImage(source, destination)
                Broken.calls = Broken.calls + 1
                destination:SetPixel(0, 0, { r = 1, g = 1, b = 1, a = 1 })
                error('the effect broke')
            end
            return Broken)");
        StartHost();
        attached_ = gl_.Attach(engine());
    }
    ~ScriptEventsRenderTest() override {
        gl_.Reset();
        vanta::App() = savedApp_;
    }
    void SetUp() override { ASSERT_TRUE(attached_) << "no offscreen OpenGL: " << gl_.error(); }

    // The script goes on an inactive object so its path is set before it wakes.
    void Effect(const std::string& script) {
        auto& camera = *vanta::SceneObject::Find("Camera");
        camera.SetActive(false);
        camera.AddComponent<LuaRenderComponent>().luaPath = script;
        camera.SetActive(true);
    }

    OffscreenRenderer gl_;

private:
    vanta::Application savedApp_;
    bool attached_ = false;
};

TEST_F(ScriptEventsRenderTest, TheEffectsDestinationReplacesTheCameraImage) {
    auto& cube = CameraOverRedCube();
    Effect("Game/InvertEffect");
    cube.transform().setLocalPosition({0, 400, 0});
    Step();
    // The inverted background, then the inverted cube.
    vanta::ScreenPixels frame = gl_.renderer().ReadFrame();
    EXPECT_EQ(frame.pixels[0], vanta::Color32::FromFloat({0.8f, 0.6f, 0.4f, 1.0f}));
    cube.transform().setLocalPosition({0, 0, 0});
    Step();
    frame = gl_.renderer().ReadFrame();
    EXPECT_EQ(frame.pixels[24 * 64 + 32], (vanta::Color32{0, 255, 255, 255}));
    // Lua read the source (one read back of the camera's image) and wrote every destination pixel.
    EXPECT_EQ(gl_.renderer().stats().imageFetches, 1);
}

TEST_F(ScriptEventsRenderTest, AnEffectThatFailsIsLoggedAndLeavesTheCameraImageAsDrawn) {
    auto& camera = vanta::SceneObject::Create("Camera").AddComponent<vanta::Camera>();
    camera.clearFlags = vanta::CameraClearFlags::SolidColor;
    camera.backgroundColor = glm::vec4(0.2f, 0.4f, 0.6f, 1.0f);
    Effect("Game/BrokenEffect");
    Step(2);
    EXPECT_EQ(Eval("require('Game/BrokenEffect').calls").AsNumber(-1), 2.0) << "the component stays bound";
    EXPECT_TRUE(log.Contains("the effect broke"));
    // The destination started as the camera's image: only what Lua wrote before failing differs.
    vanta::ScreenPixels frame = gl_.renderer().ReadFrame();
    EXPECT_EQ(frame.pixels[0], (vanta::Color32{255, 255, 255, 255}));
    EXPECT_EQ(frame.pixels[5 * 64 + 5], vanta::Color32::FromFloat({0.2f, 0.4f, 0.6f, 1.0f}));
}

}  // namespace
}  // namespace LuaFramework::test

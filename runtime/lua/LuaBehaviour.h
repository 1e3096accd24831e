#pragma once
// Script components: tie a scene object to a Lua script and forward the object's engine events.
//
// LuaBehaviour: the script defines a global table named after the script file; events call its
// functions without an instance ("Panel.Awake(obj, assetsRef)").
// LuaComponent and its subclasses: the script gives a class table with New(); each component keeps
// its own instance table and events call instance:Event(...).
//
// Functions are looked up afresh at every event and released after the call. A Lua error inside
// one is logged with its traceback; the component stays bound.
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/anim/Animation.h"
#include "engine/image/RenderTexture.h"
#include "engine/render/RenderEvents.h"
#include "engine/scene/Component.h"
#include "engine/ui/EventData.h"
#include "runtime/lua/AssetsRef.h"
#include "script/LuaCall.h"
#include "script/LuaRef.h"

namespace vanta::script {
class LuaState;
}

namespace LuaFramework {

// UI events reach Lua as a copy of the event data: the original lives only for the delivery.
inline std::shared_ptr<vanta::PointerEventData> EventArg(const vanta::PointerEventData& data) {
    return std::make_shared<vanta::PointerEventData>(data);
}

// The Lua state of the running host, or nullptr when there is none (or it is closed).
vanta::script::LuaState* HostState();
// The host exists (starting it when needed) and its state is open.
vanta::script::LuaState* EnsureHostState();

class LuaBehaviour : public vanta::Behaviour {
public:
    std::shared_ptr<AssetsRef> assetsRef = std::make_shared<AssetsRef>();
    bool useRequireLua = true;
    std::string luaPath;

    const std::string& name_() const { return _name; }

    void CallLuaFun(const std::string& luaFunc);
    void CSCallLuaFun(const std::string& param);

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    // Calls <_name>.<function>(args...) when the guards allow.
    template <typename... Args>
    void Forward(std::string_view function, bool needsHost, const Args&... args);
    // The host's state, or nullptr when there is none. The state last seen is kept: while it is
    // open it is the host's (closing or destroying the host closes it), and asking it is cheaper
    // than finding the host; once it has closed, the host is asked again.
    vanta::script::LuaState* ForwardState();

    std::string _name;
    vanta::script::LuaStateHandle _state;
};

class LuaComponent : public vanta::Behaviour {
public:
    std::shared_ptr<AssetsRef> assetsRef = std::make_shared<AssetsRef>();
    bool useRequireLua = true;
    std::string luaPath;

    const std::string& name_() const { return _name; }
    // The instance table; empty while the component is inert.
    const vanta::script::LuaRef& luaTable() const { return _table; }

    void CallLuaFun(const std::string& luaFunc);
    void CSCallLuaFun(const std::string& param);

    // The instance table of the first LuaComponent on the object whose instance has `classTable` as
    // its metatable; nil pushed when none. Raw Lua binding: (object, classTable) -> table or nil.
    static int Get(lua_State* L);

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationFocus(bool hasFocus) override;
    void OnApplicationPause(bool pauseStatus) override;

    enum class Forwarded { Skipped, Missing, Called };
    // Calls _table:<function>(args...) when the guards allow (Skipped otherwise).
    template <typename... Args>
    Forwarded Forward(std::string_view function, const Args&... args);
    // The enable and start events only need the instance table.
    template <typename... Args>
    Forwarded ForwardLifecycle(std::string_view function, const Args&... args);

private:
    std::string _name;
    vanta::script::LuaRef _table;
};

// The physics world delivers contacts, triggers and joint breaks here. A collision reaches Lua as
// a copy (VantaEngine.Collision): the world's record lives only for the delivery.
class LuaCollision3DComponent : public LuaComponent, public vanta::CollisionListener {
public:
    void OnCollisionEnter(const vanta::Collision& collision) override { Forward("OnCollisionEnter", Copy(collision)); }
    void OnCollisionStay(const vanta::Collision& collision) override { Forward("OnCollisionStay", Copy(collision)); }
    void OnCollisionExit(const vanta::Collision& collision) override { Forward("OnCollisionExit", Copy(collision)); }
    void OnTriggerEnter(vanta::Collider& other) override { Forward("OnTriggerEnter", &other); }
    void OnTriggerStay(vanta::Collider& other) override { Forward("OnTriggerStay", &other); }
    void OnTriggerExit(vanta::Collider& other) override { Forward("OnTriggerExit", &other); }
    void OnJointBreak(float breakForce) override { Forward("OnJointBreak", breakForce); }

private:
    static std::shared_ptr<vanta::Collision> Copy(const vanta::Collision& collision) {
        return std::make_shared<vanta::Collision>(collision);
    }
};

// The 2D world delivers its contacts, triggers and joint breaks here; a collision reaches Lua as a
// copy (VantaEngine.Collision2D), like the 3D one.
class LuaCollision2DComponent : public LuaComponent, public vanta::CollisionListener2D {
public:
    void OnCollisionEnter2D(const vanta::Collision2D& collision) override { Forward("OnCollisionEnter2D", Copy(collision)); }
    void OnCollisionStay2D(const vanta::Collision2D& collision) override { Forward("OnCollisionStay2D", Copy(collision)); }
    void OnCollisionExit2D(const vanta::Collision2D& collision) override { Forward("OnCollisionExit2D", Copy(collision)); }
    void OnTriggerEnter2D(vanta::Collider2D& other) override { Forward("OnTriggerEnter2D", &other); }
    void OnTriggerStay2D(vanta::Collider2D& other) override { Forward("OnTriggerStay2D", &other); }
    void OnTriggerExit2D(vanta::Collider2D& other) override { Forward("OnTriggerExit2D", &other); }
    void OnJointBreak2D(vanta::Joint2D& joint) override { Forward("OnJointBreak2D", &joint); }

private:
    static std::shared_ptr<vanta::Collision2D> Copy(const vanta::Collision2D& collision) {
        return std::make_shared<vanta::Collision2D>(collision);
    }
};

// The frame builder raises the render events here (order and receivers: RenderEvents.h). The
// images of OnRenderImage reach Lua as VantaEngine.RenderTexture; the camera captures its image
// only while the instance has an "OnRenderImage" function.
class LuaRenderComponent : public LuaComponent, public vanta::RenderEventListener {
public:
    void OnBecameVisible() override { Forward("OnBecameVisible"); }
    void OnBecameInvisible() override { Forward("OnBecameInvisible"); }
    void OnPostRender() override { Forward("OnPostRender"); }
    void OnPreRender() override { Forward("OnPreRender"); }
    void OnPreCull() override { Forward("OnPreCull"); }
    void OnWillRenderObject() override { Forward("OnWillRenderObject"); }
    void OnRenderObject() override { Forward("OnRenderObject"); }
    bool WantsRenderImage() const override {
        if (name_().empty() || !luaTable() || !HostState()) return false;
        lua_State* L = luaTable().state();
        const int top = lua_gettop(L);
        luaTable().Push(L);
        lua_getfield(L, -1, "OnRenderImage");
        const bool wanted = lua_isfunction(L, -1);
        lua_settop(L, top);
        return wanted;
    }
    void OnRenderImage(const std::shared_ptr<vanta::RenderTexture>& source,
                       const std::shared_ptr<vanta::RenderTexture>& destination) override {
        Forward("OnRenderImage", source, destination);
    }
};

// The clip player's passes reach Lua here. A script with "OnAnimatorMove" takes the root motion
// (it reads animation.deltaPosition and deltaRotation and moves the object itself); without one the
// player applies it.
class LuaAnimatorComponent : public LuaComponent, public vanta::AnimatorListener {
public:
    // The object's clip player; found on the same object when empty.
    vanta::Ref<vanta::Animation> animator;

    void OnAnimatorIK(int layer) override { Forward("OnAnimatorIK", layer); }
    bool OnAnimatorMove() override { return Forward("OnAnimatorMove") == Forwarded::Called; }
    void AnimationFun(const std::string& tag) { Forward("AnimationFun", tag); }
    void AddAnimationEvent(const std::string& clipName, const std::string& paramater, float time);
    void ClearEvent();

private:
    // The player's clips, taken on first use (the clips are shared assets: an added event is on the
    // clip, for every player of it).
    std::vector<std::shared_ptr<vanta::AnimationClip>> clip;
};

class LuaUGUIComponent : public LuaComponent,
                         public vanta::IPointerUpHandler,
                         public vanta::IPointerDownHandler,
                         public vanta::IPointerEnterHandler,
                         public vanta::IPointerClickHandler {
public:
    void OnPointerUp(vanta::PointerEventData& eventData) override { Forward("OnPointerUp", EventArg(eventData)); }
    void OnPointerDown(vanta::PointerEventData& eventData) override { Forward("OnPointerDown", EventArg(eventData)); }
    void OnPointerEnter(vanta::PointerEventData& eventData) override { Forward("OnPointerEnter", EventArg(eventData)); }
    void OnPointerClick(vanta::PointerEventData& eventData) override { Forward("OnPointerClick", EventArg(eventData)); }
    // Not a handler: the event system never calls it; only a direct call reaches Lua.
    void OnPointerExit(vanta::PointerEventData& eventData) { Forward("OnPointerExit", EventArg(eventData)); }
};

class LuaUGUIDragerComponent : public LuaComponent,
                               public vanta::IBeginDragHandler,
                               public vanta::IDragHandler,
                               public vanta::IEndDragHandler {
public:
    void OnBeginDrag(vanta::PointerEventData& eventData) override;
    void OnDrag(vanta::PointerEventData& eventData) override;
    void OnEndDrag(vanta::PointerEventData& eventData) override;
};

class LuaUGUIPointerAndDragerComponent : public LuaComponent,
                                         public vanta::IPointerUpHandler,
                                         public vanta::IPointerDownHandler,
                                         public vanta::IPointerEnterHandler,
                                         public vanta::IPointerClickHandler,
                                         public vanta::IBeginDragHandler,
                                         public vanta::IDragHandler,
                                         public vanta::IEndDragHandler {
public:
    void OnPointerUp(vanta::PointerEventData& eventData) override;
    void OnPointerDown(vanta::PointerEventData& eventData) override;
    void OnPointerEnter(vanta::PointerEventData& eventData) override;
    void OnPointerClick(vanta::PointerEventData& eventData) override;
    void OnBeginDrag(vanta::PointerEventData& eventData) override;
    void OnDrag(vanta::PointerEventData& eventData) override;
    void OnEndDrag(vanta::PointerEventData& eventData) override;
};

// Registers the script component types with the component registry, so scene data can name them
// ("LuaFramework.LuaBehaviour", ...). Idempotent.
void RegisterLuaComponents();

inline vanta::script::LuaState* LuaBehaviour::ForwardState() {
    if (vanta::script::LuaState* state = _state.get()) return state;
    vanta::script::LuaState* state = HostState();
    if (state) _state = state->handle();
    return state;
}

template <typename... Args>
void LuaBehaviour::Forward(std::string_view function, bool needsHost, const Args&... args) {
    if (_name.empty()) return;
    vanta::script::LuaState* state = ForwardState();
    if (!state) return;
    (void)needsHost;  // without a state nothing can be called either way
    vanta::script::CallMember(*state, _name, function, args...);
}

// Only the host's state makes instance tables, and closing or destroying the host closes it: an
// alive instance table is itself the proof of an initialised host, so these events need not find
// the host (ForwardLifecycle checks the table).
template <typename... Args>
LuaComponent::Forwarded LuaComponent::Forward(std::string_view function, const Args&... args) {
    return ForwardLifecycle(function, args...);
}

template <typename... Args>
LuaComponent::Forwarded LuaComponent::ForwardLifecycle(std::string_view function, const Args&... args) {
    vanta::script::LuaState* state = _table.owner();
    if (_name.empty() || !state) return Forwarded::Skipped;
    if (vanta::script::CallMethod(*state, _table, function, args...) == vanta::script::Forwarded::Missing) {
        return Forwarded::Missing;
    }
    return Forwarded::Called;
}

}  // namespace LuaFramework

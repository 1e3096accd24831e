/*
 * Connects scene components to Lua scripts: Awake loads the script through LuaManager, and later
 * engine events are passed on as Lua calls. LuaBehaviour reaches its script through a global table
 * by name at each call, while LuaComponent keeps the instance table that the script's New returned
 * and calls methods on that. Both stay silent until Awake has set _name, and LuaComponent also
 * needs its instance table. Beyond the forwarding, the code finds a component's table for Lua,
 * puts animation events on clips, and registers the component types under the names and fields
 * that scene data uses.
 */
#include "runtime/lua/LuaBehaviour.h"

#include "engine/core/Log.h"
#include "engine/scene/SceneObject.h"
#include "runtime/lua/LuaManager.h"

namespace LuaFramework {

using vanta::script::LuaRef;
using vanta::script::LuaState;

namespace {

// Only '/' separates: "UI/Panel/Login" gives "Login", and a path without a slash comes back whole.
// The result is the Lua table name that events are sent to.
std::string LastSegment(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Asks without starting a host, so an event arriving when there is none cannot bring one up. A
// closed state is reported as nullptr too, which leaves callers a single check.
LuaState* HostState() {
    // One look at the registered host: every event asks.
    LuaManager* host = LuaManager::InstanceOrNull();
    LuaState* state = host ? host->Lua() : nullptr;
    return state && state->IsOpen() ? state : nullptr;
}

LuaState* EnsureHostState() {
    LuaState* state = LuaManager::Instance().Lua();
    return state && state->IsOpen() ? state : nullptr;
}

// ---- LuaBehaviour

void LuaBehaviour::Awake() {
    // Fetched before the path is tested, so the host is started even for a component whose luaPath
    // is empty.
    LuaState* state = EnsureHostState();
    if (luaPath.empty() || !state) return;
    // Forward returns early while _name is empty, so this assignment is what opens the later
    // events. It stays set whatever the load below returns.
    _name = LastSegment(luaPath);
    auto& host = LuaManager::Instance();
    if (useRequireLua) host.RequireFile(luaPath);
    else host.DoFile(luaPath);
    // With luaPath "UI/Login" this looks up "Login.Awake". A script without that function is
    // passed over.
    auto awake = vanta::script::GetFunction(*state, _name + ".Awake");
    if (awake) vanta::script::Call(awake, &gameObject(), assetsRef);
}

void LuaBehaviour::OnEnable() { Forward("OnEnable", false); }
void LuaBehaviour::Start() { Forward("Start", false); }
void LuaBehaviour::OnDisable() { Forward("OnDisable", true); }
void LuaBehaviour::OnDestroy() { Forward("OnDestroy", true); }
// The caller picks the Lua function here; CSCallLuaFun instead has the fixed target OnCSCall and
// hands it param.
void LuaBehaviour::CallLuaFun(const std::string& luaFunc) { Forward(luaFunc, true); }
void LuaBehaviour::CSCallLuaFun(const std::string& param) { Forward("OnCSCall", true, param); }

// ---- LuaComponent

void LuaComponent::Awake() {
    LuaState* state = EnsureHostState();
    if (luaPath.empty() || !state) return;
    _name = LastSegment(luaPath);
    auto& host = LuaManager::Instance();
    LuaRef classTable;
    // In this mode the class table is the script's first return value; no global is read. Clone
    // gives classTable a reference of its own, because loaded ends with this block.
    if (useRequireLua) {
        auto loaded = host.RequireFile(luaPath);
        if (loaded && loaded[0].AsRef()) classTable = loaded[0].AsRef()->Clone();
    } else if (host.DoFile(luaPath)) {
        // A script run by DoFile must leave its class in a global named after the last path
        // segment, "Login" for "UI/Login". If the global is unset, nil is pushed and the table
        // test below ends Awake.
        lua_State* L = state->L();
        lua_getglobal(L, _name.c_str());
        classTable = LuaRef::Pop(L);
    }
    // Leaving here, or at the New checks below, keeps _table empty. ForwardLifecycle then returns
    // Skipped for every event, so the component is inert.
    if (!classTable.IsTable()) return;

    lua_State* L = state->L();
    {
        vanta::script::StackGuard guard(L);
        classTable.Push(L);
        // The stack holds the class table and then New. The type is tested while New is still on
        // top, Pop takes New off, and lua_pop then removes the class table. lua_getfield honours
        // metatables, so an inherited New is found as well.
        lua_getfield(L, -1, "New");
        bool hasNew = lua_isfunction(L, -1);
        auto constructor = LuaRef::Pop(L);
        lua_pop(L, 1);
        if (!hasNew) return;
        // New is called without arguments, so it must not rely on self being the class. Only a
        // table as its first result is kept, cloned so that it outlives made.
        auto made = vanta::script::Call(constructor);
        if (made && made[0].AsRef() && made[0].AsRef()->IsTable()) _table = made[0].AsRef()->Clone();
    }
    if (_table) ForwardLifecycle("Awake", &gameObject(), assetsRef);
}

void LuaComponent::OnEnable() { ForwardLifecycle("OnEnable"); }
void LuaComponent::Start() { ForwardLifecycle("Start"); }
void LuaComponent::OnDisable() { Forward("OnDisable"); }
void LuaComponent::OnApplicationFocus(bool hasFocus) { Forward("OnApplicationFocus", hasFocus); }
void LuaComponent::OnApplicationPause(bool pauseStatus) { Forward("OnApplicationPause", pauseStatus); }

void LuaComponent::OnDestroy() {
    // The script is told first because the call needs _table. Resetting it afterwards drops this
    // component's hold on the instance and makes Get pass the component by.
    Forward("OnDestroy");
    _table.Reset();
}

void LuaComponent::CallLuaFun(const std::string& luaFunc) {
    // Only Missing is worth a warning. An inert component yields Skipped and stays quiet.
    if (Forward(luaFunc) == Forwarded::Missing) vanta::Log::Warning(luaPath + ".lua中不能找到" + luaFunc + "方法");
}

void LuaComponent::CSCallLuaFun(const std::string& param) {
    if (Forward("OnCSCall", param) == Forwarded::Missing) vanta::Log::Warning(luaPath + ".lua中不能找到OnCSCall方法");
}

// Each path leaves exactly one value on top and returns 1, as a Lua C function must to hand back
// one result.
int LuaComponent::Get(lua_State* L) {
    auto* object = vanta::script::Stack<vanta::SceneObject*>::Get(L, 1);
    if (!object || lua_type(L, 2) != LUA_TTABLE) {
        lua_pushnil(L);
        return 1;
    }
    for (auto* component : object->GetComponents<LuaComponent>()) {
        const LuaRef& table = component->luaTable();
        if (!table) continue;
        table.Push(L);
        if (lua_getmetatable(L, -1)) {
            // Raw equality compares identity and runs no __eq. Only the direct metatable counts,
            // so asking for a base class does not find an instance whose metatable is a derived
            // class. Popping the metatable leaves the instance table on top as the result.
            bool match = lua_rawequal(L, -1, 2) != 0;
            lua_pop(L, 1);
            if (match) return 1;
        }
        // lua_getmetatable pushes nothing when there is no metatable, so on both paths only the
        // instance table is left to remove before the next component.
        lua_pop(L, 1);
    }
    lua_pushnil(L);
    return 1;
}

// ---- LuaAnimatorComponent

void LuaAnimatorComponent::AddAnimationEvent(const std::string& clipName, const std::string& paramater, float time) {
    // Both lookups are repeated on later calls until they find something; after that the stored
    // player and clip list are reused.
    if (!animator) animator = gameObject().GetComponent<vanta::Animation>();
    if (clip.empty() && animator) clip = animator->AllClips();
    for (auto& entry : clip) {
        if (entry && entry->name() == clipName) {
            vanta::AnimationEvent event;
            event.time = time;
            // This must match the method name given in RegisterLuaComponents. For ("Run", "step",
            // 0.5f) the first clip named "Run" gets an event at 0.5 carrying "step", which
            // AnimationFun passes to Lua. An unknown clip name adds nothing.
            event.functionName = "AnimationFun";
            event.stringParameter = paramater;
            event.objectReferenceParameter = vanta::Ref<vanta::Object>(this);
            entry->AddEvent(std::move(event));
            return;
        }
    }
}

// Covers every clip in the stored list, not just those given an event here. The list is filled by
// AddAnimationEvent, so before that there is nothing to clear.
void LuaAnimatorComponent::ClearEvent() {
    for (auto& entry : clip) {
        if (entry) entry->ClearEvents();
    }
}

// ---- UI forwarding

void LuaUGUIDragerComponent::OnBeginDrag(vanta::PointerEventData& eventData) { Forward("OnBeginDrag", EventArg(eventData)); }
// The result of Forward is dropped in these handlers, so a script lacking the function causes no
// warning, unlike in CallLuaFun.
void LuaUGUIDragerComponent::OnDrag(vanta::PointerEventData& eventData) { Forward("OnDrag", EventArg(eventData)); }
void LuaUGUIDragerComponent::OnEndDrag(vanta::PointerEventData& eventData) { Forward("OnEndDrag", EventArg(eventData)); }

void LuaUGUIPointerAndDragerComponent::OnPointerUp(vanta::PointerEventData& e) { Forward("OnPointerUp", EventArg(e)); }
void LuaUGUIPointerAndDragerComponent::OnPointerDown(vanta::PointerEventData& e) { Forward("OnPointerDown", EventArg(e)); }
void LuaUGUIPointerAndDragerComponent::OnPointerEnter(vanta::PointerEventData& e) { Forward("OnPointerEnter", EventArg(e)); }
void LuaUGUIPointerAndDragerComponent::OnPointerClick(vanta::PointerEventData& e) { Forward("OnPointerClick", EventArg(e)); }
void LuaUGUIPointerAndDragerComponent::OnBeginDrag(vanta::PointerEventData& e) { Forward("OnBeginDrag", EventArg(e)); }
void LuaUGUIPointerAndDragerComponent::OnDrag(vanta::PointerEventData& e) { Forward("OnDrag", EventArg(e)); }
void LuaUGUIPointerAndDragerComponent::OnEndDrag(vanta::PointerEventData& e) { Forward("OnEndDrag", EventArg(e)); }

// ---- Registration

void RegisterLuaComponents() {
    auto& registry = vanta::ComponentRegistry::Instance();
    // LuaBehaviour is the first type registered and stands for the whole set: once it is found,
    // nothing is registered again.
    if (registry.Find<LuaBehaviour>()) return;
    vanta::ComponentRegistry::Register<LuaBehaviour>("LuaFramework.LuaBehaviour")
        .Field("assetsRef", &LuaBehaviour::assetsRef)
        .Field("useRequireLua", &LuaBehaviour::useRequireLua)
        .Field("luaPath", &LuaBehaviour::luaPath);
    // Registered ahead of the types below, which name it as their base through Extends.
    vanta::ComponentRegistry::Register<LuaComponent>("LuaFramework.LuaComponent")
        .Field("assetsRef", &LuaComponent::assetsRef)
        .Field("useRequireLua", &LuaComponent::useRequireLua)
        .Field("luaPath", &LuaComponent::luaPath);
    vanta::ComponentRegistry::Register<LuaCollision3DComponent>("LuaFramework.LuaCollision3DComponent").Extends<LuaComponent>();
    vanta::ComponentRegistry::Register<LuaCollision2DComponent>("LuaFramework.LuaCollision2DComponent").Extends<LuaComponent>();
    vanta::ComponentRegistry::Register<LuaRenderComponent>("LuaFramework.LuaRenderComponent").Extends<LuaComponent>();
    // AddAnimationEvent writes "AnimationFun" into its events as text, so the two spellings have
    // to change together.
    vanta::ComponentRegistry::Register<LuaAnimatorComponent>("LuaFramework.LuaAnimatorComponent")
        .Extends<LuaComponent>()
        .Field("animator", &LuaAnimatorComponent::animator)
        .Method("AnimationFun", &LuaAnimatorComponent::AnimationFun);
    vanta::ComponentRegistry::Register<LuaUGUIComponent>("LuaFramework.LuaUGUIComponent").Extends<LuaComponent>();
    vanta::ComponentRegistry::Register<LuaUGUIDragerComponent>("LuaFramework.LuaUGUIDragerComponent").Extends<LuaComponent>();
    vanta::ComponentRegistry::Register<LuaUGUIPointerAndDragerComponent>("LuaFramework.LuaUGUIPointerAndDragerComponent")
        .Extends<LuaComponent>();
}

}  // namespace LuaFramework

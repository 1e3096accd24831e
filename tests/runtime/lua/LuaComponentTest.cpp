/*
 * Checks how script components forward engine events and direct calls to Lua, in two styles.
 * LuaBehaviour calls plain functions on a global table named after the script, while LuaComponent
 * and its relatives create an instance through the class's New and call methods on it. The fixture
 * registers one script per case and starts the host; each test attaches components, triggers calls
 * from C++ and then reads the tables the scripts filled. Setting luaPath has to come before
 * activation, which wakes the component.
 */
#include "engine/scene/SceneObject.h"
#include "engine/ui/EventData.h"
#include "runtime/lua/LuaBehaviour.h"
#include "tests/runtime/lua/LuaHostFixture.h"

namespace LuaFramework::test {
namespace {

class LuaComponentTest : public LuaHostFixture {
protected:
    LuaComponentTest() {
        // Panel is a global, not a local, because LuaBehaviour finds it by the last part of the
        // script path: 'Game/UI/Panel' gives 'Panel'. Its functions are declared with a dot and
        // take no self.
        AddScript("Game/UI/Panel.lua", R"(
            Panel = { calls = {} }
            function Panel.Awake(obj, refs) Panel.awakeObject = obj.name; Panel.firstValue = refs.values[1] end
            function Panel.OnEnable() table.insert(Panel.calls, 'OnEnable') end
            function Panel.Start() table.insert(Panel.calls, 'Start') end
            function Panel.OnCSCall(p) table.insert(Panel.calls, 'OnCSCall ' .. p) end
            return Panel)");
        // Counters and lists are kept on the class table rather than on self, so they gather the
        // calls of all instances and can be read through require. The made list keeps the
        // instances in creation order, which lets a test tell them apart.
        AddScript("Game/Thing.lua", R"(
            local Thing = { made = {}, events = {} }
            Thing.__index = Thing
            function Thing.New() local t = setmetatable({}, Thing); table.insert(Thing.made, t); return t end
            function Thing:Awake(obj, refs) self.object = obj.name; table.insert(Thing.events, 'Awake') end
            function Thing:Start() table.insert(Thing.events, 'Start') end
            function Thing:Update() Thing.updates = (Thing.updates or 0) + 1 end
            function Thing:Boom() error('boom inside Thing') end
            function Thing:OnPointerDown(e) table.insert(Thing.events, 'OnPointerDown ' .. e.pointerId) end
            function Thing:OnPointerExit(e) table.insert(Thing.events, 'OnPointerExit') end
            return Thing)");
        // Has an Awake but no New, so there is no way to build an instance from it; awakes would
        // reveal a call made on the class table instead.
        AddScript("Game/NoNew.lua", R"(
            NoNew = { awakes = 0 }
            function NoNew.Awake() NoNew.awakes = NoNew.awakes + 1 end
            return NoNew)");
        StartHost();
    }

    // Adds the component to an inactive object so its settings are in place before it wakes up.
    template <typename T>
    T& Attach(vanta::SceneObject& object, const std::string& luaPath) {
        // The previous state is put back at the end, so an object that was already inactive stays
        // so and its component is not woken here. On an active object the component has been
        // through Awake by the time this returns, but Start still waits for a Step.
        bool active = object.activeSelf();
        object.SetActive(false);
        auto& component = object.AddComponent<T>();
        component.luaPath = luaPath;
        object.SetActive(active);
        return component;
    }
};

TEST_F(LuaComponentTest, BehaviourCallsTheGlobalTableOfTheScriptName) {
    auto& object = vanta::SceneObject::Create("PanelObject");
    object.SetActive(false);
    auto& behaviour = object.AddComponent<LuaBehaviour>();
    behaviour.luaPath = "Game/UI/Panel";
    // Becomes refs.values[1] in Panel.Awake: index 0 here is index 1 in Lua.
    behaviour.assetsRef->values = {"first"};
    object.SetActive(true);
    // Start runs with the first frame, not on activation, so the expected call order needs this
    // step before the direct call.
    Step();
    behaviour.CSCallLuaFun("hello");
    behaviour.CallLuaFun("Missing");  // silent for the global-table style
    EXPECT_EQ(Eval("Panel.awakeObject").AsString(), "PanelObject");
    EXPECT_EQ(Eval("Panel.firstValue").AsString(), "first");
    EXPECT_EQ(Eval("table.concat(Panel.calls, ',')").AsString(), "OnEnable,Start,OnCSCall hello");
    EXPECT_FALSE(log.Contains(vanta::LogType::Warning, "Missing"));
}

TEST_F(LuaComponentTest, ComponentGetsItsOwnInstanceAndGetPicksTheFirst) {
    auto& object = vanta::SceneObject::Create("Holder");
    auto& first = Attach<LuaComponent>(object, "Game/Thing");
    Attach<LuaComponent>(object, "Game/Thing");
    Step();
    EXPECT_EQ(Eval("#require('Game/Thing').made").AsInteger(), 2);
    // Both components wake while being attached, before any frame runs, so the two Awakes come
    // first and the Starts follow together in the step. With a Step between the attachments the
    // order would be interleaved.
    EXPECT_EQ(Eval("table.concat(require('Game/Thing').events, ',')").AsString(), "Awake,Awake,Start,Start");
    // Get looks a component up by its Lua class and returns the instance table itself. Two match
    // here, and comparing with made[1] pins the result to the one attached first.
    EXPECT_TRUE(Eval("LuaFramework.LuaComponent.Get(VantaEngine.SceneObject.Find('Holder'), require('Game/Thing'))"
                     " == require('Game/Thing').made[1]")
                    .AsBool());
    // A fresh table is the class of no component, so the lookup gives nil rather than an error.
    EXPECT_TRUE(Eval("LuaFramework.LuaComponent.Get(VantaEngine.SceneObject.Find('Holder'), {}) == nil").AsBool());
    EXPECT_TRUE(first.luaTable());
}

TEST_F(LuaComponentTest, ClassWithoutNewLeavesTheComponentInert) {
    auto& object = vanta::SceneObject::Create("Inert");
    auto& component = Attach<LuaComponent>(object, "Game/NoNew");
    Step();
    // Called by hand on top of the Awake from attaching: neither may reach NoNew.Awake, so the
    // counter must still be 0. A class without New is also passed over without a warning, unlike a
    // missing method on a real instance.
    component.CallLuaFun("Awake");
    EXPECT_FALSE(component.luaTable());
    EXPECT_EQ(Eval("NoNew.awakes").AsInteger(), 0);
    EXPECT_FALSE(log.Contains(vanta::LogType::Warning, "NoNew"));
}

TEST_F(LuaComponentTest, MissingFunctionsOfTheInstanceWarn) {
    auto& object = vanta::SceneObject::Create("Warned");
    auto& component = Attach<LuaComponent>(object, "Game/Thing");
    // Thing defines neither OnCSCall nor Nope. The instance style reports each missing name
    // together with its script, where the global-table style stays silent.
    component.CSCallLuaFun("x");
    component.CallLuaFun("Nope");
    EXPECT_TRUE(log.Contains(vanta::LogType::Warning, "Game/Thing.lua中不能找到OnCSCall方法"));
    EXPECT_TRUE(log.Contains(vanta::LogType::Warning, "Game/Thing.lua中不能找到Nope方法"));
}

TEST_F(LuaComponentTest, PointerEventsReachLuaButPointerExitStaysSilent) {
    auto& object = vanta::SceneObject::Create("Button");
    Attach<LuaUGUIComponent>(object, "Game/Thing");
    vanta::PointerEventData data;
    data.pointerId = 7;
    // Execute takes the call to make as a function, so each lambda picks the handler method that
    // matches its interface.
    auto down = [](vanta::IPointerDownHandler& h, vanta::PointerEventData& d) { h.OnPointerDown(d); };
    auto exit = [](vanta::IPointerExitHandler& h, vanta::PointerEventData& d) { h.OnPointerExit(d); };
    EXPECT_TRUE(vanta::ExecuteEvents::Execute<vanta::IPointerDownHandler>(&object, data, down));
    // False means nothing on the object handled the event. Thing does define OnPointerExit, so it
    // is the component that does not forward it, and the list below must not contain it.
    EXPECT_FALSE(vanta::ExecuteEvents::Execute<vanta::IPointerExitHandler>(&object, data, exit));
    // There is no 'Start' in the list because no frame has been stepped.
    EXPECT_EQ(Eval("table.concat(require('Game/Thing').events, ',')").AsString(), "Awake,OnPointerDown 7");
}

TEST_F(LuaComponentTest, ErrorInsideAForwardIsLoggedWithTracebackAndTheComponentStaysBound) {
    auto& object = vanta::SceneObject::Create("Risky");
    auto& component = Attach<LuaComponent>(object, "Game/Thing");
    component.CallLuaFun("Boom");
    bool traced = false;
    for (auto& line : log.lines()) {
        // The traceback is accepted either in the stack trace or in the message text itself.
        if (line.text.find("boom inside Thing") != std::string::npos &&
            (line.stackTrace.find("traceback") != std::string::npos || line.text.find("traceback") != std::string::npos))
            traced = true;
    }
    EXPECT_TRUE(traced);
    // A later call on the same component must still get through, which shows that the error did
    // not drop its instance.
    component.CallLuaFun("Update");
    EXPECT_EQ(Eval("require('Game/Thing').updates").AsInteger(), 1);
}

// Nothing of the function is kept between events: a handler the script swaps is the one called next.
TEST_F(LuaComponentTest, AHandlerReassignedBetweenTwoEventsIsCalledAtOnce) {
    auto& object = vanta::SceneObject::Create("Swapped");
    object.SetActive(false);
    auto& behaviour = object.AddComponent<LuaBehaviour>();
    behaviour.luaPath = "Game/UI/Panel";
    auto& component = object.AddComponent<LuaComponent>();
    component.luaPath = "Game/Thing";
    object.SetActive(true);
    // Taken before any forwarding and compared at the end. The calls in between cover found,
    // replaced, dotted and missing functions, so a value left behind by one of those paths would
    // shift the top.
    const int top = lua_gettop(Lua().L());
    Run("Panel.Tick = function() Panel.last = 'first' end; Panel.Sub = { Go = function() Panel.last = 'sub' end }");
    Run("local Thing = require('Game/Thing'); function Thing:Tick() Thing.last = 'first' end");
    behaviour.CallLuaFun("Tick");
    component.CallLuaFun("Tick");
    EXPECT_EQ(Eval("Panel.last").AsString(), "first");
    EXPECT_EQ(Eval("require('Game/Thing').last").AsString(), "first");

    Run("Panel.Tick = function() Panel.last = 'second' end");
    // The self ~= Thing part turns to 'true' only if the method receives the instance; passing the
    // class table would record 'second false'.
    Run("local Thing = require('Game/Thing'); function Thing:Tick() Thing.last = 'second ' .. tostring(self ~= Thing) end");
    behaviour.CallLuaFun("Tick");
    component.CallLuaFun("Tick");
    EXPECT_EQ(Eval("Panel.last").AsString(), "second");
    EXPECT_EQ(Eval("require('Game/Thing').last").AsString(), "second true");

    behaviour.CallLuaFun("Sub.Go");  // a dotted name walks on, as the joined path always did
    EXPECT_EQ(Eval("Panel.last").AsString(), "sub");
    // Removing the handlers must take effect at once too: the component warns, the behaviour does
    // nothing, and Panel.last keeps 'sub' from the dotted call.
    Run("Panel.Tick = nil; require('Game/Thing').Tick = nil");
    behaviour.CallLuaFun("Tick");
    component.CallLuaFun("Tick");
    EXPECT_TRUE(log.Contains(vanta::LogType::Warning, "Game/Thing.lua中不能找到Tick方法"));
    EXPECT_EQ(Eval("Panel.last").AsString(), "sub");
    EXPECT_EQ(lua_gettop(Lua().L()), top) << "forwarding leaves the stack as it found it";
}

TEST_F(LuaComponentTest, FunctionsInheritedThroughMetatablesAreFoundInBothStyles) {
    // Lazy holds no functions of its own beyond New: its __index makes one for whatever name is
    // asked for, and that function records the name and the number of arguments after self. A raw
    // table lookup would find nothing, so the recorded calls prove that metatables are followed.
    AddScript("Game/Lazy.lua", R"(
        local Lazy = setmetatable({}, { __index = function(_, key)
            return function(self, ...) table.insert(LazyCalls, key .. ' ' .. select('#', ...)) end
        end })
        LazyCalls = {}
        function Lazy.New() return setmetatable({}, { __index = Lazy }) end
        return Lazy)");
    // The host is already running and this script was added after it started, so the bundles are
    // written again before a component asks for it.
    WriteBundles();
    auto& object = vanta::SceneObject::Create("Inheriting");
    object.SetActive(false);
    auto& behaviour = object.AddComponent<LuaBehaviour>();
    behaviour.luaPath = "Game/UI/Panel";
    auto& component = object.AddComponent<LuaRenderComponent>();
    component.luaPath = "Game/Lazy";
    object.SetActive(true);
    // Gives the global table a parent, so Inherited is reachable only through the metatable.
    Run("setmetatable(Panel, { __index = { Inherited = function() Panel.inherited = true end } })");
    behaviour.CallLuaFun("Inherited");
    component.OnWillRenderObject();
    EXPECT_TRUE(Eval("Panel.inherited").AsBool());
    // Awake gets two arguments, the object and its references; the other two get none. Start is
    // absent because no frame has run.
    EXPECT_EQ(Eval("table.concat(LazyCalls, ',')").AsString(), "Awake 2,OnEnable 0,OnWillRenderObject 0");
}

TEST_F(LuaComponentTest, AnErrorInABehaviourHandlerIsLoggedAndTheBehaviourStaysBound) {
    auto& object = vanta::SceneObject::Create("RiskyPanel");
    object.SetActive(false);
    auto& behaviour = object.AddComponent<LuaBehaviour>();
    behaviour.luaPath = "Game/UI/Panel";
    object.SetActive(true);
    Run("function Panel.Boom() error('boom inside Panel') end; function Panel.After() Panel.after = true end");
    // An error unwinds through the protected call with a message and perhaps a handler on the
    // stack; the top must come back to this value even then.
    const int top = lua_gettop(Lua().L());
    behaviour.CallLuaFun("Boom");
    EXPECT_EQ(lua_gettop(Lua().L()), top);
    bool traced = false;
    for (auto& line : log.lines()) {
        // Stricter than the matching instance test: the entry must be an exception, and the
        // traceback must be in its stack trace, not in the message.
        if (line.type == vanta::LogType::Exception && line.text.find("boom inside Panel") != std::string::npos &&
            line.stackTrace.find("stack traceback") != std::string::npos)
            traced = true;
    }
    EXPECT_TRUE(traced);
    behaviour.CallLuaFun("After");
    EXPECT_TRUE(Eval("Panel.after").AsBool());
}

// A behaviour keeps the state it last forwarded to; once that host is gone its events go to the
// next host, as they always went to whichever host is running.
TEST_F(LuaComponentTest, ABehaviourOutlivingItsHostForwardsToTheNextOne) {
    auto& object = vanta::SceneObject::Create("Survivor");
    object.SetActive(false);
    auto& behaviour = object.AddComponent<LuaBehaviour>();
    behaviour.luaPath = "Game/UI/Panel";
    object.SetActive(true);
    behaviour.CSCallLuaFun("before");
    EXPECT_EQ(Eval("table.concat(Panel.calls, ',')").AsString(), "OnEnable,OnCSCall before");

    // Takes the host away while the behaviour's object lives on, so the behaviour is left with a
    // state that no longer exists.
    vanta::DestroyImmediate(&LuaManager::Instance().gameObject());
    behaviour.CSCallLuaFun("between");  // no host: nothing to call, nothing breaks
    StartHost();
    // The new table is assigned straight into the global. The behaviour looks Panel up by name
    // when it forwards, so it finds this one without being woken again, and the 'again' prefix
    // shows which table answered.
    Run("Panel = { calls = {} }; function Panel.OnCSCall(p) table.insert(Panel.calls, 'again ' .. p) end");
    behaviour.CSCallLuaFun("after");
    EXPECT_EQ(Eval("table.concat(Panel.calls, ',')").AsString(), "again after");
    EXPECT_FALSE(log.Contains(vanta::LogType::Exception, ""));
}

TEST_F(LuaComponentTest, ForwardingEveryFrameLeaksNoRegistryReferences) {
    auto& object = vanta::SceneObject::Create("Busy");
    auto& component = Attach<LuaComponent>(object, "Game/Thing");
    auto frame = [&] {
        component.CallLuaFun("Update");
        Step();
    };
    // Ten warm-up frames let one-time references, such as those made on first use, settle before
    // the count is taken. After that, a single reference leaked per frame would raise the count by
    // 100.
    for (int i = 0; i < 10; ++i) frame();
    int before = Lua().RegistryRefCount();
    for (int i = 0; i < 100; ++i) frame();
    EXPECT_EQ(Lua().RegistryRefCount(), before);
    // 10 + 100 frames with one explicit call each. The total also shows that Step does not call
    // Update through LuaComponent by itself, which would have doubled it.
    EXPECT_EQ(Eval("require('Game/Thing').updates").AsInteger(), 110);
}

TEST_F(LuaComponentTest, DestroyReleasesTheInstanceAndClosedHostSilencesEvents) {
    auto& object = vanta::SceneObject::Create("Gone");
    auto& component = Attach<LuaComponent>(object, "Game/Thing");
    // The order matters: the host closes while the component still holds its instance, so both the
    // call and the destruction below run against a closed Lua side and have to stay quiet.
    LuaManager::Instance().Close();
    component.CallLuaFun("Update");
    vanta::DestroyImmediate(&object);
    EXPECT_FALSE(log.Contains(vanta::LogType::Exception, ""));
    EXPECT_FALSE(log.Contains(vanta::LogType::Warning, "Update"));
}

}  // namespace
}  // namespace LuaFramework::test

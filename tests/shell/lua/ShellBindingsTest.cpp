/*
 * Runs small Lua chunks against the shell bindings and checks, from the Lua side and from C++,
 * that they act on the same messenger, module manager, global settings and configuration. Run
 * executes a chunk that must succeed, Eval hands back the first value of an expression, and
 * ErrorOf captures the text of a raised error. The three share the fixture's one Lua state, so a
 * global set by one chunk is visible to later ones, while a local ends with its chunk. The
 * messenger's tables are static and outlast a test, so the fixture empties them on teardown.
 */
#include <gtest/gtest.h>

#include "runtime/lua/bindings/HostBindings.h"
#include "script/EngineBindings.h"
#include "script/LuaCall.h"
#include "shell/camera/DevicePerformanceUtil.h"
#include "config/AppConst.h"
#include "shell/global/GlobalManager.h"
#include "shell/global/ModuleManager.h"
#include "shell/lua/ShellBindings.h"
#include "shell/messenger/D3GM_Messenger.h"
#include "tests/services/ServicesFixture.h"

namespace {

// An Android phone (a fake native layer) with a Lua state set up the way the host sets up its own.
class ShellBindingsTest : public services_test::ServicesTest {
protected:
    ShellBindingsTest() {
        // No Lua state is passed here, so the shell tables can reach state_ only through a later
        // call that receives it; the binder therefore has to be added before RegisterHostBindings
        // runs.
        LuaFramework::AddHostBinder(&shell::RegisterShellBindings);
        vanta::script::OpenEngineBindings(state_);
        LuaFramework::RegisterHostBindings(state_);
    }
    // This body runs before the member state_ is destroyed, so listeners that hold Lua functions
    // are dropped while their Lua state still exists.
    ~ShellBindingsTest() override {
        // The app-wide bus outlives the test; its Lua listeners must not.
        D3GM_Messenger::eventTable().clear();
        D3GM_Messenger::permanentMessages().clear();
    }

    // ASSERT_TRUE returns from Run only, not from the calling test: after a failed chunk the test
    // is marked failed, but its remaining lines still execute.
    void Run(const std::string& code) {
        auto result = vanta::script::DoString(state_, code);
        ASSERT_TRUE(result.ok) << result.error;
    }
    // Puts "return " in front of the text, so it takes an expression and not a statement. A
    // failing chunk, or one without a result, gives a default LuaValue, and the caller's
    // comparison still runs.
    vanta::script::LuaValue Eval(const std::string& expression) {
        auto result = vanta::script::DoString(state_, "return " + expression);
        EXPECT_TRUE(result.ok) << result.error;
        return result.ok && !result.values.empty() ? std::move(result.values[0]) : vanta::script::LuaValue();
    }
    // The message of the error the chunk raises ("" when it raises none).
    std::string ErrorOf(const std::string& code) {
        auto result = vanta::script::DoString(state_, code);
        return result.ok ? std::string() : result.error;
    }

    vanta::script::LuaState state_;
};

TEST_F(ShellBindingsTest, LuaListenerReceivesDispatchedArgumentsUntilRemoved) {
    // onScore is a global because a later chunk has to name the same function to remove it.
    Run(R"(
        got = {}
        function onScore(points, who) got[#got + 1] = who .. '=' .. points end
        D3GM_Messenger.AddListener('score', onScore)
        D3GM_Messenger.DispatchEvent('score', 10, 'ann')
        D3GM_Messenger.DispatchEvent('score', 7, 'bob'))");
    EXPECT_EQ(Eval("table.concat(got, ',')").AsString(), "ann=10,bob=7");
    EXPECT_TRUE(Eval("D3GM_Messenger.HasEventListener('score')").AsBool());
    // Lua values have no static type, so the signature comes from the number of declared
    // parameters: two parameters give two objects.
    EXPECT_EQ(Eval("D3GM_Messenger.eventTable.score").AsString(), "Callback<object, object>");

    Run("D3GM_Messenger.RemoveListener('score', onScore)");
    EXPECT_FALSE(Eval("D3GM_Messenger.HasEventListener('score')").AsBool());
    // Nobody listens any more: no call, no error.
    Run("D3GM_Messenger.DispatchEvent('score', 1, 'cat')");
    // Still the two entries from before the removal; the dispatch to 'cat' added nothing.
    EXPECT_EQ(Eval("#got").AsInteger(), 2);
}

TEST_F(ShellBindingsTest, SignatureMisuseRaisesLuaErrorsAndChangesNothing) {
    // twoArgs counts its calls, which shows at the end whether one of the refused dispatches
    // reached it.
    Run(R"(
        calls = 0
        function twoArgs(a, b) calls = calls + 1 end
        D3GM_Messenger.AddListener('score', twoArgs))");
    struct Case {
        const char* code;
        const char* message;
    };
    // Messages are matched as fragments, so the second case can begin in the middle of the
    // sentence. The function(...) case states no count, and its signature then does not match the
    // two objects already registered.
    const Case cases[] = {
        {"D3GM_Messenger.AddListener('score', function(a) end)",
         "Attempting to add listener with inconsistent signature for event type score. Current listeners have type "
         "Callback<object, object> and listener being added has type Callback<object>"},
        // A stated count wins over the declared parameters.
        {"D3GM_Messenger.AddListener('score', twoArgs, 0)",
         "Current listeners have type Callback<object, object> and listener being added has type Callback"},
        {"D3GM_Messenger.RemoveListener('score', function(...) end)",
         "Attempting to remove listener with inconsistent signature for event type score."},
        {"D3GM_Messenger.DispatchEvent('score', 1)",
         "Broadcasting message \"score\" but listeners have a different signature than the broadcaster."},
        {"D3GM_Messenger.DispatchEvent('score', 1, 2, 3, 4)", "at most three arguments"},
        {"D3GM_Messenger.AddListener('other', function() end, 4)", "zero to three arguments, not 4"},
        {"D3GM_Messenger.AddListener('other', 'not a function')", "function expected, got string"},
    };
    for (const auto& c : cases) {
        // The streamed text is evaluated only when the expectation fails, so a passing case runs
        // its chunk once and a failing one runs it again for the report.
        EXPECT_NE(ErrorOf(c.code).find(c.message), std::string::npos) << c.code << "\n -> " << ErrorOf(c.code);
    }
    // The first listener is still the only one, and it still answers.
    EXPECT_EQ(Eval("D3GM_Messenger.eventTable.score").AsString(), "Callback<object, object>");
    // Two of the cases tried to add to 'other'; a refused add must not leave an empty entry
    // behind.
    EXPECT_FALSE(Eval("D3GM_Messenger.HasEventListener('other')").AsBool());
    Run("D3GM_Messenger.DispatchEvent('score', 1, 2)");
    // One call, from the dispatch just above; the earlier ones with one and with four arguments
    // never got as far as the listener.
    EXPECT_EQ(Eval("calls").AsInteger(), 1);
}

TEST_F(ShellBindingsTest, ListenerErrorStopsTheDispatchAndReachesTheDispatcher) {
    // Listeners run in the order they were added, so the failing one goes first and the second can
    // set later only if the dispatch carries on after the error.
    Run(R"(
        later = false
        D3GM_Messenger.AddListener('go', function() error('listener broke') end)
        D3GM_Messenger.AddListener('go', function() later = true end))");
    EXPECT_NE(ErrorOf("D3GM_Messenger.DispatchEvent('go')").find("listener broke"), std::string::npos);
    EXPECT_FALSE(Eval("later").AsBool());
}

TEST_F(ShellBindingsTest, VarargListenerWithStatedCountAndHostDispatchWithoutArguments) {
    // The function any declares only varargs, so the count 3 has to be stated on removal as well
    // as on adding for the signatures to agree. It is also a local, which is why the removal sits
    // in the same chunk.
    Run(R"(
        seen = {}
        local function any(...) seen[#seen + 1] = select('#', ...) end
        D3GM_Messenger.AddListener('three', any, 3)
        D3GM_Messenger.DispatchEvent('three', 'a', nil, true)
        D3GM_Messenger.RemoveListener('three', any, 3)
        D3GM_Messenger.AddListener('ping', function() seen[#seen + 1] = 'ping' end))");
    EXPECT_FALSE(Eval("D3GM_Messenger.HasEventListener('three')").AsBool());
    // Argument-free events are shared with host code.
    D3GM_Messenger::DispatchEvent("ping");
    // select('#', ...) counts the nil in the middle, so 'a', nil, true gives 3.
    EXPECT_EQ(Eval("seen[1]").AsInteger(), 3);
    EXPECT_EQ(Eval("seen[2]").AsString(), "ping");
}

TEST_F(ShellBindingsTest, PermanentMessagesAndCleanupFromLua) {
    // A failing Lua assert raises an error, which Run turns into a test failure. The chunk ends by
    // assigning empty tables, which has to empty the C++ tables behind them and not just replace a
    // Lua field.
    Run(R"(
        D3GM_Messenger.AddListener('keep', function() end)
        D3GM_Messenger.AddListener('drop', function(x) end)
        D3GM_Messenger.MarkAsPermanent('keep')
        assert(D3GM_Messenger.permanentMessages[1] == 'keep')
        D3GM_Messenger.Cleanup()
        assert(D3GM_Messenger.HasEventListener('keep'))
        assert(not D3GM_Messenger.HasEventListener('drop'))
        D3GM_Messenger.permanentMessages = {}
        D3GM_Messenger.eventTable = {}
        assert(not D3GM_Messenger.HasEventListener('keep')))");
    EXPECT_TRUE(D3GM_Messenger::permanentMessages().empty());
    // Announcing a zero-argument listener and then adding one agrees; announcing one with a single
    // argument on the same event type is what raises the error.
    EXPECT_NE(ErrorOf("D3GM_Messenger.OnListenerAdding('x', 0) D3GM_Messenger.AddListener('x', function() end) "
                      "D3GM_Messenger.OnListenerAdding('x', 1)")
                  .find("listener being added has type Callback<object>"),
              std::string::npos);
    EXPECT_EQ(Eval("D3GM_Messenger.CreateBroadcastSignatureException('e')").AsString(),
              "Broadcasting message \"e\" but listeners have a different signature than the broadcaster.");
}

TEST_F(ShellBindingsTest, ObjectBusFromLuaGoesWithItsObject) {
    auto& object = vanta::SceneObject::Create("Panel");
    auto& bus = object.AddComponent<D3GM_MessengerBehaviour>();
    // Push leaves the component on the Lua stack and lua_setglobal pops it again, so the stack
    // stays balanced and later chunks can reach the bus by name.
    vanta::script::Stack<D3GM_MessengerBehaviour*>::Push(state_.L(), &bus);
    lua_setglobal(state_.L(), "bus");
    // The last line adds onOpen again and leaves it there. It is a local, so no later chunk can
    // name it, and only RemoveAllListeners can clear it.
    Run(R"(
        got = nil
        local function onOpen(name) got = name end
        bus:AddListener('open', onOpen)
        bus:DispatchEvent('open', 'shop')
        assert(bus:HasEventListener('open'))
        assert(not D3GM_Messenger.HasEventListener('open'))
        bus:RemoveListener('open', onOpen)
        assert(not bus:HasEventListener('open'))
        bus:AddListener('open', onOpen))");
    EXPECT_EQ(Eval("got").AsString(), "shop");
    // The object bus's dispatch error is the event type itself.
    std::string error = ErrorOf("bus:DispatchEvent('open')");
    // onOpen takes one argument and this dispatch carries none, so the signatures differ.
    EXPECT_NE(error.find("DispatchEvent: open"), std::string::npos) << error;
    Run("bus:RemoveAllListeners() assert(not bus:HasEventListener('open'))");
}

TEST_F(ShellBindingsTest, ModuleManagerEntersModulesFromLua) {
    Run(R"(
        local modules = ModuleManager.Instance
        entered = { modules:EnterModule('Puzzle', false), modules:EnterModule('Puzzle', false),
                    modules:EnterModule('Shop') }
        assert(modules.currentModuleName == 'Shop'))");
    // Three calls but two events: entering 'Puzzle' while it is already the current module sends
    // nothing.
    EXPECT_EQ(Calls("sendScreenEvent"),
              (std::vector<std::string>{"sendScreenEvent(\"Puzzle\")", "sendScreenEvent(\"Shop\")"}));
    // table.concat accepts only strings and numbers, so the booleans go through tostring first.
    EXPECT_EQ(Eval("table.concat({tostring(entered[1]), tostring(entered[2]), tostring(entered[3])}, ',')").AsString(),
              "false,false,false");
    EXPECT_EQ(ModuleManager::Instance().currentModuleName, "Shop");
}

TEST_F(ShellBindingsTest, GlobalManagerSettingsAndResumeEventFromLua) {
    // onResume is a global so that the later chunk can pass the same function to Remove.
    Run(R"(
        local global = GlobalManager.Instance
        global.resumeShowAd = false
        global.frameRate = 30
        resumed = 0
        onResume = function() resumed = resumed + 1 end
        global.onAppResume:Add(onResume))");
    auto& global = GlobalManager::Instance();
    EXPECT_FALSE(global.resumeShowAd);
    EXPECT_EQ(global.frameRate, 30);
    global.OnApplicationWillEnterForeground();
    Run("GlobalManager.Instance.onAppResume:Remove(onResume)");
    global.OnApplicationWillEnterForeground();
    // Two returns to the foreground, but the handler was removed between them, so only the first
    // one counts.
    EXPECT_EQ(Eval("resumed").AsInteger(), 1);
    EXPECT_TRUE(Calls("showAd").empty());
}

TEST_F(ShellBindingsTest, ConfigFromLuaAndDeviceTier) {
    Run(R"(LuaFramework.AppConst.SetConfig('{"wrapVersion": 12, "resVersion": 3}'))");
    // One field is read from C++ and the other from Lua, which shows that both look at the same
    // configuration.
    EXPECT_EQ(LuaFramework::AppConst::wrapVersion(), 12);
    EXPECT_EQ(Eval("LuaFramework.AppConst.resVersion").AsInteger(), 3);
    // Bad text is an error and the configuration stays.
    EXPECT_NE(ErrorOf("LuaFramework.AppConst.SetConfig('{not json')"), "");
    EXPECT_EQ(LuaFramework::AppConst::wrapVersion(), 12);
    // The configuration is static, so without this a later test would start with wrapVersion 12.
    LuaFramework::AppConst::Reset();

    auto tier = Eval("DevicePerformanceUtil.GetDevicePerformanceLevel()");
    // Stops here on a non-number, so that the comparison below does not convert some other kind of
    // value.
    ASSERT_TRUE(tier.IsNumber());
    EXPECT_EQ(tier.AsInteger(), DevicePerformanceUtil::GetDevicePerformanceLevel());
}

}  // namespace

/*
 * Tests how Lua functions serve as C++ callbacks and event handlers, and how LuaLooper calls the
 * global beat functions. The fixture shares one Transfer object with Lua as the global transfer:
 * chunks attach handlers to it, C++ fires them, and the results come back through Lua globals.
 * Handlers hold references into the Lua state, so the tests also cover failing handlers, calls
 * after the state is closed and the number of registry references over many frames.
 */
#include <gtest/gtest.h>

#include "script/LuaCall.h"
#include "script/LuaClass.h"
#include "script/LuaLooper.h"
#include "tests/script/LuaTestSupport.h"
#include "tests/support/EngineHarness.h"

namespace vanta::script {
namespace {

using test::RunLua;

struct Transfer {
    Callback<std::string> OnComplete;
    Callback<float, bool> OnProgress;
    Event<int> onChunk;
};

class LuaDelegateTest : public ::testing::Test {
protected:
    LuaDelegateTest() : state(std::make_unique<LuaState>()) {
        ClassBuilder<Transfer>(*state, "VantaTest.Transfer")
            .Field("OnComplete", &Transfer::OnComplete)
            .Field("OnProgress", &Transfer::OnProgress)
            .Event("onChunk", &Transfer::onChunk);
        Stack<std::shared_ptr<Transfer>>::Push(state->L(), transfer);
        lua_setglobal(state->L(), "transfer");
    }

    // Gives 0 for a global that is missing or not a number, and leaves the stack as it was.
    double Global(const char* name) {
        lua_getglobal(state->L(), name);
        double value = lua_tonumber(state->L(), -1);
        lua_pop(state->L(), 1);
        return value;
    }

    vanta::test::LogRecorder log;
    std::shared_ptr<Transfer> transfer = std::make_shared<Transfer>();
    // Held by pointer so that a test can close it early with reset(). As the last member it is
    // also destroyed first, while transfer may still hold callbacks made from it.
    std::unique_ptr<LuaState> state;
};

// Both arguments must arrive: done is true, so Progress is 0.25 * 2 = 0.5; with false it would be
// -1.
TEST_F(LuaDelegateTest, LuaFunctionBecomesCallbackAndNilClearsIt) {
    RunLua(*state, R"(
        transfer.OnComplete = function(name) Completed = name end
        transfer.OnProgress = function(p, done) Progress = done and p * 2 or -1 end
        assert(transfer.OnComplete ~= nil)
    )");
    ASSERT_TRUE(transfer->OnComplete);
    transfer->OnComplete("mainapp");
    transfer->OnProgress(0.25f, true);
    lua_getglobal(state->L(), "Completed");
    // The string belongs to Lua, so it is compared before the pop takes its value off the stack.
    EXPECT_STREQ(lua_tostring(state->L(), -1), "mainapp");
    lua_pop(state->L(), 1);
    EXPECT_DOUBLE_EQ(Global("Progress"), 0.5);

    RunLua(*state, "transfer.OnComplete = nil assert(transfer.OnComplete == nil)");
    EXPECT_FALSE(transfer->OnComplete);
}

// The error must end in the log and not reach the C++ caller, so OnComplete("x") returns normally.
TEST_F(LuaDelegateTest, CallbackErrorIsLoggedAndCallbackAfterCloseDoesNothing) {
    RunLua(*state, "transfer.OnComplete = function(name) error('handler failed: ' .. name) end");
    transfer->OnComplete("x");
    EXPECT_TRUE(log.Contains(LogType::Exception, "handler failed: x"));
    state.reset();
    transfer->OnComplete("after close");  // the Lua state is gone: nothing happens, nothing crashes
    transfer->onChunk.Raise(1);
    // Clearing a callback whose state is already closed has to work too, since it still held a Lua
    // function.
    transfer->OnComplete = nullptr;
}

// The same function may be added twice, and Remove takes out one entry per call: a, b, a becomes
// one a and one b. Raise(2) then adds 2 + 200 = 202. Without b, Raise(1) adds 1 and gives 203. The
// global Remove exists because b is local to its chunk.
TEST_F(LuaDelegateTest, EventAddAndRemoveWithTheSameFunction) {
    RunLua(*state, R"(
        Sum = 0
        local function a(n) Sum = Sum + n end
        local function b(n) Sum = Sum + 100 * n end
        local function makeA() return function(n) Sum = Sum + n end end
        transfer.onChunk:Add(a)
        transfer.onChunk:Add(b)
        transfer.onChunk:Add(a)
        assert(transfer.onChunk:Count() == 3)
        assert(transfer.onChunk:Remove(a))
        assert(not transfer.onChunk:Remove(makeA()), "another closure is another handler")
        assert(transfer.onChunk:Count() == 2)
        Remove = function() transfer.onChunk:Remove(b) end
    )");
    transfer->onChunk.Raise(2);
    EXPECT_DOUBLE_EQ(Global("Sum"), 202);
    RunLua(*state, "Remove()");
    transfer->onChunk.Raise(1);
    EXPECT_DOUBLE_EQ(Global("Sum"), 203);
}

// OnProgress is cleared on even frames only, so the reference count repeats every two frames. The
// baseline is taken after frame 2 and compared after frame 102, both even; an odd number of frames
// in between would compare different states.
TEST_F(LuaDelegateTest, SettingAndClearingCallbacksForAHundredFramesLeaksNoReferences) {
    RunLua(*state, R"(
        Frame = 0
        function Tick()
            Frame = Frame + 1
            local handler = function(n) end
            transfer.OnComplete = function() end
            transfer.OnProgress = function() end
            transfer.onChunk:Add(handler)
            transfer.onChunk:Add(function() end)
            transfer.onChunk:Remove(handler)
            transfer.OnComplete = nil
            if Frame % 2 == 0 then transfer.OnProgress = nil end
        end
        function LateUpdateBeat() Tick() end
    )");
    LuaLooper looper(*state);
    // Clear drops the handler that Tick leaves attached. ReleasePending runs on both sides of the
    // collection, so references queued before it or by it are gone before the count is read.
    auto frame = [&] {
        looper.Update();
        looper.LateUpdate();
        transfer->onChunk.Clear();
        state->ReleasePending();
        state->CollectGarbage();
        state->ReleasePending();
    };
    frame();
    frame();
    int baseline = state->RegistryRefCount();
    for (int i = 0; i < 100; ++i) frame();
    EXPECT_EQ(state->RegistryRefCount(), baseline);
    EXPECT_DOUBLE_EQ(Global("Frame"), 102);
}

// Calls are recorded in the order in which C++ runs the phases. A beat may be a plain function or
// a table with Invoke, which gets the table as self. Only the "fixed:" prefix is compared, not the
// step value behind it.
TEST_F(LuaDelegateTest, LooperFiresFunctionAndInvokeStyleBeats) {
    RunLua(*state, R"(
        Calls = {}
        UpdateBeat = { Invoke = function(self, dt, unscaled) Calls[#Calls + 1] = "update" end }
        function LateUpdateBeat() Calls[#Calls + 1] = "late" end
        FixedUpdateBeat = { Invoke = function(self, fixed) Calls[#Calls + 1] = "fixed:" .. fixed end }
    )");
    LuaLooper looper(*state);
    looper.FixedUpdate();
    looper.Update();
    looper.LateUpdate();
    RunLua(*state, R"(
        assert(Calls[1]:sub(1, 6) == "fixed:", Calls[1])
        assert(Calls[2] == "update" and Calls[3] == "late" and #Calls == 3)
        UpdateBeat = { Invoke = function() error("beat failed") end }
        LateUpdateBeat = nil
    )");
    // False means that the beat raised an error, which goes to the log; a beat set to nil is no
    // error and gives true.
    EXPECT_FALSE(FireBeat(*state, BeatPhase::Update));
    EXPECT_TRUE(log.Contains(LogType::Exception, "beat failed"));
    EXPECT_TRUE(FireBeat(*state, BeatPhase::LateUpdate)) << "a missing beat is skipped";
    EXPECT_EQ(lua_gettop(state->L()), 0);
}

}  // namespace
}  // namespace vanta::script

/*
 * Plain Lua states are opened here without an engine harness, to test the calling layer alone:
 * loading chunks, finding functions by path, calling them and reporting failures. A call's result
 * tells a function that failed from one that was not found, and only the failure is expected in
 * the log. References to Lua values may outlive their state, and dropped ones wait in a queue
 * until they are released explicitly. Where the stack height is checked, it must be the same after
 * a call as before it.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "script/LuaCall.h"
#include "tests/script/LuaTestSupport.h"
#include "tests/support/EngineHarness.h"

namespace vanta::script {
namespace {

using test::RunLua;

TEST(LuaStateTest, OpensStandardLibrariesJitAndBothJsonModules) {
    LuaState state;
    state.OpenCJson();
    // The two modules differ in how they treat bad input: cjson raises an error, while cjson.safe
    // returns nil and a message, which is why the broken text can be decoded here without a pcall.
    RunLua(state, R"(
        assert(type(jit) == "table" and jit.version)
        local cjson = require("cjson")
        assert(cjson.encode({a = 1}) == '{"a":1}')
        local safe = require("cjson.safe")
        local value, err = safe.decode("{broken")
        assert(value == nil and err)
        assert(string.format and table.concat and math.floor and os.time and io.open and debug.traceback)
    )");
}

TEST(LuaStateTest, FailingCallLogsMessageWithTracebackAndKeepsStackBalanced) {
    vanta::test::LogRecorder log;
    LuaState state;
    RunLua(state, R"(
        Game = { Module = {} }
        local function inner() error("broken on purpose") end
        function Game.Module.Start(n) inner() end
    )");
    int top = lua_gettop(state.L());
    auto result = Call(state, "Game.Module.Start", 3);
    EXPECT_FALSE(result.ok);
    // The function was found and then raised, so the call failed without being missing.
    EXPECT_FALSE(result.missing);
    EXPECT_NE(result.error.find("broken on purpose"), std::string::npos);
    EXPECT_NE(result.traceback.find("stack traceback"), std::string::npos);
    // The trace has to be taken while the failing frames are still on the stack; after unwinding,
    // the name of the inner function would be gone.
    EXPECT_NE(result.traceback.find("inner"), std::string::npos);
    EXPECT_EQ(lua_gettop(state.L()), top);
    ASSERT_FALSE(log.lines().empty());
    const LogLine& line = log.lines().back();
    EXPECT_EQ(line.type, LogType::Exception);
    EXPECT_NE(line.text.find("broken on purpose"), std::string::npos);
    EXPECT_NE(line.stackTrace.find("stack traceback"), std::string::npos);
}

TEST(LuaStateTest, NonStringErrorObjectsAreDescribed) {
    vanta::test::LogRecorder log;
    LuaState state;
    // The error value is an empty table with no message text, so the result has to name its type
    // instead.
    RunLua(state, "function Fails() error({}) end");
    auto result = Call(state, "Fails");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("table value"), std::string::npos);
}

TEST(LuaStateTest, DottedPathLookup) {
    vanta::test::LogRecorder log;
    LuaState state;
    RunLua(state, R"(
        function Main() return "main" end
        Game = { Module = { Start = function(a, b) return a + b end }, Count = 3 }
        Panel = { title = "panel" }
        function Panel:Show(suffix) return self.title .. suffix end
    )");
    struct Case {
        const char* path;
        bool found;
    };
    // Panel:Show and Panel.Show find the same function. Game.Count exists but is a number, so it
    // is not found as a function, and looking for x inside it must fail quietly instead of raising
    // an indexing error. An empty path finds nothing.
    const Case cases[] = {
        {"Main", true},          {"Game.Module.Start", true}, {"Panel:Show", true}, {"Panel.Show", true},
        {"Missing", false},      {"Game.Missing.Start", false}, {"Game.Count", false}, {"Game.Count.x", false},
        {"", false},             {"Panel:Missing", false},
    };
    for (const auto& c : cases) {
        LuaRef function = GetFunction(state, c.path);
        EXPECT_EQ(static_cast<bool>(function), c.found) << c.path;
    }
    EXPECT_EQ(Call(state, "Main")[0].AsString(), "main");
    EXPECT_EQ(Call(state, "Game.Module.Start", 2, 5)[0].AsNumber(), 7);
    // The colon passes Panel as self, so the title "panel" is joined with the "!" argument.
    EXPECT_EQ(Call(state, "Panel:Show", std::string("!"))[0].AsString(), "panel!");
    auto missing = Call(state, "Game.Missing.Start");
    EXPECT_TRUE(missing.missing);
    EXPECT_TRUE(log.lines().empty()) << "a missing function is not an error";
    EXPECT_EQ(lua_gettop(state.L()), 0);
}

TEST(LuaStateTest, ReferencesDieWithTheStateAndCallsThroughThemDoNothing) {
    // Held by pointer so that the state can be closed first and destroyed later while the
    // reference lives on.
    auto state = std::make_unique<LuaState>();
    RunLua(*state, "Hits = 0 function Hit() Hits = Hits + 1 end");
    LuaRef hit = GetFunction(*state, "Hit");
    ASSERT_TRUE(hit);
    EXPECT_TRUE(Call(hit).ok);
    state->Close();
    EXPECT_FALSE(hit.IsAlive());
    EXPECT_FALSE(hit.Push());
    auto result = Call(hit);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(CallQuiet(hit));
    state.reset();
    // The state object itself is gone by now, so neither the move nor the destructors may reach
    // into it.
    LuaRef moved = std::move(hit);  // destroying and moving dead references is harmless
    EXPECT_FALSE(moved.IsAlive());
}

TEST(LuaStateTest, DroppedReferencesAreReleasedAfterTheFrame) {
    LuaState state;
    RunLua(state, "function F() end");
    int before = state.RegistryRefCount();
    {
        LuaRef a = GetFunction(state, "F");
        LuaRef b = a.Clone();
        // A clone takes a registry entry of its own, so the two references count twice.
        EXPECT_EQ(state.RegistryRefCount(), before + 2);
    }
    // Leaving the scope queued both entries; the registry itself is unchanged until the release.
    EXPECT_EQ(state.PendingReleaseCount(), 2u);
    EXPECT_EQ(state.RegistryRefCount(), before + 2) << "released only after the frame";
    // No harness steps frames in this test, so the release at the end of a frame is done by hand.
    state.ReleasePending();
    EXPECT_EQ(state.RegistryRefCount(), before);
}

TEST(LuaStateTest, ScriptReaderServesRequireAndDoFile) {
    vanta::test::LogRecorder log;
    LuaState state;
    // Answers with source text for a known name and with nullopt for an unknown one. Names are
    // matched exactly as the script wrote them, with or without the .lua ending.
    state.SetScriptReader([](const std::string& name) -> std::optional<std::string> {
        if (name == "Comm/Util") return "return { answer = 42 }";
        if (name == "Comm/Main.lua") return "Started = true";
        if (name == "Comm/Bad") return "error('bad script')";
        return std::nullopt;
    });
    RunLua(state, "assert(require('Comm/Util').answer == 42)");
    EXPECT_TRUE(DoFile(state, "Comm/Main.lua").ok);
    // DoFile runs in the same globals, so what the file set is visible to later chunks.
    RunLua(state, "assert(Started)");
    auto missing = DoFile(state, "Comm/None");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("Comm/None"), std::string::npos);
    auto required = DoString(state, "require('Comm/None')");
    EXPECT_FALSE(required.ok);
    EXPECT_NE(required.error.find("no script 'Comm/None'"), std::string::npos);
    auto bad = DoFile(state, "Comm/Bad");
    // The script's name serves as the chunk name, so the error points to its file and line.
    EXPECT_NE(bad.error.find("Comm/Bad:1: bad script"), std::string::npos);
}

}  // namespace
}  // namespace vanta::script

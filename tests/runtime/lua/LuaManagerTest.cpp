/*
 * Checks the Lua host from start to teardown: the main script, the looper, bundles opened on
 * demand, the scene hook, restarting, the single instance, the profiler and calls by dotted path.
 * Each test prepares scripts, left-out folders and scene sources first, calls StartHost, and
 * drives frames with Step where the behaviour depends on them. Results are read from the log, from
 * the host, or from globals that scripts leave in the Lua state.
 */
#include <nlohmann/json.hpp>

#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "tests/runtime/lua/LuaHostFixture.h"

namespace LuaFramework::test {
namespace {

using LuaManagerTest = LuaHostFixture;

TEST_F(LuaManagerTest, StartRunsMainOnceAndBeatsBeginOnTheNextFrame) {
    auto& host = StartHost();
    EXPECT_EQ(log.Count("Comm/Main: Main"), 1);
    EXPECT_EQ(host.gameObject().name(), "[LuaManager]");
    EXPECT_TRUE(LuaManager::IsInited());
    EXPECT_TRUE(host.hasLooper());
    // Main has already run inside StartHost, but no frame has passed, so the counter is still 0;
    // three steps then give exactly 3.
    EXPECT_EQ(Eval("frames").AsInteger(), 0);
    Step(3);
    EXPECT_EQ(Eval("frames").AsInteger(), 3);
    EXPECT_TRUE(Eval("require('cjson').encode({1}) == '[1]'").AsBool());
}

TEST_F(LuaManagerTest, MissingCommBundleFailsTheStartWithoutALooper) {
    LeaveOutFolder("Comm");
    auto& host = StartHost();
    EXPECT_TRUE(log.Contains(vanta::LogType::Exception, "Comm/Main.lua"));
    EXPECT_FALSE(host.hasLooper());
    // IsInited follows the existence of the host, not the success of its main script, so it holds
    // even here.
    EXPECT_TRUE(LuaManager::IsInited());
    EXPECT_EQ(log.Count("Comm/Main: Main"), 0);
}

TEST_F(LuaManagerTest, AnErrorInMainLeavesOutTheLooperAndTheSceneHook) {
    // Answers any scene name with one root object named after it: "Level" becomes "LevelRoot".
    engine().scenes().AddSceneSource([](const std::string& name) -> std::optional<nlohmann::json> {
        return nlohmann::json::parse(R"({"objects": [{"name": ")" + name + R"(Root"}]})");
    });
    // The table and the callback are set before Main raises, so a hook installed by mistake would
    // append to levels and the count of 0 below would fail.
    AddScript("Comm/Main.lua", R"(
        levels = {}
        function OnLevelWasLoaded(name) levels[#levels + 1] = name end
        function Main() error('Main broke') end)");
    auto& host = StartHost();
    EXPECT_TRUE(log.Contains(vanta::LogType::Exception, "Main broke"));
    EXPECT_FALSE(host.hasLooper());
    EXPECT_TRUE(LuaManager::IsInited());
    engine().scenes().LoadScene("Level", vanta::LoadSceneMode::Single);
    Step();
    EXPECT_EQ(Eval("#levels").AsInteger(), 0);
}

TEST_F(LuaManagerTest, ScriptsOfOtherFoldersOpenTheirBundleOnFirstRead) {
    AddScript("UI/Panel/Login.lua", "loginRead = (loginRead or 0) + 1");
    AddScript("Loose.lua", "looseRead = true");
    auto& host = StartHost();
    EXPECT_FALSE(host.loader()->HasBundle("lua_ui_panel"));
    struct Case {
        std::string script;
        std::string bundle;
    };
    // The name works with and without its extension, and DoFile runs the script each time, which
    // is why loginRead ends at 2. A script outside any folder lands in the bundle named plain
    // "lua".
    for (const Case& c : {Case{"UI/Panel/Login", "lua_ui_panel"}, Case{"UI/Panel/Login.lua", "lua_ui_panel"},
                          Case{"Loose", "lua"}}) {
        EXPECT_TRUE(host.DoFile(c.script).ok) << c.script;
        EXPECT_TRUE(host.loader()->HasBundle(c.bundle)) << c.script;
    }
    EXPECT_EQ(Eval("loginRead").AsInteger(), 2);
    EXPECT_TRUE(Eval("looseRead").AsBool());
    auto missing = host.DoFile("Nowhere/Thing");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("Nowhere/Thing"), std::string::npos);
}

TEST_F(LuaManagerTest, OnLevelWasLoadedOnlyForSingleLoads) {
    engine().scenes().AddSceneSource([](const std::string& name) -> std::optional<nlohmann::json> {
        return nlohmann::json::parse(R"({"objects": [{"name": ")" + name + R"(Root"}]})");
    });
    StartHost();
    // The additive load goes first, so a wrong callback would show as a count of 1 before the
    // single load adds its own.
    engine().scenes().LoadScene("Extra", vanta::LoadSceneMode::Additive);
    Step();
    EXPECT_EQ(Eval("#levels").AsInteger(), 0);
    engine().scenes().LoadScene("Level", vanta::LoadSceneMode::Single);
    Step();
    EXPECT_EQ(Eval("#levels").AsInteger(), 1);
    EXPECT_EQ(Eval("levels[1]").AsString(), "Level");
}

TEST_F(LuaManagerTest, CloseTwiceThenDestroyAndRestartRunsMainAgain) {
    auto& host = StartHost();
    host.Close();
    host.Close();
    // While the state is closed, Run and Eval must not be used: both dereference this null
    // pointer.
    EXPECT_EQ(host.Lua(), nullptr);
    EXPECT_FALSE(host.hasLooper());
    EXPECT_TRUE(LuaManager::IsInited());
    Step();
    vanta::DestroyImmediate(&host.gameObject());
    EXPECT_FALSE(LuaManager::IsInited());
    // The log spans both hosts, hence two Main lines, while the new state counts its frames from 0
    // again.
    auto& again = LuaManager::Instance();
    EXPECT_NE(again.Lua(), nullptr);
    EXPECT_EQ(log.Count("Comm/Main: Main"), 2);
    Step(2);
    EXPECT_EQ(Eval("frames").AsInteger(), 2);
}

TEST_F(LuaManagerTest, SecondHostDestroysItsOwnObject) {
    auto& host = StartHost();
    auto& other = vanta::SceneObject::Create("Later");
    // The newcomer gives way by the next frame, taking its object with it; the first host stays
    // and Main is not run again.
    other.AddComponent<LuaManager>();
    Step();
    EXPECT_EQ(vanta::SceneObject::Find("Later"), nullptr);
    EXPECT_EQ(&LuaManager::Instance(), &host);
    EXPECT_EQ(log.Count("Comm/Main: Main"), 1);
}

TEST_F(LuaManagerTest, ProfilerAttachesOnceAndDetaches) {
    auto& host = StartHost();
    host.AttachProfiler();
    host.AttachProfiler();
    // A second attach that took effect would show 2 here.
    EXPECT_EQ(Eval("require('VantaEngine.Profiler').started").AsInteger(), 1);
    host.DetachProfiler();
    host.DetachProfiler();
    EXPECT_FALSE(host.profiler());
    EXPECT_EQ(Eval("require('VantaEngine.Profiler').started").AsInteger(), 0);
}

TEST_F(LuaManagerTest, CallFunctionFollowsDottedPathsAndIgnoresMissingOnes) {
    auto& host = StartHost();
    Run("Game = { Math = { add = function(a, b) return a + b, 'sum' end } }");
    std::vector<vanta::script::LuaValue> args;
    args.emplace_back(2.0);
    args.emplace_back(3.0);
    auto values = host.CallFunction("Game.Math.add", args);
    // Both return values come back in order: 2 + 3 = 5, then 'sum'.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].AsInteger(), 5);
    EXPECT_EQ(values[1].AsString(), "sum");
    // The path breaks off at its middle part, which gives an empty result and no error.
    EXPECT_TRUE(host.CallFunction("Game.Missing.add").empty());
    EXPECT_EQ(Eval("LuaFramework.Util.CallMethod('Game.Math', 'add', 4, 5)").AsInteger(), 9);
}

}  // namespace
}  // namespace LuaFramework::test

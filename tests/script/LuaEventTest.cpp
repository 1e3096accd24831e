// Event forwarding at the binding layer: CallMember (a global table's function) and CallMethod
// (an instance's function), the function read by name at every call.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Log.h"
#include "script/LuaCall.h"
#include "tests/script/LuaTestSupport.h"
#include "tests/support/EngineHarness.h"

namespace vanta::script {
namespace {

using test::RunLua;

class LuaEventTest : public ::testing::Test {
protected:
    LuaEventTest() {
        // The global tables offer Go by different routes: directly, through an __index table or
        // function, through __call, or one level down. mark records a label with the argument
        // count, so 'Plain.Go(1)' means that exactly one argument arrived.
        RunLua(state, R"(
            calls = {}
            local function mark(name) return function(...) table.insert(calls, name .. '(' .. select('#', ...) .. ')') end end
            Plain = { Go = mark('Plain.Go') }
            Inherited = setmetatable({}, { __index = { Go = mark('Inherited.Go') } })
            ByFunction = setmetatable({}, { __index = function(_, key) if key == 'Go' then return mark('ByFunction.Go') end end })
            Callable = { Go = setmetatable({}, { __call = mark('Callable.Go') }) }
            Broken = { Go = function() error('broken on purpose') end }
            Nested = { Inner = { Go = mark('Nested.Inner.Go') } }
            NotATable = 5
            -- A global that exists only through the globals' own __index.
            setmetatable(_G, { __index = function(_, key) if key == 'Lazy' then return { Go = mark('Lazy.Go') } end end })

            local Class = {}
            Class.__index = Class
            function Class:Go(n) table.insert(calls, 'Class.Go ' .. tostring(self.id) .. ' ' .. tostring(n)) end
            function Class:Fail() error('method broke') end
            instance = setmetatable({ id = 7 }, Class)
        )");
    }

    // Joins the recorded calls and starts a new list, so a check sees just what was called since
    // the previous one. The recording functions look up the global calls when they run and so pick
    // up the new table.
    std::string Calls() {
        auto result = DoString(state, "local text = table.concat(calls, ',') calls = {} return text");
        return result[0].AsString();
    }
    // The value passes over the Lua stack into a reference, so a test can hold it without keeping
    // a stack slot.
    LuaRef Global(const char* name) {
        lua_getglobal(state.L(), name);
        return LuaRef::Pop(state.L());
    }

    // Declared before the state, so it is destroyed after it and can still record while the state
    // shuts down.
    vanta::test::LogRecorder log;
    LuaState state;
};

TEST_F(LuaEventTest, MemberCallsReadTheFunctionThroughMetatablesAndLeaveTheStackAsFound) {
    struct Case {
        const char* table;
        const char* function;
        // Missing means that no function was found, which is not an error; Failed means that one
        // was found and raised.
        Forwarded expected;
        const char* calls;
    };
    // The Nested rows show that a dotted path may be split at either point, between the table name
    // and the function name. A missing function, an unknown table and a global that is a number
    // all count as Missing.
    const Case cases[] = {
        {"Plain", "Go", Forwarded::Called, "Plain.Go(1)"},
        {"Inherited", "Go", Forwarded::Called, "Inherited.Go(1)"},
        {"ByFunction", "Go", Forwarded::Called, "ByFunction.Go(1)"},
        {"Callable", "Go", Forwarded::Called, "Callable.Go(2)"},  // the callable table comes first
        {"Lazy", "Go", Forwarded::Called, "Lazy.Go(1)"},
        {"Nested", "Inner.Go", Forwarded::Called, "Nested.Inner.Go(1)"},
        {"Nested.Inner", "Go", Forwarded::Called, "Nested.Inner.Go(1)"},
        {"Plain", "Missing", Forwarded::Missing, ""},
        {"NoSuchTable", "Go", Forwarded::Missing, ""},
        {"NotATable", "Go", Forwarded::Missing, ""},
        {"Broken", "Go", Forwarded::Failed, ""},
    };
    // A marker under the calls: comparing the height alone would not notice a call that popped
    // this value and left another in its place.
    lua_pushliteral(state.L(), "below");  // something of the caller's on the stack
    const int top = lua_gettop(state.L());
    for (const Case& c : cases) {
        EXPECT_EQ(CallMember(state, c.table, c.function, 1.0), c.expected) << c.table << "." << c.function;
        EXPECT_EQ(Calls(), c.calls) << c.table << "." << c.function;
        EXPECT_EQ(lua_gettop(state.L()), top) << c.table << "." << c.function;
    }
    EXPECT_STREQ(lua_tostring(state.L(), -1), "below");
    // Broken is the last row, so its error is expected in the newest log line. A row added after
    // it that logs something would break these checks.
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back().type, LogType::Exception);
    EXPECT_NE(log.lines().back().text.find("broken on purpose"), std::string::npos);
    EXPECT_NE(log.lines().back().stackTrace.find("stack traceback"), std::string::npos);
}

TEST_F(LuaEventTest, MethodCallsPassTheInstanceFindClassFunctionsAndLeaveTheStackAsFound) {
    LuaRef object = Global("instance");
    // This global is the number 5, so it stands for a live reference that has no methods.
    LuaRef number = Global("NotATable");
    const int top = lua_gettop(state.L());
    EXPECT_EQ(CallMethod(state, object, "Go", 3), Forwarded::Called);
    // The 7 is the instance's own id, which shows that it was passed as self ahead of the argument
    // 3.
    EXPECT_EQ(Calls(), "Class.Go 7 3");
    EXPECT_EQ(CallMethod(state, object, "Missing"), Forwarded::Missing);
    EXPECT_EQ(CallMethod(state, number, "Go"), Forwarded::Missing);
    // An empty reference counts as a missing function and raises no error.
    EXPECT_EQ(CallMethod(state, LuaRef(), "Go"), Forwarded::Missing);
    EXPECT_EQ(CallMethod(state, object, "Fail"), Forwarded::Failed);
    EXPECT_TRUE(log.Contains(LogType::Exception, "method broke"));
    EXPECT_EQ(lua_gettop(state.L()), top);

    // Go has already been called through this instance, so this catches a lookup that keeps the
    // function it found the first time. The replacement sits in the class table, not in the
    // instance.
    RunLua(state, "getmetatable(instance).Go = function(self) table.insert(calls, 'replaced') end");
    EXPECT_EQ(CallMethod(state, object, "Go"), Forwarded::Called);
    EXPECT_EQ(Calls(), "replaced");
}

// Names are found again by the address of their text; a buffer that now holds another name of the
// same length must not reach the function of the name it held before.
TEST_F(LuaEventTest, ANameRewrittenInPlaceReachesItsNewFunction) {
    RunLua(state, "Plain.A = function() table.insert(calls, 'A') end Plain.B = function() table.insert(calls, 'B') end");
    std::string name = "A";
    // Remembers where the text is stored. The test means something only if the second name lies at
    // the same address, which the ASSERT after the rewrite confirms.
    const char* buffer = name.data();
    EXPECT_EQ(CallMember(state, "Plain", name), Forwarded::Called);
    name[0] = 'B';
    ASSERT_EQ(name.data(), buffer);
    EXPECT_EQ(CallMember(state, "Plain", name), Forwarded::Called);
    EXPECT_EQ(Calls(), "A,B");
}

// Content may forward any text it likes (CallLuaFun): names past what the state keeps still work.
TEST_F(LuaEventTest, ManyDistinctNamesAreAllForwarded) {
    // The __index function answers any key with a new function that raises the global count, so
    // the names need no definitions. The count starts as nil, hence the 'or 0'.
    RunLua(state, "Many = setmetatable({}, { __index = function(_, key) return function() count = (count or 0) + 1 end end })");
    for (int i = 0; i < 1500; ++i) {
        // ASSERT stops at the first name that fails instead of reporting up to 1500 of them.
        ASSERT_EQ(CallMember(state, "Many", "Event" + std::to_string(i)), Forwarded::Called) << i;
    }
    auto count = DoString(state, "return count");
    EXPECT_EQ(count[0].AsInteger(), 1500);
}

}  // namespace
}  // namespace vanta::script

/*
 * Exercises the binding of C++ classes to Lua through ClassBuilder. The fixture registers a class
 * of statics, a class with instances and one derived from it in a fresh Lua state; the tests then
 * run Lua chunks whose asserts check the results, or push and fetch objects through Stack. Globals
 * set by one chunk stay visible to later chunks of the same test, which several tests rely on.
 * Objects are held by shared_ptr on both sides, so identity and lifetime are tested along with
 * member lookup and error texts.
 */
#include <gtest/gtest.h>

#include "script/LuaCall.h"
#include "script/LuaClass.h"
#include "tests/script/LuaTestSupport.h"
#include "tests/support/EngineHarness.h"

namespace vanta::script {
namespace {

using test::ErrorOf;
using test::RunLua;

// The initial 3 in retries is the base of the numbers in the tests: Retry adds to it and returns
// the new total.
struct Downloader {
    std::string url;
    int retries = 3;
    Callback<std::string> OnComplete;
    Event<int> onProgress;
};

struct MirrorDownloader : Downloader {
    std::string mirror = "backup";
};

// Has no instances; it only gives ClassBuilder a C++ type for a Lua class made of statics.
struct UtilTag {};

class LuaClassTest : public ::testing::Test {
protected:
    LuaClassTest() {
        ClassBuilder<UtilTag>(state, "LuaFramework.Util")
            .Static("md5", [](const std::string& text) { return "md5:" + text; })
            .Static("pad", [](const std::string& text, int width) {
                // A negative width is raised to 0 first; cast directly, -1 would become the
                // largest size_t and the string constructor would throw.
                return text + std::string(static_cast<std::size_t>(std::max(0, width)), ' ');
            })
            .StaticProperty("version", [] { return 7; })
            .StaticProperty("broken", []() -> int { throw ScriptError("no version today"); });
        // Throw needs its explicit int return type, since a lambda that only throws would
        // otherwise be deduced as void.
        ClassBuilder<Downloader>(state, "AppUpdateAndDownloader")
            .Static("New", [] { return std::make_shared<Downloader>(); })
            .Field("url", &Downloader::url)
            .ReadOnlyField("retries", &Downloader::retries)
            .Field("OnComplete", &Downloader::OnComplete)
            .Event("onProgress", &Downloader::onProgress)
            .Method("Retry", [](Downloader& self, int extra) { return self.retries += extra; })
            .Method("Throw", [](Downloader&) -> int { throw std::runtime_error("boom"); });
        ClassBuilder<MirrorDownloader>(state, "D3GM_Utils.MirrorDownloader")
            .Base<Downloader>()
            .Static("New", [] { return std::make_shared<MirrorDownloader>(); })
            .Field("mirror", &MirrorDownloader::mirror);
    }

    // Declared before state, so it is built first and destroyed last and still exists while the
    // Lua state closes.
    vanta::test::LogRecorder log;
    LuaState state;
};

// Reading an unknown member gives nil, not an error. isDestroyed is not registered by the fixture
// and still reads false, so it comes with the binding itself.
TEST_F(LuaClassTest, StaticsMethodsAndFieldsInDottedNamespaces) {
    RunLua(state, R"(
        assert(LuaFramework.Util.md5("abc") == "md5:abc")
        assert(LuaFramework.Util.version == 7)
        local d = AppUpdateAndDownloader.New()
        d.url = "http://127.0.0.1/x"
        assert(d.url == "http://127.0.0.1/x")
        assert(d.retries == 3)
        assert(d:Retry(2) == 5 and d.retries == 5)
        assert(d.unknownField == nil)
        assert(d.isDestroyed == false)
    )");
}

// Retry is reached through the derived object and then through the base class table; both calls
// change the same object, so 3 becomes 4 and then 5.
TEST_F(LuaClassTest, DerivedClassFallsBackToBaseMembers) {
    RunLua(state, R"(
        local m = D3GM_Utils.MirrorDownloader.New()
        assert(m.mirror == "backup")
        m.url = "u"
        assert(m.url == "u" and m:Retry(1) == 4)
        assert(AppUpdateAndDownloader.Retry(m, 1) == 5, "a derived object passes where the base is expected")
    )");
}

// Reads of a class are remembered per key; a member registered later, on the class or on a base,
// must still be found (and must win where a later method shadows a property of the base).
TEST_F(LuaClassTest, MembersRegisteredAfterReadsAreFoundAtTheNextRead) {
    // m is global so that the second chunk sees the same object. Reading late and Later while they
    // are missing matters: a remembered nil must not hide the members registered next.
    RunLua(state, R"(
        m = D3GM_Utils.MirrorDownloader.New()
        assert(m.url == "" and m.mirror == "backup" and m:Retry(0) == 3)
        assert(m.late == nil and m.Later == nil)
        local key = "mir" .. "ror"  -- a string made at run time is the same key
        assert(m[key] == "backup")
    )");
    // Building on a class that is already registered adds to it: members from the fixture, such as
    // mirror, still work afterwards.
    ClassBuilder<Downloader>(state, "AppUpdateAndDownloader")
        .Property("late", [](Downloader& self) { return self.retries * 10; })
        .Method("Later", [](Downloader&) { return 42; });
    // url is a field of the base; a method of that name on the derived class must replace it for
    // m, even though m.url has been read before.
    ClassBuilder<MirrorDownloader>(state, "D3GM_Utils.MirrorDownloader").Method("url", [](MirrorDownloader&) {
        return std::string("shadowed");
    });
    RunLua(state, R"(
        assert(m.late == 30 and m:Later() == 42)
        assert(type(m.url) == "function" and m:url() == "shadowed", "methods come before properties")
        assert(m.mirror == "backup")
    )");
}

// Arguments are numbered as the Lua caller sees them: in d:Retry('x') the 'x' is argument 1 and
// self has its own message. A passed nil and a left-out argument are told apart, and a wrong field
// value names the class and the field.
TEST_F(LuaClassTest, WrongArgumentsGiveErrorsNamingFunctionAndArgument) {
    RunLua(state, "d = AppUpdateAndDownloader.New()");
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"LuaFramework.Util.md5(nil)", "bad argument #1 to 'LuaFramework.Util.md5' (string expected, got nil)"},
        {"LuaFramework.Util.md5()", "bad argument #1 to 'LuaFramework.Util.md5' (string expected, got no value)"},
        {"LuaFramework.Util.pad('a', 'x')", "bad argument #2 to 'LuaFramework.Util.pad' (number expected, got string)"},
        {"d:Retry('x')", "bad argument #1 to 'AppUpdateAndDownloader.Retry' (number expected, got string)"},
        {"d.Retry(5)",
         "calling 'AppUpdateAndDownloader.Retry' on bad self (AppUpdateAndDownloader expected, got number)"},
        {"AppUpdateAndDownloader.Retry(LuaFramework.Util, 1)",
         "calling 'AppUpdateAndDownloader.Retry' on bad self (AppUpdateAndDownloader expected, got table)"},
        {"D3GM_Utils.MirrorDownloader.New().mirror = {}",
         "bad value for 'D3GM_Utils.MirrorDownloader.mirror' (string expected, got table)"},
        {"D3GM_Utils.MirrorDownloader.mirror.x = 1", "attempt to index field 'mirror'"},
        {"d.retries = 4", "property 'retries' of 'AppUpdateAndDownloader' is read-only"},
        {"d.nothing = 1", "'AppUpdateAndDownloader' has no field 'nothing' to set"},
        {"LuaFramework.Util.version = 8", "property 'version' is read-only"},
        {"d.OnComplete = 5", "bad value for 'AppUpdateAndDownloader.OnComplete' (function expected, got number)"},
        {"d:Throw()", "AppUpdateAndDownloader.Throw: boom"},
        {"return LuaFramework.Util.broken", "chunk:1: no version today"},
    };
    for (const auto& c : cases) {
        std::string error = ErrorOf(state, c.code);
        // A substring is enough here, so text around the expected message does not matter.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.code << "\n  gave: " << error;
    }
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(ErrorOf(state, "LuaFramework.Util.md5(nil)").rfind("chunk:1: ", 0), 0u) << "errors carry the Lua location";
    // After all these failures the Lua stack must be empty; a leftover value for each error would
    // pile up in a long-lived state.
    EXPECT_EQ(lua_gettop(state.L()), 0);
}

// A is pushed twice from one shared_ptr and must be the same userdata, so that it also works as a
// table key. C is a different object and must not compare equal.
TEST_F(LuaClassTest, SameHostObjectPushesAsSameUserdata) {
    auto downloader = std::make_shared<Downloader>();
    lua_State* L = state.L();
    Stack<std::shared_ptr<Downloader>>::Push(L, downloader);
    lua_setglobal(L, "A");
    Stack<std::shared_ptr<Downloader>>::Push(L, downloader);
    lua_setglobal(L, "B");
    Stack<std::shared_ptr<Downloader>>::Push(L, std::make_shared<Downloader>());
    lua_setglobal(L, "C");
    RunLua(state, R"(
        assert(rawequal(A, B))
        assert(A ~= C)
        local seen = { [A] = true }
        assert(seen[B] and not seen[C])
    )");
    // One count is the local variable and one is Lua's. A separate userdata for each push would
    // make it 3.
    EXPECT_EQ(downloader.use_count(), 2) << "Lua shares ownership through one userdata";
}

TEST_F(LuaClassTest, ValueOwnedObjectsComeBackToCppWithOwnership) {
    RunLua(state, "Made = AppUpdateAndDownloader.New() Made.url = 'kept'");
    lua_getglobal(state.L(), "Made");
    auto downloader = Stack<std::shared_ptr<Downloader>>::Get(state.L(), -1);
    lua_pop(state.L(), 1);
    // Dropping the global and collecting removes Lua's share, so the object lives on only through
    // the pointer fetched above.
    RunLua(state, "Made = nil collectgarbage()");
    ASSERT_TRUE(downloader);
    EXPECT_EQ(downloader->url, "kept");
}

}  // namespace
}  // namespace vanta::script

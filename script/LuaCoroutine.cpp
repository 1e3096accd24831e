/*
 * Lets Lua coroutines wait on engine routines. A static body calls Suspend, which anchors the
 * running thread in the registry, starts a WaitThenResume routine, files its handle in
 * waitingThreads under the thread's address and returns a marker. YieldingBody, the closure
 * wrapped around that body, recognises the marker and yields. When the awaited thing finishes,
 * ResumeLater drops the map entry and resumes the thread with no values, while stop uses the same
 * entry to end the wait instead.
 */
#include "script/LuaCoroutine.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "script/LuaClass.h"
#include "script/LuaContext.h"
#include "script/LuaWatchdog.h"

namespace vanta::script {

namespace {

using ThreadRef = std::shared_ptr<LuaRef>;

// Resumes the Lua thread with `nargs` values already on its stack; logs an error with the
// thread's traceback.
void Resume(lua_State* main, lua_State* thread, int nargs) {
    int status = 0;
    {
        detail::WatchedCall watched(thread);
        status = lua_resume(thread, nargs);
    }
    // A yielded thread keeps its stack for the next resume; a finished one drops its return
    // values, which nobody reads.
    if (status == 0 || status == LUA_YIELD) {
        if (status == 0) lua_settop(thread, 0);
        return;
    }
    // The message is copied before settop discards it. A failed lua_resume leaves the thread's
    // call frames in place, so the traceback can still be read from it, with the main stack
    // holding the text.
    std::string message = lua_isstring(thread, -1) ? lua_tostring(thread, -1) : "(error object is not a string)";
    luaL_traceback(main, thread, nullptr, 0);
    std::string traceback = lua_tostring(main, -1);
    lua_pop(main, 1);
    lua_settop(thread, 0);
    Log::Exception(message, traceback);
}

void ResumeLater(const ThreadRef& thread) {
    lua_State* L = thread->state();
    if (!L) return;
    thread->Push(L);
    lua_State* co = lua_tothread(L, -1);
    lua_pop(L, 1);
    // Erased before resuming: the resumed code may wait again at once and file a new handle under
    // the same address, which a later erase would lose.
    LuaState::From(L).context().waitingThreads.erase(co);
    if (co && lua_status(co) == LUA_YIELD) Resume(L, co, 0);
}

// The thread is taken by value so that the routine's frame owns the registry anchor; the Lua
// thread cannot be collected while it waits.
template <typename Awaitable>
Routine WaitThenResume(ThreadRef thread, Awaitable awaitable) {
    co_await awaitable;
    ResumeLater(thread);
}

// The running coroutine, anchored; raises when called outside one.
ThreadRef CurrentThread(lua_State* L, const char* what) {
    if (lua_pushthread(L)) {
        lua_pop(L, 1);
        throw ScriptError(std::string(what) + " must be called inside a coroutine");
    }
    // The thread is still on the stack here, so a failure pops it before throwing; on success
    // LuaRef::Pop takes it.
    if (!Engine::CurrentOrNull()) {
        lua_pop(L, 1);
        throw ScriptError(std::string(what) + ": no engine is running");
    }
    return std::make_shared<LuaRef>(LuaRef::Pop(L));
}

// A body asks for a yield by returning this marker alone; the yield itself must happen in a C
// frame with no C++ object alive (YieldingBody).
char kYieldMarker;

// Must be the last step of a body, its result returned unchanged. The map key is L itself, the
// same address that lua_tothread gives stop and ResumeLater for this coroutine.
template <typename Awaitable>
int Suspend(lua_State* L, const char* what, Awaitable awaitable) {
    ThreadRef thread = CurrentThread(L, what);
    RoutineHandle handle = StartRoutine(WaitThenResume(thread, std::move(awaitable)));
    LuaState::From(L).context().waitingThreads[L] = handle;
    lua_pushlightuserdata(L, &kYieldMarker);
    return 1;
}

int YieldingBody(lua_State* L);

// The reference is shared because a LuaRef can only be moved, while the predicate is copied into
// the wait. The function runs on the main state, so a Coroutine wait called inside it raises as it
// would outside a coroutine.
struct PredicateWait {
    std::shared_ptr<LuaRef> predicate;
    bool operator()() const {
        lua_State* L = predicate->state();
        if (!L) return false;
        StackGuard guard(L);
        predicate->Push(L);
        if (!detail::ProtectedCall(L, 0, 1)) return false;  // a failing predicate ends the wait
        bool done = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return done;
    }
};

// With fn, a, b on the stack, nargs is 2; the insert gives co, fn, a, b, and three values move to
// the new thread, leaving co as the result. An error before the first wait is logged by Resume,
// and the thread is still returned.
int Start(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    int nargs = lua_gettop(L) - 1;
    lua_State* co = lua_newthread(L);
    lua_insert(L, 1);  // thread, fn, args...
    lua_xmove(L, co, nargs + 1);
    Resume(L, co, nargs);
    return 1;
}

}  // namespace

void OpenCoroutines(LuaState& state) {
    lua_State* L = state.L();
    StackGuard guard(L);
    // An empty type, there only to give ClassBuilder a C++ type to register the table under.
    struct CoroutineTag {};
    ClassBuilder<CoroutineTag> cls(state, "VantaEngine.Coroutine");
    cls.Static("wait", [](lua_State* L) {
        float seconds = Stack<float>::Get(L, 1);
        return Suspend(L, "Coroutine.wait", WaitSeconds(seconds));
    });
    cls.Static("waitRealtime", [](lua_State* L) {
        float seconds = Stack<float>::Get(L, 1);
        return Suspend(L, "Coroutine.waitRealtime", WaitRealSeconds(seconds));
    });
    cls.Static("step", [](lua_State* L) {
        int frames = Stack<std::optional<int>>::Get(L, 1).value_or(1);
        if (frames <= 0) return 0;
        return Suspend(L, "Coroutine.step", WaitFrames(frames));
    });
    cls.Static("www", [](lua_State* L) {
        detail::HostBox* box = detail::ToHostBox(L, 1);
        if (!box) ThrowTypeError(L, 1, "WaitObject");
        if (box->IsDestroyed()) throw ScriptError("object of type " + box->cls->name + " has been destroyed");
        WaitObject* object = box->cls->asWaitObject ? box->cls->asWaitObject(box->pointer) : nullptr;
        if (!object) ThrowTypeError(L, 1, "WaitObject");
        if (!object->keepWaiting()) return 0;  // already done: no wait, no yield
        // The pointer shares the userdata's ownership, so the object outlives the wait even if Lua
        // collects the userdata meanwhile.
        if (box->owned) {
            std::shared_ptr<WaitObject> kept(box->owned, object);
            return Suspend(L, "Coroutine.www", Wait(std::move(kept)));
        }
        return Suspend(L, "Coroutine.www", Wait(*object));
    });
    cls.Static("waitUntil", [](lua_State* L) {
        if (lua_type(L, 1) != LUA_TFUNCTION) ThrowTypeError(L, 1, "function");
        PredicateWait predicate{std::make_shared<LuaRef>(LuaRef::FromStack(L, 1))};
        // Asked once right away, so a condition that already holds returns without yielding.
        if (predicate()) return 0;
        return Suspend(L, "Coroutine.waitUntil", WaitUntil(predicate));
    });
    cls.Static("stop", [](lua_State* L) {
        lua_State* co = lua_tothread(L, 1);
        if (!co) ThrowTypeError(L, 1, "thread");
        auto& waiting = LuaState::From(L).context().waitingThreads;
        if (auto it = waiting.find(co); it != waiting.end()) {
            // The handle is copied out because erasing invalidates the iterator. A thread with no
            // wait on file is left alone.
            RoutineHandle handle = it->second;
            waiting.erase(it);
            handle.Stop();
        }
        return 0;
    });

    // Replace the bodies' C functions with the yielding wrapper, and add start as a plain function.
    lua_getglobal(L, "VantaEngine");
    lua_getfield(L, -1, "Coroutine");
    // stop is not wrapped, as it never suspends its caller.
    for (const char* name : {"wait", "waitRealtime", "step", "www", "waitUntil"}) {
        lua_getfield(L, -1, name);
        lua_pushcclosure(L, &YieldingBody, 1);
        lua_setfield(L, -2, name);
    }
    lua_pushcfunction(L, &Start);
    lua_setfield(L, -2, "start");
    // coroutine.start and friends, unless the content's own library already defines them.
    lua_getglobal(L, "coroutine");
    // Runs after the wrapping so that the aliases are the yielding versions. It needs the
    // coroutine table to exist already, since indexing nil would raise.
    for (const char* name : {"start", "wait", "step", "www", "stop", "waitUntil"}) {
        lua_getfield(L, -1, name);
        bool present = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (present) continue;
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 3);
}

namespace {
// Calls the binding closure (upvalue 1) and yields when it answers with the marker.
int YieldingBody(lua_State* L) {
    int nargs = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, nargs, LUA_MULTRET);
    // The marker is the address of a variable private to this code, so no ordinary result can be
    // mistaken for it. Any other results pass through unchanged.
    if (lua_gettop(L) == 1 && lua_islightuserdata(L, 1) && lua_touserdata(L, 1) == &kYieldMarker) {
        lua_settop(L, 0);
        return lua_yield(L, 0);
    }
    return lua_gettop(L);
}
}  // namespace

}  // namespace vanta::script

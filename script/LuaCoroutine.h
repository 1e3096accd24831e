#pragma once
// Lua coroutines that wait on engine routines.
//
// Lua side, in the table VantaEngine.Coroutine (and, where the content has not defined them, as
// coroutine.start / wait / step / www / stop):
//
//   local co = Coroutine.start(fn, ...)  -- runs fn as a coroutine at once, up to its first wait
//   Coroutine.wait(seconds)              -- scaled seconds (WaitSeconds)
//   Coroutine.waitRealtime(seconds)      -- unscaled seconds
//   Coroutine.step(frames)               -- frames, default 1; 0 returns at once
//   Coroutine.www(waitable)              -- a host object that is a WaitObject (a web request, a
//                                           scene load): resumes once keepWaiting() answers false
//   Coroutine.waitUntil(fn)              -- resumes once fn() returns true, asked once per frame
//   Coroutine.stop(co)                   -- ends the wait of co; it is never resumed again
//
// The waits may be called from any Lua coroutine, not only those made by start; called outside a
// coroutine they raise an error. Each wait is an unowned engine routine that resumes the Lua
// coroutine from the frame phase of what it waits for. An error inside the coroutine is logged as
// an exception with the coroutine's traceback and ends it. Once the Lua state is closed, pending
// waits end without resuming anything.
namespace vanta::script {

class LuaState;

void OpenCoroutines(LuaState& state);

}  // namespace vanta::script

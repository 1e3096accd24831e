#pragma once
// Routines: work that runs across frames, written as C++20 coroutines.
//
//   Routine Blink(Behaviour& self) {
//       for (;;) {
//           co_await WaitSeconds(0.5f);      // scaled time
//           ...
//       }
//   }
//   behaviour.StartRoutine(Blink(behaviour));
//
// A started routine runs at once up to its first wait. It then resumes in the frame phase of what it
// waits for: the next frame, scaled or real seconds, a predicate, or a WaitObject (all checked once
// per frame after Update); the next fixed step (after FixedUpdate); the end of the frame (after
// rendering); or another routine (`co_await Child()` starts it and resumes when it ends). Stopping a
// routine stops the routine it waits on. A routine owned by a behaviour ends when the behaviour is
// destroyed or its object deactivates. An error escaping a routine is logged and ends it.
//
// Compiler note: GCC 12 destroys a by-value-capturing lambda (or a brace-initialised aggregate with
// members that need destroying) created inside
// a co_await expression twice. Name the lambda first:
//     auto done = [request] { return request->isDone(); };
//     co_await WaitUntil(done);
// The lint test "coroutine_temporaries" keeps such expressions out of the tree.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace vanta {

class Behaviour;
class Routine;

// Anything a routine can wait on that decides for itself when it is done.
class WaitObject {
public:
    virtual ~WaitObject() = default;
    virtual bool keepWaiting() = 0;
};

namespace detail {

enum class WaitKind { None, NextFrame, ScaledSeconds, RealSeconds, FixedStep, EndOfFrame, Predicate, Object, Child };

struct RoutineState {
    std::coroutine_handle<> handle;
    WaitKind wait = WaitKind::None;
    double until = 0.0;
    int awaitedFrame = 0;
    std::function<bool()> predicate;  // true = keep waiting
    WaitObject* waitObject = nullptr;
    std::shared_ptr<WaitObject> waitObjectOwned;
    std::shared_ptr<RoutineState> child;
    std::weak_ptr<RoutineState> parent;
    Behaviour* owner = nullptr;
    bool hasOwner = false;
    bool running = false;
    bool done = false;
    bool stopped = false;
    std::exception_ptr error;
};

}  // namespace detail

// A handle to a started routine: stop it, ask whether it still runs, or wait on it from another.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<detail::RoutineState> state) : state_(std::move(state)) {}
    bool IsRunning() const;
    void Stop() const;
    explicit operator bool() const { return IsRunning(); }
    std::shared_ptr<detail::RoutineState> state() const { return state_.lock(); }

private:
    std::weak_ptr<detail::RoutineState> state_;
};

class Routine {
public:
    struct promise_type {
        std::shared_ptr<detail::RoutineState> state = std::make_shared<detail::RoutineState>();
        Routine get_return_object();
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { state->error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept;
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    // Awaiting a routine from inside another starts it as a child of the waiting one.
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Handle waiting);
    void await_resume() const noexcept {}

    // Hands the coroutine over to the scheduler; the Routine object is empty afterwards.
    std::shared_ptr<detail::RoutineState> Release();

private:
    explicit Routine(Handle handle) : handle_(handle) {}
    Handle handle_;
};

// Starts a routine that no behaviour owns (host statics, Lua); it ends when it returns or is stopped.
RoutineHandle StartRoutine(Routine routine);

// Waits.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle waiting) const;
    void await_resume() const noexcept {}
};
// Waits `frames` frames (0 = not at all).
class WaitFrames {
public:
    explicit WaitFrames(int frames) : remaining_(frames) {}
    bool await_ready() const noexcept { return remaining_ <= 0; }
    void await_suspend(Routine::Handle waiting);
    void await_resume() const noexcept {}

private:
    int remaining_;
};
struct WaitSeconds {
    float seconds;
    explicit WaitSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle waiting) const;
    void await_resume() const noexcept {}
};
struct WaitRealSeconds {
    float seconds;
    explicit WaitRealSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle waiting) const;
    void await_resume() const noexcept {}
};
struct WaitFixedStep {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle waiting) const;
    void await_resume() const noexcept {}
};
struct WaitEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle waiting) const;
    void await_resume() const noexcept {}
};
// Resumes once the condition holds; checked at once, then once per frame.
struct WaitUntil {
    std::function<bool()> condition;
    explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
    bool await_ready() const { return condition(); }
    void await_suspend(Routine::Handle waiting);
    void await_resume() const noexcept {}
};
struct WaitWhile {
    std::function<bool()> condition;
    explicit WaitWhile(std::function<bool()> c) : condition(std::move(c)) {}
    bool await_ready() const { return !condition(); }
    void await_suspend(Routine::Handle waiting);
    void await_resume() const noexcept {}
};
// Resumes once keepWaiting() answers false: asked when the wait begins, then once per frame. The
// plain form borrows the object (it must outlive the wait); the shared form keeps it alive.
struct Wait {
    WaitObject* object;
    std::shared_ptr<WaitObject> owned;
    explicit Wait(WaitObject& o) : object(&o) {}
    explicit Wait(std::shared_ptr<WaitObject> o) : object(o.get()), owned(std::move(o)) {}
    bool await_ready() const { return !object || !object->keepWaiting(); }
    void await_suspend(Routine::Handle waiting);
    void await_resume() const noexcept {}
};
// Waits for an already running routine to end.
struct WaitRoutine {
    RoutineHandle routine;
    bool await_ready() const { return !routine.IsRunning(); }
    void await_suspend(Routine::Handle waiting) const;
    void await_resume() const noexcept {}
};

}  // namespace vanta

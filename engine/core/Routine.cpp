/*
 * Runs coroutines in slices across frames. Starting one moves its frame from the Routine object
 * into a shared RoutineState, lists that state in the scheduler and resumes it at once. A co_await
 * on a wait type records in the state what to wait for; the per-phase passes test that record and
 * call Resume, which clears it and runs the coroutine to its next suspension. Finish destroys the
 * frame and wakes a parent waiting on it, and Compact later drops finished states from the list.
 */
#include "engine/core/Routine.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/core/Time.h"
#include "engine/scene/Component.h"

namespace vanta {

using detail::RoutineScheduler;
using detail::RoutineState;
using detail::WaitKind;

// The body has not run yet: the coroutine is suspended at its start, so a Routine dropped
// unstarted just destroys the frame.
Routine Routine::promise_type::get_return_object() { return Routine(Handle::from_promise(*this)); }

Routine::Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

// The promise lives in the frame and holds the state, and the state now holds the frame's handle.
// The two keep each other until Finish destroys the frame, so a released state must reach the
// scheduler.
std::shared_ptr<RoutineState> Routine::Release() {
    if (!handle_) return nullptr;
    auto state = handle_.promise().state;
    state->handle = std::exchange(handle_, nullptr);
    return state;
}

// False lets the waiting coroutine go on without suspending: for an empty Routine, or a child that
// ended in its first run.
bool Routine::await_suspend(Handle waiting) {
    auto child = Release();
    if (!child) return false;
    auto parent = waiting.promise().state;
    auto& scheduler = Engine::Current().routines();
    child->owner = parent->owner;
    child->hasOwner = parent->hasOwner;
    // The child runs here before the parent is marked as waiting, so if it ends at once, Finish
    // does not resume a parent that is still running.
    if (!scheduler.StartChild(child, parent)) return false;
    parent->wait = WaitKind::Child;
    parent->child = child;
    return true;
}

bool RoutineHandle::IsRunning() const {
    auto state = state_.lock();
    return state && !state->done && !state->stopped;
}

void RoutineHandle::Stop() const {
    // Without an engine there is no scheduler to ask, so a late Stop does nothing.
    if (auto state = state_.lock(); state && Engine::CurrentOrNull()) Engine::Current().routines().Stop(state);
}

RoutineHandle StartRoutine(Routine routine) { return Engine::Current().routines().Start(std::move(routine), nullptr); }

namespace {
RoutineState& Waiting(Routine::Handle handle, WaitKind kind) {
    auto& state = RoutineScheduler::StateOf(handle);
    state.wait = kind;
    // For the kinds that compare it, this keeps a wait begun in frame 10 from being tested before
    // frame 11.
    state.awaitedFrame = Time::frameCount();
    return state;
}
}  // namespace

void NextFrame::await_suspend(Routine::Handle waiting) const { Waiting(waiting, WaitKind::NextFrame); }

void WaitFrames::await_suspend(Routine::Handle waiting) {
    auto& state = Waiting(waiting, WaitKind::Predicate);
    // With 3 frames to wait from frame 10 the target is 13: frames 11 and 12 keep waiting, 13
    // resumes.
    int target = Time::frameCount() + remaining_;
    state.predicate = [target] { return Time::frameCount() < target; };
}

void WaitSeconds::await_suspend(Routine::Handle waiting) const {
    Waiting(waiting, WaitKind::ScaledSeconds).until = Time::time() + seconds;
}

void WaitRealSeconds::await_suspend(Routine::Handle waiting) const {
    Waiting(waiting, WaitKind::RealSeconds).until = Time::unscaledTime() + seconds;
}

void WaitFixedStep::await_suspend(Routine::Handle waiting) const { Waiting(waiting, WaitKind::FixedStep); }

void WaitEndOfFrame::await_suspend(Routine::Handle waiting) const { Waiting(waiting, WaitKind::EndOfFrame); }

void WaitUntil::await_suspend(Routine::Handle waiting) {
    auto& state = Waiting(waiting, WaitKind::Predicate);
    // The stored predicate means "keep waiting", so the condition is negated.
    state.predicate = [condition = std::move(condition)] { return !condition(); };
}

void WaitWhile::await_suspend(Routine::Handle waiting) {
    Waiting(waiting, WaitKind::Predicate).predicate = std::move(condition);
}

void Wait::await_suspend(Routine::Handle waiting) {
    auto& state = Waiting(waiting, WaitKind::Object);
    state.waitObject = object;
    state.waitObjectOwned = std::move(owned);
}

void WaitRoutine::await_suspend(Routine::Handle waiting) const {
    auto& state = Waiting(waiting, WaitKind::Predicate);
    // The copied handle is weak and does not keep the target's state alive. The waiter resumes in
    // an after-update pass, not at the moment the target ends.
    state.predicate = [routine = routine] { return routine.IsRunning(); };
}

namespace detail {

RoutineScheduler::~RoutineScheduler() { StopAll(); }

RoutineHandle RoutineScheduler::Start(Routine routine, Behaviour* owner) {
    auto state = routine.Release();
    if (!state) return {};
    state->owner = owner;
    state->hasOwner = owner != nullptr;
    // Listed before its first run, so that code in that run can already stop it through
    // StopOwnedBy or StopAll.
    routines_.push_back(state);
    Resume(state);
    return RoutineHandle(state);
}

bool RoutineScheduler::StartChild(std::shared_ptr<RoutineState> child, const std::shared_ptr<RoutineState>& parent) {
    child->parent = parent;
    routines_.push_back(child);
    Resume(child);
    return !child->done && !child->stopped;
}

void RoutineScheduler::Resume(const std::shared_ptr<RoutineState>& state) {
    if (state->done || state->stopped || !state->handle) return;
    // Cleared before the coroutine runs, since its next co_await fills these fields again.
    state->wait = WaitKind::None;
    state->predicate = nullptr;
    state->waitObject = nullptr;
    state->waitObjectOwned.reset();
    state->running = true;
    state->handle.resume();
    state->running = false;
    // unhandled_exception stores the error instead of letting it through, so resume() returns
    // normally and the error is picked up here.
    if (state->error) {
        std::string what = "unknown error";
        try {
            std::rethrow_exception(state->error);
        } catch (const std::exception& error) {
            what = error.what();
        } catch (...) {
        }
        std::string owner = state->hasOwner && state->owner && state->owner->IsAlive() ? state->owner->name() : "";
        Log::Exception("Routine" + (owner.empty() ? std::string() : " of " + owner) + " failed: " + what);
        state->error = nullptr;
        state->stopped = true;
    }
    // final_suspend keeps an ended frame alive, so done() can be asked and Finish destroys it. A
    // Stop made during the run also takes effect here.
    if (state->handle.done() || state->stopped) Finish(state);
}

void RoutineScheduler::Finish(const std::shared_ptr<RoutineState>& state) {
    if (state->running) return;  // destroyed once it suspends
    // Set before the frame is destroyed: destructors of its locals may call Stop on this routine,
    // which then returns at once.
    state->done = true;
    if (state->handle) {
        auto handle = std::exchange(state->handle, nullptr);
        handle.destroy();
    }
    // A child is still here when the parent was stopped while running and then suspended on a new
    // child.
    if (state->child) {
        Stop(state->child);
        state->child.reset();
    }
    if (auto parent = state->parent.lock(); parent && parent->wait == WaitKind::Child && parent->child == state) {
        parent->child.reset();
        // A child that was stopped on its own lets the waiting routine go on, as if it had ended.
        if (!parent->done && !parent->stopped) Resume(parent);
    }
}

void RoutineScheduler::Stop(const std::shared_ptr<RoutineState>& state) {
    if (!state || state->done) return;
    state->stopped = true;
    if (state->child) {
        // Detached first, so that the child's Finish does not resume the parent being stopped.
        auto child = std::move(state->child);
        child->parent.reset();
        Stop(child);
    }
    Finish(state);
}

void RoutineScheduler::StopOwnedBy(const Behaviour* owner) {
    // A copy, because Stop can run code that starts routines and grows routines_. A parent stands
    // before its child in the list, so stopping the parent takes the child along.
    auto snapshot = routines_;
    for (auto& state : snapshot) {
        if (state->hasOwner && state->owner == owner) Stop(state);
    }
}

void RoutineScheduler::StopAll() {
    auto snapshot = routines_;
    for (auto& state : snapshot) Stop(state);
    routines_.clear();
}

void RoutineScheduler::ResumeAfterFixedStep() {
    // The count is taken first, so routines started during the pass wait for a later one; the
    // second bound covers StopAll emptying the list meanwhile. The state is copied out because a
    // push_back may reallocate the vector.
    auto count = routines_.size();
    for (std::size_t i = 0; i < count && i < routines_.size(); ++i) {
        auto state = routines_[i];
        if (state->wait == WaitKind::FixedStep && !state->running) Resume(state);
    }
}

void RoutineScheduler::ResumeAfterUpdate(int frame, double time, double unscaledTime) {
    auto count = routines_.size();
    for (std::size_t i = 0; i < count && i < routines_.size(); ++i) {
        auto state = routines_[i];
        if (state->done || state->stopped || state->running) continue;
        bool ready = false;
        switch (state->wait) {
            case WaitKind::NextFrame: ready = frame > state->awaitedFrame; break;
            // With until at 1.0 and a summed clock at 0.9999995, the epsilon of 0.000001 makes the
            // wait due now instead of a frame later.
            case WaitKind::ScaledSeconds: ready = time + kTimeEpsilon >= state->until; break;
            case WaitKind::RealSeconds: ready = unscaledTime + kTimeEpsilon >= state->until; break;
            case WaitKind::Predicate:
                if (frame > state->awaitedFrame) {
                    // If the guarded call leaves this unassigned, the routine goes on waiting; an
                    // object wait starts from false and ends instead.
                    bool keepWaiting = true;
                    RunGuarded("Routine wait condition", [&] { keepWaiting = state->predicate && state->predicate(); });
                    ready = !keepWaiting;
                }
                break;
            case WaitKind::Object:
                // Asked when the wait began; from then on once per frame.
                if (frame > state->awaitedFrame) {
                    bool keepWaiting = false;
                    RunGuarded("Routine wait object",
                               [&] { keepWaiting = state->waitObject && state->waitObject->keepWaiting(); });
                    ready = !keepWaiting;
                }
                break;
            default: break;
        }
        if (ready) Resume(state);
    }
}

void RoutineScheduler::ResumeAtEndOfFrame() {
    auto count = routines_.size();
    for (std::size_t i = 0; i < count && i < routines_.size(); ++i) {
        auto state = routines_[i];
        if (state->wait == WaitKind::EndOfFrame && !state->running) Resume(state);
    }
}

void RoutineScheduler::Compact() {
    // Finish leaves its state in the list so that the indices of a pass under way stay put; it is
    // removed here.
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](auto& state) { return state->done; }),
                    routines_.end());
}

// Counts waiting routines as well, and stopped ones whose frame has not been destroyed yet.
std::size_t RoutineScheduler::runningCount() const {
    return static_cast<std::size_t>(
        std::count_if(routines_.begin(), routines_.end(), [](auto& state) { return !state->done; }));
}

}  // namespace detail
}  // namespace vanta

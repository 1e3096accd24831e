#pragma once
// Jobs: functions run on a small pool of worker threads.
//
// The pool has max(1, hardware threads - 1) workers, starts on first use and is joined when the
// process ends; jobs still queued then are dropped and report "job pool shut down". A job must not
// touch scene objects or anything else of the main thread; it hands its result back through its
// own captures, which the caller reads after `Wait()` (or once `IsCompleted()` is true).
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace vanta {

namespace detail {
struct JobState;
}

class JobHandle {
public:
    // An empty handle is complete, without error.
    JobHandle() = default;

    bool IsCompleted() const;
    // Blocks until the job has run. True when it ran without throwing.
    bool Wait() const;
    // After completion: what the job threw, as text; empty when it did not throw.
    std::string Error() const;
    bool Failed() const { return !Error().empty(); }
    // After completion: the exception itself, for a caller that wants to rethrow it.
    std::exception_ptr Exception() const;

private:
    friend class Jobs;
    explicit JobHandle(std::shared_ptr<detail::JobState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::JobState> state_;
};

class Jobs {
public:
    static JobHandle Run(std::function<void()> job);

    // Runs fn(i) for every i in [0, count), handing out `batch` indexes at a time to the workers
    // and the calling thread, and returns when all are done. The first exception stops the hand-out
    // of further batches and is reported by the returned (complete) handle. Safe to call from a job.
    static JobHandle ParallelFor(std::size_t count, std::size_t batch, const std::function<void(std::size_t)>& fn);

    static std::size_t WorkerCount();
};

}  // namespace vanta

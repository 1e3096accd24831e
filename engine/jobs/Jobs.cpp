/*
 * Runs functions on a shared pool of threads and reports how they ended. Jobs::Run wraps the
 * function with a JobState held by both the queue entry and the returned handle; a worker runs the
 * entry, and Finish wakes the waiters. ParallelFor instead blocks its caller, who claims batches
 * from a shared counter alongside helper jobs. Because it never waits for a helper to start, it
 * can be called from inside a job.
 */
#include "engine/jobs/Jobs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace vanta {
namespace detail {

// Outcome of one job, guarded by the mutex. Success leaves exception and error empty, a throw sets
// both, and a dropped job sets only the error text.
struct JobState {
    mutable std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr exception;
    std::string error;

    void Finish(std::exception_ptr thrown, std::string text) {
        {
            std::lock_guard lock(mutex);
            exception = std::move(thrown);
            error = std::move(text);
            done = true;
        }
        // Notified after unlocking, so that a woken waiter does not run straight into a held
        // mutex.
        finished.notify_all();
    }
};

}  // namespace detail

namespace {

std::string Describe(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& error) {
        std::string text = error.what();
        // Failed() looks at the text alone, so an empty what() must not pass for success.
        return text.empty() ? std::string("exception without message") : text;
    } catch (...) {
        return "unknown exception";
    }
}

class Pool {
public:
    using Task = std::function<void()>;

    Pool() {
        const unsigned hardware = std::thread::hardware_concurrency();
        // hardware_concurrency() may return 0 when the count is unknown, which also gives one
        // worker; 8 gives 7.
        const std::size_t count = hardware > 1 ? hardware - 1 : 1;
        workers_.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            workers_.emplace_back([this](std::stop_token stop) { Work(stop); });
        }
    }

    ~Pool() {
        // Workers finish the job they are running, but take no further one from the queue.
        for (auto& worker : workers_) worker.request_stop();
        wake_.notify_all();
        workers_.clear();  // joins
        // Nobody will run what is left; its waiters must not wait for ever.
        for (auto& dropped : queue_) dropped.drop();
    }

    // Exactly one of the two is called: run by a worker, or drop when the pool ends first.
    struct Entry {
        Task run;
        Task drop;
    };

    void Push(Entry entry) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(entry));
        }
        wake_.notify_one();
    }

    std::size_t Size() const { return workers_.size(); }

private:
    void Work(std::stop_token stop) {
        while (true) {
            Entry entry;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, stop, [this] { return !queue_.empty(); });
                // Tested before taking an entry, so jobs still queued at shutdown are left for the
                // destructor to drop.
                if (stop.stop_requested()) return;
                entry = std::move(queue_.front());
                queue_.pop_front();
            }
            // Runs without the lock, so a job may push further jobs. It must not throw, since an
            // exception leaving the thread function ends the process; both kinds of entry catch
            // what the user's function throws.
            entry.run();
        }
    }

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Entry> queue_;
    std::vector<std::jthread> workers_;  // last: joined before the queue and lock go
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

// The state of one ParallelFor, shared with helper jobs that may start after it has returned:
// those find no batch left and touch nothing else.
struct ParallelRun {
    std::size_t count = 0;
    std::size_t batch = 1;
    std::size_t batches = 0;
    // Points at the caller's function, which is sure to live only until ParallelFor returns.
    // RunBatches therefore touches it only after claiming a valid batch.
    const std::function<void(std::size_t)>* fn = nullptr;
    std::atomic<std::size_t> next{0};
    // Counts batches that were claimed and dealt with, including those skipped after a failure.
    std::atomic<std::size_t> done{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable allDone;
    std::exception_ptr exception;

    void RunBatches() {
        while (true) {
            // Each index goes to one thread. The counter runs past `batches` as threads find
            // nothing left.
            const std::size_t index = next.fetch_add(1);
            if (index >= batches) return;
            // After a failure the remaining batches are still claimed and counted, only not run;
            // otherwise `done` would never reach `batches` and the caller would wait for ever.
            if (!failed.load()) {
                const std::size_t first = index * batch;
                const std::size_t last = std::min(count, first + batch);
                try {
                    for (std::size_t i = first; i < last; ++i) (*fn)(i);
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!exception) exception = std::current_exception();
                    failed = true;
                }
            }
            // Just one thread sees the final count. It takes the mutex because `done` changes
            // outside it: without the lock, the notification could fall between the caller's check
            // and its sleep, and be lost.
            if (done.fetch_add(1) + 1 == batches) {
                std::lock_guard lock(mutex);
                allDone.notify_all();
            }
        }
    }
};

}  // namespace

bool JobHandle::IsCompleted() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->done;
}

// Waiting does not run queued jobs, so a job that waits for another keeps its worker occupied
// meanwhile.
bool JobHandle::Wait() const {
    if (!state_) return true;
    std::unique_lock lock(state_->mutex);
    state_->finished.wait(lock, [this] { return state_->done; });
    // Both are checked because a dropped job has an error text but no exception.
    return !state_->exception && state_->error.empty();
}

// Does not wait: while the job is still running the text is empty, and Failed() is false.
std::string JobHandle::Error() const {
    if (!state_) return {};
    std::lock_guard lock(state_->mutex);
    return state_->error;
}

std::exception_ptr JobHandle::Exception() const {
    if (!state_) return nullptr;
    std::lock_guard lock(state_->mutex);
    return state_->exception;
}

JobHandle Jobs::Run(std::function<void()> job) {
    auto state = std::make_shared<detail::JobState>();
    if (!job) {
        state->Finish(nullptr, {});
        return JobHandle(state);
    }
    Pool::Entry entry;
    // The job's captures are destroyed with the entry, after Finish, so Wait() can return before
    // their destructors have run.
    entry.run = [state, job = std::move(job)] {
        try {
            job();
            state->Finish(nullptr, {});
        } catch (...) {
            auto thrown = std::current_exception();
            state->Finish(thrown, Describe(thrown));
        }
    };
    entry.drop = [state] { state->Finish(nullptr, "job pool shut down"); };
    ThePool().Push(std::move(entry));
    return JobHandle(state);
}

JobHandle Jobs::ParallelFor(std::size_t count, std::size_t batch, const std::function<void(std::size_t)>& fn) {
    auto result = std::make_shared<detail::JobState>();
    if (count == 0 || !fn) {
        result->Finish(nullptr, {});
        return JobHandle(result);
    }
    auto run = std::make_shared<ParallelRun>();
    run->count = count;
    run->batch = std::max<std::size_t>(1, batch);
    // Rounds up: 10 indexes in batches of 4 give (10 + 3) / 4 = 3 batches, the last holding
    // indexes 8 and 9.
    run->batches = (count + run->batch - 1) / run->batch;
    run->fn = &fn;

    // One batch is left to the caller: 3 batches and 7 workers make 2 helpers, and a single batch
    // makes none.
    const std::size_t helpers = std::min(ThePool().Size(), run->batches - 1);
    for (std::size_t i = 0; i < helpers; ++i) {
        // Dropping a helper needs no action, as the caller waits for batches and not for helpers.
        ThePool().Push(Pool::Entry{[run] { run->RunBatches(); }, [] {}});
    }
    // The caller works too, so this finishes even when every worker is busy (or is the caller).
    run->RunBatches();
    {
        std::unique_lock lock(run->mutex);
        run->allDone.wait(lock, [&] { return run->done.load() == run->batches; });
    }
    // Read without the mutex: all batches are counted by now, and an exception is stored before
    // its batch is counted.
    if (run->exception) {
        result->Finish(run->exception, Describe(run->exception));
    } else {
        result->Finish(nullptr, {});
    }
    return JobHandle(result);
}

std::size_t Jobs::WorkerCount() { return ThePool().Size(); }

}  // namespace vanta

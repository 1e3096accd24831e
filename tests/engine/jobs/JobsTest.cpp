/*
 * Checks the job pool from the caller's side: Run puts a function on a worker and returns a
 * handle, which can be waited on, polled or asked for its error, and ParallelFor spreads an index
 * range over the pool. The jobs capture locals of the test by reference, so each test sees its
 * jobs finished before those locals go away.
 */
#include "engine/jobs/Jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vanta {
namespace {

TEST(JobsTest, ResultIsVisibleAfterWaitAndRanOnAWorker) {
    int result = 0;
    std::thread::id ranOn;
    // The two results are plain variables without a lock. Reading them is correct only after Wait,
    // which orders the job's writes before the reads that follow.
    JobHandle job = Jobs::Run([&] {
        ranOn = std::this_thread::get_id();
        result = 42;
    });
    EXPECT_TRUE(job.Wait());
    EXPECT_TRUE(job.IsCompleted());
    EXPECT_EQ(result, 42);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(job.Error().empty());
    EXPECT_GE(Jobs::WorkerCount(), 1u);
}

TEST(JobsTest, CompletionCanBePolled) {
    // The flag holds the job open, so the first check finds it unfinished whatever the timing.
    std::atomic<bool> release{false};
    JobHandle job = Jobs::Run([&] {
        while (!release.load()) std::this_thread::yield();
    });
    EXPECT_FALSE(job.IsCompleted());
    release = true;
    // Polled as a frame loop would; the bound only keeps a broken pool from hanging the test.
    for (int frame = 0; frame < 100000 && !job.IsCompleted(); ++frame) {
        // 100000 rounds of at least 100 microseconds give a slow machine ten seconds or more.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_TRUE(job.IsCompleted());
    EXPECT_FALSE(job.Failed());
}

TEST(JobsTest, ThrownExceptionIsReportedNotLost) {
    JobHandle failing = Jobs::Run([] { throw std::runtime_error("disk on fire"); });
    EXPECT_FALSE(failing.Wait());
    EXPECT_TRUE(failing.Failed());
    EXPECT_EQ(failing.Error(), "disk on fire");
    // The stored exception keeps its type, so a caller can rethrow it and catch it as usual.
    EXPECT_THROW(std::rethrow_exception(failing.Exception()), std::runtime_error);

    // An int carries no message, so the handle falls back to a fixed text.
    JobHandle odd = Jobs::Run([] { throw 7; });
    EXPECT_FALSE(odd.Wait());
    EXPECT_EQ(odd.Error(), "unknown exception");

    // The pool survives its jobs' failures.
    bool ran = false;
    EXPECT_TRUE(Jobs::Run([&] { ran = true; }).Wait());
    EXPECT_TRUE(ran);
}

TEST(JobsTest, EmptyHandleIsComplete) {
    JobHandle none;
    EXPECT_TRUE(none.IsCompleted());
    EXPECT_TRUE(none.Wait());
    EXPECT_TRUE(none.Error().empty());
}

TEST(JobsTest, ParallelForVisitsEveryIndexExactlyOnce) {
    struct Case {
        std::size_t count;
        std::size_t batch;
    };
    // Covers an empty range, a batch size of zero, an uneven split (1000 by 7 is 142 full batches
    // and 6 left over), one batch for everything and batches of a single index.
    for (const Case c : {Case{0, 4}, Case{1, 1}, Case{5, 0}, Case{1000, 7}, Case{1000, 1000}, Case{4096, 1}}) {
        SCOPED_TRACE(testing::Message() << c.count << " by " << c.batch);
        std::vector<std::atomic<int>> visits(c.count);
        JobHandle done = Jobs::ParallelFor(c.count, c.batch, [&](std::size_t i) { visits[i].fetch_add(1); });
        // Complete without a Wait, because ParallelFor returns only when the range is done.
        EXPECT_TRUE(done.IsCompleted());
        EXPECT_TRUE(done.Error().empty());
        for (std::size_t i = 0; i < c.count; ++i) ASSERT_EQ(visits[i].load(), 1) << "index " << i;
    }
}

TEST(JobsTest, ParallelForReportsTheFirstFailure) {
    JobHandle done = Jobs::ParallelFor(100, 3, [](std::size_t i) {
        // Just one index throws, so the expected message does not depend on which batch runs
        // first.
        if (i == 50) throw std::runtime_error("index 50 failed");
    });
    EXPECT_TRUE(done.IsCompleted());
    EXPECT_EQ(done.Error(), "index 50 failed");
}

TEST(JobsTest, ParallelForInsideJobsDoesNotDeadlock) {
    // More jobs than workers, each waiting on a ParallelFor of its own: the callers must help.
    const std::size_t jobCount = Jobs::WorkerCount() + 2;
    std::atomic<int> total{0};
    std::vector<JobHandle> jobs;
    for (std::size_t j = 0; j < jobCount; ++j) {
        jobs.push_back(Jobs::Run([&] {
            JobHandle inner = Jobs::ParallelFor(64, 4, [&](std::size_t) { total.fetch_add(1); });
            inner.Wait();
        }));
    }
    for (auto& job : jobs) EXPECT_TRUE(job.Wait());
    // With 4 workers, for example, 6 jobs add 64 each, which makes 384.
    EXPECT_EQ(total.load(), static_cast<int>(jobCount * 64));
}

}  // namespace
}  // namespace vanta

/*
 * Exercises a download that streams its body to a local file, covering chunking, progress,
 * failures, disposal and use from a routine. Each request starts in its constructor and is then
 * driven by stepping frames while keepWaiting is asked. Downloader gives the live transfer state
 * until Dispose, whereas IsError, Progress and BodyMd5 are still read afterwards. The tests rely
 * on that order: counters first, then Dispose, then the file on disk.
 */
#include "delivery/transfer/SingleStreamingWebRequest.h"

#include <optional>

#include "runtime/Util.h"
#include "tests/delivery/transfer/TransferFixture.h"

namespace transfer_test {
namespace {

using CustomDownloader::SingleStreamingWebRequest;
using vanta::test::ServerFault;

using StreamingTest = TransferTest;

TEST_F(StreamingTest, StreamsAMultiMegabyteFileThrough64KiBChunksIntoAFreshFile) {
    // The size is 3158073 bytes, which is 48 full chunks of 65536 plus a tail of 12345, so at
    // least 48 chunks are expected below.
    const auto body = PatternBytes(3 * 1024 * 1024 + 12345);
    server.WriteFile("pkg/big.zip", body);
    // An older, longer file must be replaced, not overwritten in place.
    std::ofstream(Local("big.zip"), std::ios::binary) << std::string(4 * 1024 * 1024, 'x');

    SingleStreamingWebRequest request(server.Url("/pkg/big.zip"), Local("big.zip"), static_cast<int>(body.size()));
    std::vector<float> progress;
    request.OnProgress = [&](float p) { progress.push_back(p); };
    ASSERT_TRUE(WaitFor(request));

    // The downloader has to be inspected before Dispose, because the accessor returns null
    // afterwards.
    const auto* downloader = request.Downloader();
    ASSERT_NE(downloader, nullptr);
    EXPECT_EQ(downloader->LargestChunk(), 65536);
    EXPECT_GE(downloader->ChunkCount(), static_cast<int>(body.size() / 65536));
    EXPECT_TRUE(downloader->IsComplete());
    ASSERT_FALSE(progress.empty());
    // Sorted order allows equal neighbours, so frames in which nothing arrived may repeat a value,
    // but progress must not go backwards.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FLOAT_EQ(request.Progress(), 1.0f);

    request.Dispose();
    EXPECT_FALSE(request.IsError());
    EXPECT_EQ(request.Downloader(), nullptr);
    EXPECT_FLOAT_EQ(request.Progress(), 1.0f);
    // Vector equality includes the length, so leftover 'x' bytes from the older 4 MiB file would
    // fail here.
    EXPECT_TRUE(ReadBytes(Local("big.zip")) == body);
    // The digest taken as the chunks arrived is the file's.
    EXPECT_EQ(request.BodyMd5(), LuaFramework::Util::md5file(Local("big.zip")));
}

TEST_F(StreamingTest, ProgressFollowsTheServersContentLengthNotTheCallersSize) {
    constexpr std::size_t kSize = 200000;
    constexpr std::size_t kSentBeforeStall = 2 * 65536;
    server.WriteFile("a.zip", PatternBytes(kSize));
    server.SetFault("/a.zip", ServerFault{.stallAfterBytes = kSentBeforeStall});

    // One caller's size is far too small and the other far too large. With 131072 of 200000 bytes
    // received, progress must be about 0.655 both times; dividing by 10000000 would give about
    // 0.013 instead.
    for (const std::int64_t callersSize : {std::int64_t{1000}, std::int64_t{10'000'000}}) {
        SCOPED_TRACE(callersSize);
        SingleStreamingWebRequest request(server.Url("/a.zip"), Local("a.zip"), callersSize);
        // The server stalls after exactly this many bytes, so the state checked below holds still
        // while the request is unfinished.
        ASSERT_TRUE(StepUntil([&] { return request.Downloader()->ReceivedLength() >= std::int64_t{kSentBeforeStall}; }));
        EXPECT_TRUE(request.keepWaiting());
        EXPECT_EQ(request.Downloader()->ExpectedSize(), std::int64_t{kSize});
        EXPECT_NEAR(request.Progress(), static_cast<float>(kSentBeforeStall) / kSize, 1e-4);
        request.Dispose();
        EXPECT_TRUE(request.IsError()) << "disposed before the body was complete";
    }
}

TEST_F(StreamingTest, FailedTransfersEndTheWaitInErrorAndLogTheUrl) {
    struct Case {
        const char* name;
        ServerFault fault;
    };
    // The two mid-body cuts, at 100000 and 70000 bytes, both lie beyond one 65536-byte chunk and
    // short of the 300000-byte body, so these failures come after a good part of the body was
    // sent.
    const Case cases[] = {
        {"not found", ServerFault{.status = 404}},
        {"server error", ServerFault{.status = 500}},
        {"body cut off", ServerFault{.cutAfterBytes = 100000}},
        {"connection reset mid-body", ServerFault{.cutAfterBytes = 70000, .resetConnection = true}},
        {"connection reset before answering", ServerFault{.resetConnection = true}},
    };
    server.WriteFile("f.zip", PatternBytes(300000));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetFault("/f.zip", c.fault);
        // The log is emptied for each case because the URL is the same throughout, and the count
        // of one below must belong to this request alone.
        log.Clear();
        SingleStreamingWebRequest request(server.Url("/f.zip"), Local("f.zip"), 300000);
        ASSERT_TRUE(WaitFor(request));
        EXPECT_TRUE(request.IsError());
        // Asking again after the wait has ended must not log the failure a second time, which the
        // count on the next line confirms.
        EXPECT_FALSE(request.keepWaiting()) << "the wait stays ended";
        EXPECT_EQ(log.Count("SingleStreamingWebRequest fail:" + server.Url("/f.zip")), 1);
        EXPECT_TRUE(log.Contains(vanta::LogType::Error, "SingleStreamingWebRequest fail:"));
        request.Dispose();
        EXPECT_TRUE(request.IsError());
    }
}

TEST_F(StreamingTest, LocalFileThatCannotBeCreatedFailsAtOnceWithoutSending) {
    server.WriteFile("x.zip", "payload");
    // The inner folder makes "occupied" a non-empty directory, so it can't be opened as a file,
    // and its survival is checked at the end.
    fs::create_directories(Local("occupied/inner"));
    const std::string cases[] = {Local("missing/folder/x.zip"), Local("occupied")};
    for (const auto& localFile : cases) {
        SCOPED_TRACE(localFile);
        log.Clear();
        SingleStreamingWebRequest request(server.Url("/x.zip"), localFile, 7);
        // No frame has been stepped yet, so the failure must already be known when the constructor
        // returns.
        EXPECT_TRUE(request.IsError());
        EXPECT_FALSE(request.keepWaiting());
        EXPECT_TRUE(log.Contains(vanta::LogType::Error, "SingleStreamingWebRequest fail:" + server.Url("/x.zip")));
        request.Dispose();
        EXPECT_TRUE(request.IsError());
    }
    // A few frames give a wrongly sent request the chance to reach the server before its requests
    // are counted.
    Step(5);
    EXPECT_EQ(server.RequestCount("/x.zip"), 0u);
    EXPECT_TRUE(fs::is_directory(Local("occupied/inner")));
}

TEST_F(StreamingTest, ServerThatNeverAnswersWaitsUntilDisposed) {
    server.WriteFile("slow.zip", "never sent");
    server.SetFault("/slow.zip", ServerFault{.neverAnswer = true});
    SingleStreamingWebRequest request(server.Url("/slow.zip"), Local("slow.zip"), 10);
    int progressCalls = 0;
    request.OnProgress = [&](float) { ++progressCalls; };

    // The request sets no time-out of its own: fifteen seconds of frames later it is still waiting.
    for (int frame = 0; frame < 900; ++frame) {
        ASSERT_TRUE(request.keepWaiting());
        Step();
    }
    EXPECT_FALSE(request.IsError());
    EXPECT_EQ(vanta::WebRequest::activeCount(), 1u);

    request.Dispose();
    EXPECT_TRUE(request.IsError());
    EXPECT_EQ(vanta::WebRequest::activeCount(), 0u);
    Step(10);
    // The count equals the 900 keepWaiting calls in the loop: each call reports progress even
    // though nothing has arrived, and neither Dispose nor the ten later frames add a report.
    EXPECT_EQ(progressCalls, 900);
    // The stream is closed: the file can go.
    EXPECT_TRUE(fs::remove(Local("slow.zip")));
    // A second Dispose on a request already released must be harmless.
    request.Dispose();
}

// Released from the main thread while the transport thread is still reading: nothing more reaches
// the file, the file can go at once, and the transport lets go of the transfer.
TEST_F(StreamingTest, ReleasedMidStreamStopsWritingAndLeavesNoTransfer) {
    const auto body = PatternBytes(6 * 1024 * 1024);
    server.WriteFile("mid.zip", body);
    server.SetFault("/mid.zip", ServerFault{.stallAfterBytes = 2 * 1024 * 1024});
    auto request = std::make_unique<SingleStreamingWebRequest>(server.Url("/mid.zip"), Local("mid.zip"), 0);
    // Release happens once more than 65536 bytes have arrived. The server stalls at 2 MiB of 6
    // MiB, so the transfer can't have completed by then.
    ASSERT_TRUE(StepUntil([&] { return request->Downloader()->ReceivedLength() > 65536; }));
    // Dispose is not called first, so the destructor alone has to stop the transfer and close the
    // file.
    request.reset();
    const auto sizeAtRelease = fs::file_size(Local("mid.zip"));
    EXPECT_LT(sizeAtRelease, body.size());
    Step(30);
    EXPECT_EQ(fs::file_size(Local("mid.zip")), sizeAtRelease);
    EXPECT_TRUE(fs::remove(Local("mid.zip")));
    EXPECT_EQ(vanta::WebRequest::activeCount(), 0u);
}

TEST_F(StreamingTest, RoutineWaitsOnTheRequestAcrossFrames) {
    const auto body = PatternBytes(500000, 7);
    server.WriteFile("r.zip", body);
    bool finished = false;
    // Starting from true means the final check passes only if the routine really stored a
    // successful result.
    bool error = true;
    // The coroutine reaches its captures through this lambda object, so the lambda must stay alive
    // until the routine finishes; the StepUntil below keeps it in scope.
    auto routine = [&]() -> vanta::Routine {
        auto request = std::make_shared<SingleStreamingWebRequest>(server.Url("/r.zip"), Local("r.zip"), 0);
        co_await vanta::Wait(std::shared_ptr<vanta::WaitObject>(request));
        request->Dispose();
        // The error state is read after Dispose, so it also covers whatever Dispose does to finish
        // the file.
        error = request->IsError();
        finished = true;
    };
    vanta::StartRoutine(routine());
    ASSERT_TRUE(StepUntil([&] { return finished; }));
    EXPECT_FALSE(error);
    EXPECT_TRUE(ReadBytes(Local("r.zip")) == body);
}

}  // namespace
}  // namespace transfer_test

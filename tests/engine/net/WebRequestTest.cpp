/*
 * Drives WebRequest against a local ContentServer and checks what the caller, the download handler
 * and the server each see. After Send, a transport thread reads the network while Frame advances
 * the engine clock and calls PumpAll, which hands the body to the handler. The handlers write into
 * a HandlerLog or a file that outlives them, so a test can still look after the request is gone.
 * Failures are forced by setting a ServerFault on a path before the request is sent. Polling and
 * the list of active requests are static, so TearDown aborts what is left and restores the poll
 * wait.
 */
#include "engine/net/WebRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "engine/core/Time.h"
#include "tests/support/ContentServer.h"

namespace vanta {
namespace {

using test::ContentServer;
using test::ServerFault;

// The fixed seed makes the body the same on every run, and its irregular content makes a lost,
// repeated or shifted chunk show up in a comparison. Each byte is the low eight bits of one
// generator output.
std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// What a handler saw, kept outside the handler because the request owns and destroys it.
struct HandlerLog {
    // One entry per ReceiveData call, so the size of this vector also serves as the call count.
    std::vector<int> chunkSizes;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> contentLengths;
    // Set when a chunk arrives before a length was announced; it is not cleared again.
    bool dataBeforeLength = false;
    // A count instead of a flag, so that a second completion would be noticed.
    int completions = 0;
};

// Copies what the request delivers into the shared log and lets onData decide whether the transfer
// goes on. The log is shared because a test may release the request, and this handler with it, and
// then check that nothing more was recorded.
class RecordingHandler : public DownloadHandler {
public:
    // The assumed size is the total used for progress until ReceiveContentLength replaces it. With
    // 0, progress stays at 0 until a length is known.
    explicit RecordingHandler(std::shared_ptr<HandlerLog> log, std::uint64_t assumedSize = 0)
        : log_(std::move(log)), expected_(assumedSize) {}

    std::function<bool()> onData;  // decides the answer to each chunk; accepts when empty

    // The chunk is logged before onData is asked, so a refused chunk still counts as one call.
    bool ReceiveData(const std::uint8_t* data, int length) override {
        if (log_->contentLengths.empty()) log_->dataBeforeLength = true;
        log_->chunkSizes.push_back(length);
        log_->bytes.insert(log_->bytes.end(), data, data + length);
        received_ += static_cast<std::uint64_t>(length);
        // Must stay the last step: onData may drop the last reference to the request that owns
        // this handler, so no member may be touched after it.
        return onData ? onData() : true;
    }
    void ReceiveContentLength(std::uint64_t length) override {
        log_->contentLengths.push_back(length);
        expected_ = length;
    }
    void CompleteContent() override { ++log_->completions; }
    // A zero total would divide by zero, so it reports 0. The cap at 1 covers a body larger than
    // the assumed size.
    float GetProgress() override {
        return expected_ == 0 ? 0.0f : std::min(1.0f, static_cast<float>(received_) / static_cast<float>(expected_));
    }

private:
    std::shared_ptr<HandlerLog> log_;
    std::uint64_t expected_;
    std::uint64_t received_ = 0;
};

// Streams into a file, so the test can show a body never sits in memory whole.
class FileHandler : public DownloadHandler {
public:
    // Keeps references to the caller's counters, which therefore have to outlive the request that
    // owns this handler.
    FileHandler(const std::filesystem::path& path, int& largestChunk, int& chunks)
        : out_(path, std::ios::binary), largestChunk_(largestChunk), chunks_(chunks) {}
    bool ReceiveData(const std::uint8_t* data, int length) override {
        largestChunk_ = std::max(largestChunk_, length);
        ++chunks_;
        out_.write(reinterpret_cast<const char*>(data), length);
        // A failed write leaves the stream in an error state, which converts to false and refuses
        // the chunk, so a full disk ends the transfer.
        return static_cast<bool>(out_);
    }
    // Closing flushes the stream, so the test can read the file back while the request and its
    // handler still exist.
    void CompleteContent() override { out_.close(); }

private:
    std::ofstream out_;
    int& largestChunk_;
    int& chunks_;
};

class WebRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        // Lets a pump wait up to 5 ms, so that a loop of frames gives the transport real time to
        // work instead of running out of frames at once.
        WebRequest::SetPollWaitMilliseconds(5);
    }
    void TearDown() override {
        // Runs before the fixture's members are destroyed, so no transfer is still active when the
        // server goes away.
        WebRequest::AbortAll();
        WebRequest::SetPollWaitMilliseconds(0);
    }

    // One frame: the clock moves on, then the transfers.
    static void Frame(double seconds = 0.016) {
        // Moves engine time only, so a test can pass seconds of timeout without waiting for them.
        Time::Mutable().unscaledTime += seconds;
        WebRequest::PumpAll();
    }
    // Returns false when the frames run out, so a hung transfer fails the caller's assertion
    // instead of blocking the run.
    static bool PumpUntilDone(const WebRequest& request, int frames = 3000) {
        for (int i = 0; i < frames && !request.isDone(); ++i) Frame();
        return request.isDone();
    }
    // Does not assert that the request finished; callers that depend on it check isDone
    // themselves.
    static std::shared_ptr<WebRequest> Fetch(const std::string& url) {
        auto request = WebRequest::Get(url);
        request->Send();
        PumpUntilDone(*request);
        return request;
    }

    // A new server for each test, so files, faults and the request log do not carry over.
    ContentServer server;
};

TEST_F(WebRequestTest, BodyArrivesInMemoryAndHeadersReachTheServer) {
    server.WriteFile("a/b.txt", "hello there");
    auto request = WebRequest::Get(server.Url("/a/b.txt?v=12"));
    request->SetRequestHeader("X-Probe", "yes");
    request->Send();
    ASSERT_TRUE(PumpUntilDone(*request));

    EXPECT_FALSE(request->isNetworkError()) << request->error();
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(request->text(), "hello there");
    EXPECT_EQ(request->contentLength(), 11);
    EXPECT_FLOAT_EQ(request->downloadProgress(), 1.0f);

    const auto log = server.Requests();
    // Exactly one entry: the request was not sent twice. The server logs the path and the query
    // apart, without the question mark.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].path, "/a/b.txt");
    EXPECT_EQ(log[0].query, "v=12");
    EXPECT_EQ(log[0].header("X-Probe"), std::optional<std::string>("yes"));
}

TEST_F(WebRequestTest, EmptyHeaderValueIsSentNotDropped) {
    // Records the request head as raw text, which shows whether a header with an empty value was
    // really on the wire.
    test::RawRequestRecorder recorder;
    auto request = WebRequest::Get(recorder.Url("/probe"));
    request->SetRequestHeader("Accept-Encoding", "");
    request->Send();
    ASSERT_TRUE(PumpUntilDone(*request));
    EXPECT_EQ(request->text(), "ok");
    const auto heads = recorder.heads();
    ASSERT_EQ(heads.size(), 1u);
    // The surrounding line breaks pin the whole header line: name, colon and nothing after it.
    EXPECT_NE(heads[0].find("\r\nAccept-Encoding:\r\n"), std::string::npos) << heads[0];
}

TEST_F(WebRequestTest, ErrorStatusIsReportedWithoutNetworkError) {
    server.SetFault("/broken.txt", ServerFault{.status = 503});
    // The file exists, so the 503 can only come from the fault and not from a failed lookup.
    server.WriteFile("broken.txt", "unused");
    for (const auto& [path, status] : {std::pair{"/missing.txt", 404L}, std::pair{"/broken.txt", 503L}}) {
        auto request = Fetch(server.Url(path));
        ASSERT_TRUE(request->isDone()) << path;
        EXPECT_EQ(request->responseCode(), status) << path;
        // An error status is still a complete HTTP answer. Callers have to look at responseCode as
        // well as isNetworkError to know whether they got the file.
        EXPECT_FALSE(request->isNetworkError()) << path;
    }
}

TEST_F(WebRequestTest, StreamingHandlerGetsFullBuffersAndNeverTheWholeBody) {
    // 197842 bytes: three full buffers of 65536 and a rest of 1234, hence the four chunks expected
    // below.
    const auto body = RandomBytes(3 * 65536 + 1234);
    server.WriteFile("big.bin", body);
    auto log = std::make_shared<HandlerLog>();
    auto request = WebRequest::Get(server.Url("/big.bin"));
    request->SetDownloadHandler(std::make_unique<RecordingHandler>(log), 65536);
    request->Send();
    ASSERT_TRUE(PumpUntilDone(*request));

    EXPECT_FALSE(request->isNetworkError()) << request->error();
    // With a handler set, the request keeps no copy of the body itself.
    EXPECT_TRUE(request->data().empty());
    EXPECT_EQ(log->bytes, body);
    EXPECT_EQ(log->completions, 1);
    ASSERT_EQ(log->chunkSizes.size(), 4u);
    // A chunk is handed over only when the buffer is full; the last one carries whatever remains.
    for (std::size_t i = 0; i + 1 < log->chunkSizes.size(); ++i) EXPECT_EQ(log->chunkSizes[i], 65536);
    EXPECT_EQ(log->chunkSizes.back(), 1234);
    EXPECT_EQ(request->downloadedBytes(), body.size());
}

TEST_F(WebRequestTest, LargeFileStreamsToDiskThroughOneBuffer) {
    // 8 MiB is 8388608 bytes, or 128 chunks of 65536. No buffer size is passed below, so the
    // counts also pin the default.
    const auto body = RandomBytes(8 << 20, 3);
    server.WriteFile("large.bin", body);
    const auto target = server.root() / "copy.bin";
    int largestChunk = 0, chunks = 0;
    auto request = WebRequest::Get(server.Url("/large.bin"));
    request->SetDownloadHandler(std::make_unique<FileHandler>(target, largestChunk, chunks));
    request->Send();
    // Far more frames than the default, since the body is large and each chunk goes to disk.
    ASSERT_TRUE(PumpUntilDone(*request, 20000));

    ASSERT_FALSE(request->isNetworkError()) << request->error();
    EXPECT_EQ(largestChunk, 65536);
    EXPECT_EQ(chunks, 128);
    std::ifstream in(target, std::ios::binary);
    const std::vector<std::uint8_t> copy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(copy == body);
}

// The transport reads on while the frame sleeps; a frame that takes long lets it fill the request's
// queue, which pauses the transfer until the main thread makes room. Every byte still arrives once,
// in order, and an observer sees the same bytes on the transport thread.
TEST_F(WebRequestTest, ABodyLargerThanTheQueueSurvivesLongFramesAndReachesTheObserverToo) {
    // 56 MiB, or 896 chunks of 65536, so that the queue can fill during a long frame.
    const auto body = RandomBytes(56 << 20, 5);
    server.WriteFile("huge.bin", body);
    // Observe runs on the transport thread and takes no lock, so the test reads the bytes only
    // after the request is done.
    struct Copy : BodyObserver {
        std::vector<std::uint8_t> bytes;
        void Observe(const std::uint8_t* data, std::size_t length) override { bytes.insert(bytes.end(), data, data + length); }
    };
    auto observed = std::make_shared<Copy>();
    auto log = std::make_shared<HandlerLog>();
    auto request = WebRequest::Get(server.Url("/huge.bin"));
    request->SetDownloadHandler(std::make_unique<RecordingHandler>(log), 65536);
    request->SetBodyObserver(observed);
    request->Send();
    for (int i = 0; i < 20000 && !request->isDone(); ++i) {
        // Every fourth frame is a long one. During the sleep nothing is pumped, so the transport
        // keeps adding to the queue with nobody emptying it.
        if (i % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(40));
        Frame();
    }
    ASSERT_TRUE(request->isDone());
    ASSERT_FALSE(request->isNetworkError()) << request->error();
    EXPECT_TRUE(log->bytes == body);
    EXPECT_TRUE(observed->bytes == body);
    EXPECT_EQ(log->completions, 1);
    // Pausing and resuming must not split a buffer: every chunk but the last is still full.
    for (std::size_t i = 0; i + 1 < log->chunkSizes.size(); ++i) ASSERT_EQ(log->chunkSizes[i], 65536) << i;
}

// A slow handler spends each pump's budget within a few chunks: the transfer is held by the
// transport and resumed by the next pump, so a pump stays short and no byte is lost or repeated.
TEST_F(WebRequestTest, APumpStopsAtItsBudgetAndTheNextOneGoesOnWhereItStopped) {
    // 4 MiB gives 64 chunks; at 3 ms each the handler alone needs about 192 ms.
    const auto body = RandomBytes(4 << 20, 9);
    server.WriteFile("slow.bin", body);
    auto log = std::make_shared<HandlerLog>();
    auto handler = std::make_unique<RecordingHandler>(log);
    handler->onData = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        return true;
    };
    auto request = WebRequest::Get(server.Url("/slow.bin"));
    request->SetDownloadHandler(std::move(handler), 65536);
    request->Send();
    int pumps = 0;
    for (; !request->isDone() && pumps < 5000; ++pumps) Frame();
    ASSERT_TRUE(request->isDone());
    EXPECT_FALSE(request->isNetworkError()) << request->error();
    EXPECT_TRUE(log->bytes == body);
    EXPECT_EQ(log->completions, 1);
    // 64 chunks of 3 ms; a pump takes its budget plus at most one transport read (8 chunks).
    EXPECT_GE(pumps, 4);
}

TEST_F(WebRequestTest, ServerContentLengthReplacesTheAssumedSize) {
    server.WriteFile("sized.bin", RandomBytes(5000));
    auto log = std::make_shared<HandlerLog>();
    auto request = WebRequest::Get(server.Url("/sized.bin"));
    // If the server's length did not replace this, progress would end at 5000 / 100000 = 0.05
    // instead of 1.
    request->SetDownloadHandler(std::make_unique<RecordingHandler>(log, /*assumedSize=*/100000));
    request->Send();
    ASSERT_TRUE(PumpUntilDone(*request));

    EXPECT_EQ(log->contentLengths, std::vector<std::uint64_t>{5000});
    // The length has to come before the first chunk, so a handler can prepare for the size before
    // data arrives.
    EXPECT_FALSE(log->dataBeforeLength);
    EXPECT_FLOAT_EQ(request->downloadProgress(), 1.0f);
}

TEST_F(WebRequestTest, TruncatedBodyIsANetworkErrorNeverASuccess) {
    const auto body = RandomBytes(200000);
    struct Case {
        const char* name;
        ServerFault fault;
    };
    // Each case ends the connection before the promised length is reached. In the second the whole
    // body of 200000 bytes arrives, but 205000 were announced, so it still counts as cut short.
    const std::vector<Case> cases = {
        {"cut off", ServerFault{.cutAfterBytes = 70000}},
        {"length promised beyond the file", ServerFault{.contentLength = body.size() + 5000}},
        {"reset mid-body", ServerFault{.cutAfterBytes = 70000, .resetConnection = true}},
        {"reset before answering", ServerFault{.resetConnection = true}},
    };
    // Both ways of receiving are covered, since the in-memory body and a handler must report the
    // same failure.
    for (bool streaming : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (streaming ? " (streaming)" : " (in memory)"));
            server.WriteFile("cut.bin", body);
            server.SetFault("/cut.bin", c.fault);
            auto log = std::make_shared<HandlerLog>();
            auto request = WebRequest::Get(server.Url("/cut.bin"));
            if (streaming) request->SetDownloadHandler(std::make_unique<RecordingHandler>(log));
            request->Send();
            ASSERT_TRUE(PumpUntilDone(*request));
            EXPECT_TRUE(request->isNetworkError());
            EXPECT_FALSE(request->error().empty());
            // CompleteContent means the whole body arrived. A handler that finalises a file there
            // must not be called for a partial one.
            EXPECT_EQ(log->completions, 0);
            // 205000 is the largest length promised in these cases, and no failed transfer may
            // claim to have reached it.
            EXPECT_LT(request->downloadedBytes(), body.size() + 5000);
        }
    }
}

TEST_F(WebRequestTest, LengthAnnouncedShorterThanTheBodyYieldsOnlyTheAnnouncedBytes) {
    const auto body = RandomBytes(10000);
    server.WriteFile("long.bin", body);
    // Content-Length ends the body for an HTTP client, so the 4000 announced bytes are a complete
    // answer and the other 6000 are not part of it.
    server.SetFault("/long.bin", ServerFault{.contentLength = 4000});
    auto request = Fetch(server.Url("/long.bin"));
    ASSERT_TRUE(request->isDone());
    EXPECT_FALSE(request->isNetworkError()) << request->error();
    ASSERT_EQ(request->data().size(), 4000u);
    EXPECT_TRUE(std::equal(request->data().begin(), request->data().end(), body.begin()));
}

TEST_F(WebRequestTest, ABodyCapStopsWhatIsAnnouncedOrSentBeyondIt) {
    server.WriteFile("ten.bin", RandomBytes(10000));
    struct Case {
        std::uint64_t cap;
        std::optional<std::size_t> announced;
        bool ok;
    };
    // A body of exactly the cap passes, as the limit is inclusive. The other two exceed it, one by
    // the 10000 bytes of the file and one by an announced length of 20000.
    for (const Case& c : {Case{10000, std::nullopt, true}, Case{4000, std::nullopt, false}, Case{4000, 20000, false}}) {
        SCOPED_TRACE(c.cap);
        if (c.announced) server.SetFault("/ten.bin", ServerFault{.contentLength = c.announced});
        auto request = WebRequest::Get(server.Url("/ten.bin"));
        request->SetMaxBodyBytes(c.cap);
        request->Send();
        ASSERT_TRUE(PumpUntilDone(*request));
        EXPECT_EQ(!request->isNetworkError(), c.ok) << request->error();
        // Holds for the failed cases too: what was kept before the stop never goes beyond the cap.
        EXPECT_LE(request->data().size(), c.cap);
        // Otherwise a false length would carry over to the next case, which may set no fault of
        // its own.
        server.ClearFaults();
    }
}

TEST_F(WebRequestTest, SilentServerTimesOutOnTheEngineClock) {
    server.SetFault("/silent.txt", ServerFault{.neverAnswer = true});
    auto request = WebRequest::Get(server.Url("/silent.txt"));
    request->SetTimeout(5.0);
    request->Send();
    // Four frames bring the request to 4 s, still inside the limit. The fifth reaches exactly 5 s,
    // and that already counts as timed out.
    for (int second = 1; second < 5; ++second) {
        Frame(1.0);
        EXPECT_FALSE(request->isDone()) << "after " << second << " s";
    }
    Frame(1.0);
    ASSERT_TRUE(request->isDone());
    EXPECT_TRUE(request->isNetworkError());
    EXPECT_EQ(request->error(), "Request timeout");
    // A request that timed out must also leave the active list, or later pumps would keep visiting
    // it.
    EXPECT_EQ(WebRequest::activeCount(), 0u);
}

TEST_F(WebRequestTest, StoppedServerFailsTheRequestsItHeld) {
    server.WriteFile("slow.txt", "late");
    // Much longer than the test takes, so the server is still holding the requests when it stops.
    server.SetFault("/slow.txt", ServerFault{.delaySeconds = 30.0});
    std::vector<std::shared_ptr<WebRequest>> requests;
    for (int i = 0; i < 3; ++i) {
        requests.push_back(WebRequest::Get(server.Url("/slow.txt")));
        requests.back()->Send();
    }
    while (server.RequestCount("/slow.txt") < 3) Frame();
    // Stopped only after the server has counted all three requests, so they fail as held
    // connections and not as refused ones.
    server.Stop();
    for (auto& request : requests) {
        ASSERT_TRUE(PumpUntilDone(*request));
        EXPECT_TRUE(request->isNetworkError());
    }
    // Sent after the stop, so this one covers a server that is no longer there.
    auto refused = Fetch(server.Url("/slow.txt"));
    EXPECT_TRUE(refused->isNetworkError());
}

TEST_F(WebRequestTest, FileUrlsReadLocalFiles) {
    server.WriteFile("local.txt", "from disk");
    auto found = Fetch("file://" + (server.root() / "local.txt").string());
    EXPECT_FALSE(found->isNetworkError()) << found->error();
    // A file has no HTTP status, so 0 is normal here and success has to be read from
    // isNetworkError.
    EXPECT_EQ(found->responseCode(), 0);
    EXPECT_EQ(found->text(), "from disk");

    auto missing = Fetch("file://" + (server.root() / "absent.txt").string());
    EXPECT_TRUE(missing->isNetworkError());
}

TEST_F(WebRequestTest, OnlyHttpHttpsAndFileAreFetchedAndRedirectsStayOnHttp) {
    server.WriteFile("target.txt", "landed");
    server.SetFault("/to-http", ServerFault{.redirectTo = server.Url("/target.txt")});
    // The target is a real file that a direct file URL could read, so only the rule on redirects
    // can keep its text out of the answer.
    server.SetFault("/to-file", ServerFault{.redirectTo = "file://" + (server.root() / "target.txt").string()});
    server.SetFault("/to-ftp", ServerFault{.redirectTo = "ftp://127.0.0.1/target.txt"});

    auto followed = Fetch(server.Url("/to-http"));
    EXPECT_FALSE(followed->isNetworkError()) << followed->error();
    EXPECT_EQ(followed->responseCode(), 200);
    EXPECT_EQ(followed->text(), "landed");

    for (const auto& url : {server.Url("/to-file"), server.Url("/to-ftp"), std::string("ftp://127.0.0.1:1/x"),
                            std::string("gopher://127.0.0.1:1/x")}) {
        auto refused = Fetch(url);
        EXPECT_TRUE(refused->isDone()) << url;
        EXPECT_TRUE(refused->isNetworkError()) << url;
        // Checks the content as well as the error, since a refused request must not hand over the
        // file's text either.
        EXPECT_NE(refused->text(), "landed") << url;
    }
}

TEST_F(WebRequestTest, AbortAndReleaseStopHandlerCalls) {
    server.WriteFile("stream.bin", RandomBytes(1 << 20));
    // The server goes silent after 300000 of 1048576 bytes, which keeps both transfers open in
    // mid-body until the test ends them.
    server.SetFault("/stream.bin", ServerFault{.stallAfterBytes = 300000});
    auto abortedLog = std::make_shared<HandlerLog>();
    auto releasedLog = std::make_shared<HandlerLog>();
    auto aborted = WebRequest::Get(server.Url("/stream.bin"));
    auto released = WebRequest::Get(server.Url("/stream.bin"));
    aborted->SetDownloadHandler(std::make_unique<RecordingHandler>(abortedLog));
    released->SetDownloadHandler(std::make_unique<RecordingHandler>(releasedLog));
    aborted->Send();
    released->Send();
    // Waits until both handlers have had a chunk, so the stop hits transfers that are really
    // delivering.
    for (int i = 0; i < 3000 && (abortedLog->chunkSizes.empty() || releasedLog->chunkSizes.empty()); ++i) Frame();
    ASSERT_FALSE(abortedLog->chunkSizes.empty());
    ASSERT_FALSE(releasedLog->chunkSizes.empty());

    aborted->Abort();
    // The last reference, so the request is destroyed while its transfer is open. Abort above
    // stops the other one but leaves its object to be inspected.
    released.reset();
    // Counted after both were stopped; from here on the numbers must not change.
    const auto abortedCalls = abortedLog->chunkSizes.size();
    const auto releasedCalls = releasedLog->chunkSizes.size();
    // Enough frames for data that was already queued or on its way to turn up if it were still
    // delivered.
    for (int i = 0; i < 50; ++i) Frame();

    EXPECT_EQ(abortedLog->chunkSizes.size(), abortedCalls);
    EXPECT_EQ(releasedLog->chunkSizes.size(), releasedCalls);
    EXPECT_EQ(abortedLog->completions + releasedLog->completions, 0);
    EXPECT_TRUE(aborted->isDone());
    // An abort ends like a failed transfer: done, with a network error.
    EXPECT_TRUE(aborted->isNetworkError());
    EXPECT_EQ(WebRequest::activeCount(), 0u);
    // The transport forgets both and, with nothing left to do, its thread ends.
    for (int i = 0; i < 200 && WebRequest::transportThreadRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(WebRequest::transportThreadRunning());
}

// Releases at every stage (before a byte arrived, mid-body with the queue filling, right as the body
// ends) never call a handler afterwards nor leave the transport holding a request.
TEST_F(WebRequestTest, ReleaseAtAnyMomentIsSafe) {
    server.WriteFile("any.bin", RandomBytes(3 << 20, 11));
    auto log = std::make_shared<HandlerLog>();
    // The round picks the moment of release: round % 6 gives 0 to 5 frames of pumping, and each
    // third round adds a sleep of up to 21 ms in which only the transport works.
    for (int round = 0; round < 24; ++round) {
        auto request = WebRequest::Get(server.Url("/any.bin"));
        request->SetDownloadHandler(std::make_unique<RecordingHandler>(log));
        request->Send();
        for (int frame = 0; frame < round % 6; ++frame) Frame();
        if (round % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(round));
        request.reset();
        // The log is shared by all rounds, so the counts are taken anew after each release and
        // compared after one more frame.
        const auto calls = log->chunkSizes.size();
        const auto completions = log->completions;
        Frame();
        EXPECT_EQ(log->chunkSizes.size(), calls) << "round " << round;
        EXPECT_EQ(log->completions, completions) << "round " << round;
    }
    // And one released while its full queue holds the transfer paused.
    server.WriteFile("full.bin", RandomBytes(40 << 20, 12));
    auto paused = WebRequest::Get(server.Url("/full.bin"));
    paused->SetDownloadHandler(std::make_unique<RecordingHandler>(log));
    paused->Send();
    // No pump runs during this wait, so the 40 MiB body piles up in the queue until the transport
    // has to pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    paused.reset();
    const auto calls = log->chunkSizes.size();
    Frame();
    EXPECT_EQ(log->chunkSizes.size(), calls);

    EXPECT_EQ(WebRequest::activeCount(), 0u);
    for (int i = 0; i < 200 && WebRequest::transportThreadRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(WebRequest::transportThreadRunning());
}

TEST_F(WebRequestTest, HandlerRefusingDataEndsTheTransferAsNetworkError) {
    server.WriteFile("refused.bin", RandomBytes(300000));
    auto log = std::make_shared<HandlerLog>();
    auto handler = std::make_unique<RecordingHandler>(log);
    // Refuses the first chunk. It is still logged, so one recorded chunk is expected, where the
    // full 300000 bytes would give five.
    handler->onData = [] { return false; };
    auto request = WebRequest::Get(server.Url("/refused.bin"));
    request->SetDownloadHandler(std::move(handler));
    request->Send();
    ASSERT_TRUE(PumpUntilDone(*request));
    EXPECT_TRUE(request->isNetworkError());
    EXPECT_EQ(log->chunkSizes.size(), 1u);
    EXPECT_EQ(log->completions, 0);
}

TEST_F(WebRequestTest, HandlerMayAbortOrDropItsOwnRequestAndStartAnother) {
    server.WriteFile("first.bin", RandomBytes(500000));
    server.WriteFile("second.txt", "second");
    auto log = std::make_shared<HandlerLog>();
    auto first = WebRequest::Get(server.Url("/first.bin"));
    std::shared_ptr<WebRequest> second;
    auto handler = std::make_unique<RecordingHandler>(log);
    // Captures the test's variables by reference, so they have to stay alive for as long as the
    // handler can be called.
    handler->onData = [&] {
        first->Abort();
        first.reset();  // the last reference, inside the transport's callback
        // Starts a request from inside a pump, so the set of active requests changes while it is
        // being worked through.
        second = WebRequest::Get(server.Url("/second.txt"));
        second->Send();
        return true;
    };
    first->SetDownloadHandler(std::move(handler));
    first->Send();
    // Ends as soon as the handler has run. From then on first is null and must not be used.
    for (int i = 0; i < 3000 && !second; ++i) Frame();
    ASSERT_TRUE(second);
    ASSERT_TRUE(PumpUntilDone(*second));
    EXPECT_EQ(second->text(), "second");
    // Returning true does not bring more data after the abort; the whole 500000 bytes would have
    // taken eight chunks.
    EXPECT_EQ(log->chunkSizes.size(), 1u);
}

TEST_F(WebRequestTest, ManyConcurrentRequestsAllComplete) {
    std::vector<std::shared_ptr<WebRequest>> requests;
    for (int i = 0; i < 25; ++i) {
        server.WriteFile("many/" + std::to_string(i) + ".txt", "file " + std::to_string(i));
        requests.push_back(WebRequest::Get(server.Url("/many/" + std::to_string(i) + ".txt")));
        requests.back()->Send();
    }
    // Waits on the shared count instead of single requests, so it ends when none of the 25 is
    // active any more.
    for (int i = 0; i < 3000 && WebRequest::activeCount() > 0; ++i) Frame();
    for (int i = 0; i < 25; ++i) {
        EXPECT_FALSE(requests[i]->isNetworkError()) << requests[i]->error();
        // Each file has its own text, so bodies swapped between transfers would be noticed.
        EXPECT_EQ(requests[i]->text(), "file " + std::to_string(i));
    }
}

}  // namespace
}  // namespace vanta

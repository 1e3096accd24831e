/*
 * Runs in-memory downloads against a loopback content server and checks when the wait ends,
 * whether an error is reported and that the body matches. A transfer starts on construction and
 * moves on as frames are stepped, so the tests construct, step through WaitFor or Step, read the
 * results, and call Dispose last. The final test compares raw request heads from both transfer
 * kinds.
 */
#include "delivery/transfer/SimpleDownload.h"

#include <functional>
#include <memory>

#include "delivery/transfer/SingleStreamingWebRequest.h"
#include "tests/delivery/transfer/TransferFixture.h"

namespace transfer_test {
namespace {

using CustomDownloader::SimpleDownload;
using CustomDownloader::SingleStreamingWebRequest;
using vanta::test::ServerFault;

using SimpleDownloadTest = TransferTest;

TEST_F(SimpleDownloadTest, KeepsTheBodyInMemoryOnlyWhenTheAnswerIsWhole) {
    struct Case {
        const char* name;
        ServerFault fault;
        bool expectError;
    };
    const Case cases[] = {
        {"served", ServerFault{}, false},
        {"not found", ServerFault{.status = 404}, true},
        {"redirected", ServerFault{.redirectTo = "/target.lua", .times = 1}, false},
        {"body cut off", ServerFault{.cutAfterBytes = 1000}, true},
        {"connection reset", ServerFault{.resetConnection = true}, true},
    };
    // The 5000-byte body is longer than the 1000-byte cut, so that case ends with a short answer.
    // Both paths hold the same bytes, so the redirected case can share the comparison below.
    const auto body = PatternBytes(5000, 3);
    server.WriteFile("file.lua", body);
    server.WriteFile("target.lua", body);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearFaults();
        server.SetFault("/file.lua", c.fault);
        SimpleDownload download(server.Url("/file.lua"));
        EXPECT_TRUE(download.isLoading());
        ASSERT_TRUE(WaitFor(download));
        EXPECT_FALSE(download.isLoading());
        EXPECT_EQ(download.isError(), c.expectError);
        if (!c.expectError) {
            EXPECT_TRUE(download.Data() == body);
        }
        download.Dispose();
        EXPECT_FALSE(download.keepWaiting()) << "without a request there is nothing to wait for";
    }
}

TEST_F(SimpleDownloadTest, DisposeStopsARunningTransfer) {
    server.WriteFile("held.lua", "x");
    server.SetFault("/held.lua", ServerFault{.neverAnswer = true});
    SimpleDownload download(server.Url("/held.lua"));
    Step(30);
    EXPECT_TRUE(download.keepWaiting());
    download.Dispose();
    // No frame is stepped between Dispose and this check, so the request has to be released inside
    // Dispose itself.
    EXPECT_EQ(vanta::WebRequest::activeCount(), 0u);
    EXPECT_FALSE(download.keepWaiting());
    Step(5);
}

// Both transfers ask for the body as stored: "Accept-Encoding" with an empty value.
TEST_F(SimpleDownloadTest, TransfersSendAnEmptyAcceptEncodingHeader) {
    vanta::test::RawRequestRecorder recorder("body");
    const std::function<std::shared_ptr<vanta::WaitObject>()> makers[] = {
        [&] { return std::make_shared<SimpleDownload>(recorder.Url("/simple")); },
        [&] { return std::make_shared<SingleStreamingWebRequest>(recorder.Url("/stream"), Local("s.bin"), 4); },
    };
    for (const auto& make : makers) {
        auto transfer = make();
        ASSERT_TRUE(WaitFor(*transfer));
    }
    const auto heads = recorder.heads();
    ASSERT_EQ(heads.size(), 2u);
    for (const auto& head : heads) {
        SCOPED_TRACE(head);
        // The match runs from the preceding line break to the one right after the colon, so a
        // value such as "gzip", or even a space after the colon, fails it.
        EXPECT_NE(head.find("\r\nAccept-Encoding:\r\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace transfer_test

#pragma once
// One GET whose body streams straight into a local file through a 64 KiB buffer, for archives and
// other files too large to hold in memory.
//
//   auto request = std::make_shared<SingleStreamingWebRequest>(url, localFile, expectedSize);
//   request->OnProgress = [](float p) { ... };
//   co_await vanta::Wait(request);
//   request->Dispose();
//   if (request->IsError()) ...
//
// The transfer starts in the constructor. The local file is deleted and created anew; when that
// fails the request is in error at once and nothing is sent. Without limits there is no time-out:
// a server that never answers keeps the request waiting until it is disposed. A request disposed
// before it finished, or whose file could not be written completely, reads as an error (and
// ReleaseError() says why the file could not be finished). A partly written file is left for the
// caller to remove. With Limits::resumeFrom the file is continued instead (see there).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "delivery/transfer/BaseCustomWebRequest.h"
#include "delivery/transfer/SingleStreamingDownloader.h"
#include "engine/net/WebRequest.h"

namespace CustomDownloader {

class SingleStreamingWebRequest final : public BaseCustomWebRequest {
public:
    static constexpr std::size_t kReceiveBufferSize = 65536;

    struct Limits {
        // The most body bytes accepted (0: any); see vanta::WebRequest::SetMaxBodyBytes.
        std::int64_t maxBytes = 0;
        // Seconds of unscaled engine time without a new byte after which the request fails
        // (0: wait for ever).
        double stallSeconds = 0.0;
        // Bytes of the local file already fetched: when the file holds exactly that many, it is
        // kept and the rest is asked for ("Range: bytes=N-"). A 206 answer is appended; any other
        // answer starts the file over.
        std::int64_t resumeFrom = 0;
    };

    SingleStreamingWebRequest(std::string webUrl, std::string localFile, std::int64_t totalSize);
    SingleStreamingWebRequest(std::string webUrl, std::string localFile, std::int64_t totalSize, Limits limits);
    ~SingleStreamingWebRequest() override;
    SingleStreamingWebRequest(const SingleStreamingWebRequest&) = delete;
    SingleStreamingWebRequest& operator=(const SingleStreamingWebRequest&) = delete;

    bool keepWaiting() override;
    float Progress() const override;
    void Dispose() override;

    const std::string& WebUrl() const { return _webUrl; }
    const std::string& LocalFile() const { return _localFile; }
    // The handler while the request lives; nullptr before sending succeeded and after Dispose().
    const SingleStreamingDownloader* Downloader() const { return _downloader; }
    // The response's status as last seen (also after Dispose()); 0 while none is known.
    long ResponseCode() const { return _responseCode; }
    // The failure was the network's (no connection, reset, time-out, stall, a short body), not an
    // answer's status or the file's.
    bool WasNetworkError() const { return _networkError; }
    // The server answered the range request with the rest of the file.
    bool Resumed() const { return _resumed; }
    // Why the last Dispose() could not release everything cleanly (the file did not take every
    // byte, a release step threw); empty otherwise.
    const std::string& ReleaseError() const { return _releaseError; }
    // After Dispose(): MD5 of the body written to the file, taken as the bytes arrived, so checking
    // a finished download reads nothing again; empty when the transfer did not finish.
    const std::string& BodyMd5() const { return _bodyMd5; }

private:
    void FailToStart(const std::string& reason);
    void Send(std::int64_t totalSize);

    std::string _webUrl;
    std::string _localFile;
    std::shared_ptr<std::ofstream> _fs;
    std::shared_ptr<vanta::WebRequest> _request;
    // Owned by _request, which releases it with itself.
    SingleStreamingDownloader* _downloader = nullptr;
    float _lastProgress = 0.0f;
    bool _failureLogged = false;
    Limits _limits;
    std::uint64_t _bytesAtLastActivity = 0;
    double _lastActivityTime = 0.0;
    std::string _releaseError;
    std::string _bodyMd5;
    long _responseCode = 0;
    bool _networkError = false;
    bool _resumed = false;
};

}  // namespace CustomDownloader

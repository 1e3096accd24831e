#pragma once
// One GET whose body is kept in memory, for the small files of a per-file update.
//
// The transfer starts in the constructor; wait on the object, then read isError() and Data().
// A network error, or a finished answer whose status is not 200, is an error. There is no
// time-out; Dispose() (or destruction) stops a transfer that is still running.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "delivery/transfer/BaseDownloader.h"
#include "engine/core/Delegate.h"
#include "engine/net/WebRequest.h"

namespace CustomDownloader {

class SimpleDownload final : public BaseDownloader {
public:
    // The largest body taken into memory; a larger one (announced or sent) is an error.
    static constexpr std::uint64_t kMaxBodyBytes = 128u << 20;

    // The progress callback is accepted for the callers' sake and never called.
    explicit SimpleDownload(std::string url, vanta::Callback<float> OnProgress = {});
    ~SimpleDownload() override;
    SimpleDownload(const SimpleDownload&) = delete;
    SimpleDownload& operator=(const SimpleDownload&) = delete;

    bool keepWaiting() override;
    void Dispose() override;

    // The body, once the transfer succeeded.
    const std::vector<std::uint8_t>& Data() const { return _data; }
    bool isLoading() const { return _isLoading; }
    // How the transfer ended, kept after Dispose(): a network error, and the answer's status (0:
    // none).
    bool isNetworkError() const { return _networkError; }
    long responseCode() const { return _responseCode; }

private:
    bool _isLoading = false;
    bool _networkError = false;
    long _responseCode = 0;
    std::shared_ptr<vanta::WebRequest> _request;
    std::vector<std::uint8_t> _data;
};

}  // namespace CustomDownloader

/*
 * Streams one HTTP GET into a local file and reports through polling how it went. The constructor
 * settles the file first, either continuing a partial one or deleting and recreating it, and sends
 * only once a stream is open. The stream is shared with the download handler, while the request
 * owns that handler and this class keeps a plain pointer to it for progress and the MD5. Each
 * keepWaiting() call reports progress and looks for a bad status, the end or a stall. Dispose()
 * then closes the file and takes the final results, so the error state is complete only after it.
 */
#include "delivery/transfer/SingleStreamingWebRequest.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace CustomDownloader {

namespace {

// Opening must fail when the file exists, so that nobody else's file is ever appended to or
// reused; the old file was deleted just before.
constexpr std::ios::openmode ExclusiveCreation() {
#if defined(__cpp_lib_ios_noreplace)
    return std::ios::noreplace;
#elif defined(__GLIBCXX__)
    return std::ios_base::__noreplace;
#else
    return std::ios::openmode{};
#endif
}

}  // namespace

SingleStreamingWebRequest::SingleStreamingWebRequest(std::string webUrl, std::string localFile, std::int64_t totalSize)
    : SingleStreamingWebRequest(std::move(webUrl), std::move(localFile), totalSize, Limits{}) {}

SingleStreamingWebRequest::SingleStreamingWebRequest(std::string webUrl, std::string localFile, std::int64_t totalSize,
                                                     Limits limits)
    : _webUrl(std::move(webUrl)), _localFile(std::move(localFile)), _limits(limits) {
    namespace fs = std::filesystem;
    const fs::path path(_localFile);
    std::error_code error;
    // symlink_status does not follow links, so a link that points to a folder passes here and the
    // link itself is what gets removed below.
    if (fs::is_directory(fs::symlink_status(path, error))) {
        FailToStart("the local file is a folder");
        return;
    }
    // Looking up a path that does not exist can set the code, and a missing file is a normal
    // start, not a failure.
    error.clear();
    if (_limits.resumeFrom > 0) {
        const bool plainFile = fs::is_regular_file(fs::symlink_status(path, error));
        const auto size = plainFile ? fs::file_size(path, error) : 0;
        // With resumeFrom 1000, a file of 1000 bytes is kept, while one of 999 or 1001 sets it to
        // 0. That zero also turns off the Range header and the acceptance of a 206 later on.
        if (!plainFile || error || static_cast<std::int64_t>(size) != _limits.resumeFrom) _limits.resumeFrom = 0;
        error.clear();
    }
    if (_limits.resumeFrom > 0) {
        auto stream = std::make_shared<std::ofstream>(path, std::ios::out | std::ios::binary | std::ios::app);
        if (!stream->is_open()) {
            FailToStart("cannot open the partial file");
            return;
        }
        _fs = stream;
        Send(totalSize);
        return;
    }
    // Removing a file that is not there sets no error, so a first download passes straight
    // through.
    fs::remove(path, error);
    if (error) {
        FailToStart("cannot delete the old file: " + error.message());
        return;
    }
    if (fs::exists(fs::symlink_status(path, error))) {
        FailToStart("the old file is still there");
        return;
    }

    auto stream = std::make_shared<std::ofstream>(path, std::ios::out | std::ios::binary | ExclusiveCreation());
    if (!stream->is_open()) {
        FailToStart("cannot create the local file");
        return;
    }
    _fs = stream;
    Send(totalSize);
}

void SingleStreamingWebRequest::Send(std::int64_t totalSize) {
    _request = vanta::WebRequest::Get(_webUrl);
    // The server must send the body as stored, so that sizes and bytes match the descriptions.
    _request->SetRequestHeader("Accept-Encoding", "");
    if (_limits.maxBytes > 0) _request->SetMaxBodyBytes(static_cast<std::uint64_t>(_limits.maxBytes));
    // The stall clock starts at sending, so the wait for the first byte counts too.
    _lastActivityTime = vanta::Time::unscaledTime();
    auto downloader = std::make_unique<SingleStreamingDownloader>(_fs, totalSize);
    _downloader = downloader.get();
    if (_limits.resumeFrom > 0) {
        _request->SetRequestHeader("Range", "bytes=" + std::to_string(_limits.resumeFrom) + "-");
        // Called by the request's handler, which the request (owned here) never outlives.
        downloader->SetStart([this]() -> std::int64_t {
            if (_request && _request->responseCode() == 206) {
                _resumed = true;
                return _limits.resumeFrom;
            }
            // A whole body (a server that ignores ranges) or an error page: the file starts over.
            _fs->close();
            // The same stream object is reopened because the handler shares it; a new one would
            // leave the handler writing elsewhere.
            _fs->open(_localFile, std::ios::out | std::ios::binary | std::ios::trunc);
            return 0;
        });
    }
    // The observer has to be taken before the next line moves the handler away and leaves this
    // pointer null.
    _request->SetBodyObserver(downloader->Md5Observer());
    _request->SetDownloadHandler(std::move(downloader), kReceiveBufferSize);
    _request->Send();
}

SingleStreamingWebRequest::~SingleStreamingWebRequest() { Dispose(); }

// Leaves _request null, so the first keepWaiting() returns false with the error already set.
void SingleStreamingWebRequest::FailToStart(const std::string& reason) {
    _isError = true;
    _failureLogged = true;
    vanta::Log::Error("SingleStreamingWebRequest fail:" + _webUrl);
    vanta::Log::Error("SingleStreamingWebRequest " + reason + ": " + _localFile);
}

bool SingleStreamingWebRequest::keepWaiting() {
    OnProgress(Progress());
    if (!_request) return false;
    const long status = _request->responseCode();
    _responseCode = status;
    _networkError = _request->isNetworkError();
    // A 206 is a success only when a range was asked for; status 0 means no answer yet and keeps
    // the wait going.
    const bool expected = status == 200 || (status == 206 && _limits.resumeFrom > 0);
    if (_request->isNetworkError() || (status > 0 && !expected)) {
        if (!_failureLogged) {
            _failureLogged = true;
            vanta::Log::Error("SingleStreamingWebRequest fail:" + _webUrl);
        }
        _isError = true;
        return false;
    }
    if (_request->isDone()) return false;
    if (_limits.stallSeconds > 0.0) {
        const double now = vanta::Time::unscaledTime();
        if (_request->downloadedBytes() != _bytesAtLastActivity) {
            _bytesAtLastActivity = _request->downloadedBytes();
            _lastActivityTime = now;
        } else if (now - _lastActivityTime >= _limits.stallSeconds) {
            vanta::Log::Error("SingleStreamingWebRequest fail:" + _webUrl);
            vanta::Log::Error("SingleStreamingWebRequest stalled for " + std::to_string(_limits.stallSeconds) +
                              " seconds: " + _localFile);
            _failureLogged = true;
            _isError = true;
            _networkError = true;
            _request->Abort();
            return false;
        }
    }
    return true;
}

float SingleStreamingWebRequest::Progress() const {
    return _downloader ? _downloader->Progress() : _lastProgress;
}

void SingleStreamingWebRequest::Dispose() {
    if (_fs) {
        try {
            // Closing flushes the buffer, so a write that fails only now, as on a full disk, still
            // shows in fail() below.
            if (_fs->is_open()) _fs->close();
            // Bytes the file did not take make the download incomplete, whatever the server said.
            if (_fs->fail()) {
                _isError = true;
                _releaseError = "the file did not take every byte: " + _localFile;
            }
            _fs.reset();
        } catch (const std::exception& error) {
            _isError = true;
            _releaseError = error.what();
        }
    }
    if (_request) {
        try {
            if (!_request->isDone()) _isError = true;
            // Saved while the handler is still there, since Progress() falls back to this value
            // once the pointer is cleared.
            _lastProgress = Progress();
            // Only a finished body has its MD5 settled; the transport may still be reading otherwise.
            if (_downloader && _request->isDone() && !_request->isNetworkError()) _bodyMd5 = _downloader->BodyMd5();
            _downloader = nullptr;
            _request->Abort();
            // With both pointers empty, a second Dispose(), such as the destructor's, does
            // nothing.
            _request.reset();
        } catch (const std::exception& error) {
            _releaseError = error.what();
        }
    }
}

}  // namespace CustomDownloader

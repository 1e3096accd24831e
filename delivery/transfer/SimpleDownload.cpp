#include "delivery/transfer/SimpleDownload.h"

#include <utility>

namespace CustomDownloader {

SimpleDownload::SimpleDownload(std::string url, vanta::Callback<float> /*OnProgress*/)
    : _request(vanta::WebRequest::Get(std::move(url))) {
    // The server must send the file as stored, so that its MD5 matches the file list.
    _request->SetRequestHeader("Accept-Encoding", "");
    // Held in memory whole: an endless or oversized body must stop, not fill the memory.
    _request->SetMaxBodyBytes(kMaxBodyBytes);
    _request->Send();
    _isLoading = true;
}

SimpleDownload::~SimpleDownload() { Dispose(); }

bool SimpleDownload::keepWaiting() {
    if (!_request) return false;
    _networkError = _request->isNetworkError();
    _responseCode = _request->responseCode();
    if (!_request->isDone()) {
        if (_request->isNetworkError()) {
            _isError = true;
            _isLoading = false;
            return false;
        }
        return true;
    }
    _isLoading = false;
    if (_request->isNetworkError() || _request->responseCode() != 200) {
        _isError = true;
    } else if (_data.empty()) {
        _data = _request->data();
    }
    return false;
}

void SimpleDownload::Dispose() {
    if (!_request) return;
    _request->Abort();
    _request.reset();
    _isLoading = false;
}

}  // namespace CustomDownloader

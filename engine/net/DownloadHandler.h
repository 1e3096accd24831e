#pragma once
// Receives a response body piece by piece instead of holding it in memory.
//
// A request that has a handler hands it the body through one preallocated receive buffer: the
// small writes of the transport are gathered there and passed on whenever the buffer is full, and
// the rest once the body is complete. All calls happen on the main thread inside
// WebRequest::PumpAll(), in this order: ReceiveContentLength (at most once, when the server named
// a length), ReceiveData (any number of times), CompleteContent (only when the whole body arrived).
// After a failure, an abort or the request's destruction nothing more is called.
#include <cstdint>

namespace vanta {

class DownloadHandler {
public:
    virtual ~DownloadHandler() = default;

    // `length` bytes at `data`, at most the receive buffer's size. Returning false aborts the
    // transfer; the request then reports a network error.
    virtual bool ReceiveData(const std::uint8_t* data, int length) = 0;
    // The length the server announced for the body.
    virtual void ReceiveContentLength(std::uint64_t length) { (void)length; }
    virtual void CompleteContent() {}
    // 0 to 1; what WebRequest::downloadProgress() reports for a request with this handler.
    virtual float GetProgress() { return 0.0f; }
};

}  // namespace vanta

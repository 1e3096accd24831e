#pragma once
// Receives a response body piece by piece instead of holding it in memory.
//
// A request that has a handler hands it the body in chunks of its receive buffer's size (only the
// last one may be shorter). All calls happen on the main thread inside WebRequest::PumpAll(), in
// this order: ReceiveContentLength (at most once, when the server named a length), ReceiveData (any
// number of times), CompleteContent (only when the whole body arrived). After a failure, an abort or
// the request's destruction nothing more is called.
#include <cstddef>
#include <cstdint>

namespace vanta {

class DownloadHandler {
public:
    virtual ~DownloadHandler() = default;

    // `length` bytes at `data`, at most the receive buffer's size; the bytes stay valid only during
    // the call. Returning false aborts the transfer; the request then reports a network error.
    virtual bool ReceiveData(const std::uint8_t* data, int length) = 0;
    // The length the server announced for the body.
    virtual void ReceiveContentLength(std::uint64_t length) { (void)length; }
    virtual void CompleteContent() {}
    // 0 to 1; what WebRequest::downloadProgress() reports for a request with this handler.
    virtual float GetProgress() { return 0.0f; }
};

// Sees every body byte on the transport thread as it arrives, in order and before the bytes reach
// the main thread: for work that must keep pace with the network without costing the frame (a
// running checksum). Observe runs on the transport thread only; whatever it computes may be read on
// the main thread once the request is done without a network error (the transport is through with
// the observer then). A request keeps its observer alive for as long as the transport may call it.
class BodyObserver {
public:
    virtual ~BodyObserver() = default;
    virtual void Observe(const std::uint8_t* data, std::size_t length) = 0;
};

}  // namespace vanta

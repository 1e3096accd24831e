#pragma once
// A GET request over the process-wide transfer engine.
//
// Every request of the process runs on one transport thread, so the network is read while the frame
// sleeps. What it receives waits in a bounded queue per request (a full queue pauses that transfer
// until the main thread takes bytes out); the frame loop calls PumpAll() once per frame on the main
// thread, which hands the queued bytes on. The request's state changes and all download handler
// calls happen inside PumpAll on the main thread, never on the transport thread; only a
// BodyObserver runs there. The transport thread starts with the first transfer and ends once no
// transfer is left.
//
// Lifecycle: Get(url) creates an idle request; set headers, time-out and handler; Send() starts it;
// isDone() turns true once it succeeded, failed, timed out or was aborted. The caller owns the
// request: releasing the last reference (or Abort()) stops the transfer, and no handler call
// happens afterwards.
//
// Only http, https and file URLs are fetched; redirects are followed only to http and https, and
// TLS certificates are always verified. A network error is a transport failure, an abort, a
// time-out, a refusal by the handler or a body shorter than its announced length; an HTTP error
// status is not a network error (read responseCode()), and its body reaches data() or the handler
// like any other.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/DownloadHandler.h"

namespace vanta {

class WebRequest : public std::enable_shared_from_this<WebRequest> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    static constexpr std::size_t kDefaultReceiveBufferSize = 65536;

    static std::shared_ptr<WebRequest> Get(std::string url);

    WebRequest(Passkey, std::string url);
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // An empty value sends the header with an empty value ("Accept-Encoding:"), it does not drop
    // it. Headers whose name or value holds a line break are refused with a warning.
    void SetRequestHeader(std::string name, std::string value);
    // Seconds of unscaled engine time from Send() after which the request fails; 0 means never.
    void SetTimeout(double seconds);
    // The most body bytes the request takes (0: no cap). An announced length above the cap fails
    // the request before the body is read, and a body that runs past the cap or past its own
    // announced length stops there with a network error.
    void SetMaxBodyBytes(std::uint64_t bytes);
    // Streams the body into `handler` through a buffer of `receiveBufferSize` bytes instead of
    // keeping it in data(). Set it before Send().
    void SetDownloadHandler(std::unique_ptr<DownloadHandler> handler,
                            std::size_t receiveBufferSize = kDefaultReceiveBufferSize);
    DownloadHandler* downloadHandler() const;
    // Hands every body byte to `observer` on the transport thread as it arrives (see BodyObserver).
    // Set it before Send().
    void SetBodyObserver(std::shared_ptr<BodyObserver> observer);

    void Send();
    void Abort();

    const std::string& url() const;
    bool isSent() const;
    bool isDone() const;
    bool isNetworkError() const;
    // The final response's status, known once its body starts or the request is done; 0 when there
    // is none (not yet, transport failure, file URLs).
    long responseCode() const;
    const std::string& error() const;
    // The body received so far, for requests without a handler.
    const std::vector<std::uint8_t>& data() const;
    std::string text() const;
    std::uint64_t downloadedBytes() const;
    // The length the server announced, or -1 while unknown.
    std::int64_t contentLength() const;
    // The handler's progress when there is one; otherwise received / announced length (1 when done).
    float downloadProgress() const;

    // Hands what the transport received to the requests and their handlers, and fails requests past
    // their time-out; the frame loop calls this once per frame on the main thread. One pump hands
    // over for a bounded time (at most 8 ms, and little more than the pump before it), the rest
    // waits for the next pump, so a fast transfer never makes a long frame. A file URL is waited
    // for within that time, as a read of the main thread's own would be.
    static void PumpAll();
    // Aborts every request that is running or waiting to start (shutdown).
    static void AbortAll();
    // How long PumpAll may wait for network activity while transfers are active (default 0, never
    // blocks). Tests that step frames on a manual clock use a few milliseconds so loopback data
    // arrives within a reasonable number of frames.
    static void SetPollWaitMilliseconds(int milliseconds);
    static std::size_t activeCount();
    // Whether the transport thread runs; it ends on its own once no transfer is left.
    static bool transportThreadRunning();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vanta

#pragma once
// A real HTTP server on 127.0.0.1 for tests: serves a temporary folder and misbehaves on request.
//
// GET /a/b.txt serves root()/a/b.txt with its Content-Length; a "Range: bytes=N-" request gets the
// rest of the file from byte N with "206 Partial Content" (byte counts of faults then count from N).
// The query is ignored for the lookup
// but kept in the request log. Faults are scripted per path (the path without its query) and take
// effect for the following requests of that path. The server runs on its own threads from
// construction until Stop() or destruction; both return promptly even while a request is held
// open by a "never answer" fault.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vanta::test {

struct ServerFault {
    // Answer with this status and a short text body instead of the file (0: serve normally).
    int status = 0;
    // Seconds to wait before the first byte of the answer.
    double delaySeconds = 0.0;
    // Promise the full length, send this many body bytes, then close the connection.
    std::optional<std::size_t> cutAfterBytes = std::nullopt;
    // Announce this Content-Length whatever the file holds; the whole file is still sent.
    std::optional<std::size_t> contentLength = std::nullopt;
    // Reset the connection (after `cutAfterBytes` body bytes when set, else before answering).
    bool resetConnection = false;
    // Hold the request without answering until the server stops.
    bool neverAnswer = false;
    // Send this many body bytes, then hold the connection open until the server stops.
    std::optional<std::size_t> stallAfterBytes = std::nullopt;
    // Answer a "Range: bytes=N-" request with the whole file and status 200, as a server without
    // range support does.
    bool ignoreRange = false;
    // Answer "302 Found" with this Location.
    std::string redirectTo = {};
    // How many of the following requests the fault applies to; -1 for all of them.
    int times = -1;
};

// Headers with an empty value (such as "Accept-Encoding:") do not appear in `headers`: the HTTP
// library drops them while parsing. RawRequestRecorder below sees them.
struct LoggedRequest {
    std::string path;
    std::string query;  // without the "?"
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of that name (any case), if the request carried one.
    std::optional<std::string> header(std::string_view name) const;
};

class ContentServer {
public:
    // Serves a fresh temporary folder that the server removes when it is destroyed.
    ContentServer();
    // Serves an existing folder, which is left in place.
    explicit ContentServer(std::filesystem::path root);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    const std::filesystem::path& root() const;
    int port() const;
    // "http://127.0.0.1:PORT"
    std::string BaseUrl() const;
    // BaseUrl() followed by `path`, which starts with "/".
    std::string Url(std::string_view path) const;

    // Writes a file under root(), creating its folders.
    void WriteFile(std::string_view relativePath, std::string_view contents) const;
    void WriteFile(std::string_view relativePath, const std::vector<std::uint8_t>& contents) const;

    void SetFault(std::string path, ServerFault fault);
    void ClearFault(std::string_view path);
    void ClearFaults();

    std::vector<LoggedRequest> Requests() const;
    std::size_t RequestCount(std::string_view path) const;
    void ClearLog();

    // Stops serving at once: held requests are reset and new connections are refused.
    void Stop();
    bool running() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A bare listener on 127.0.0.1 that keeps the raw head of each request it receives (request line
// and headers exactly as sent) and answers each with "200 OK" and `body`.
class RawRequestRecorder {
public:
    explicit RawRequestRecorder(std::string body = "ok");
    ~RawRequestRecorder();
    RawRequestRecorder(const RawRequestRecorder&) = delete;
    RawRequestRecorder& operator=(const RawRequestRecorder&) = delete;

    std::string Url(std::string_view path) const;
    std::vector<std::string> heads() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vanta::test

/*
 * Serves a folder over HTTP on a loopback port and lets tests inject faults per path, such as
 * delays, error statuses, redirects, cut or stalled bodies and resets. A GET is logged, takes its
 * fault from the shared table, waits if told to, and is then answered directly or streamed from a
 * file. Test threads and the library's workers share the log and the faults under one mutex, while
 * a stopping flag and a condition variable end the waits at shutdown. A second, smaller server
 * works on bare sockets and records request heads as received.
 */
#include "tests/support/ContentServer.h"

// The packaged library is built with these; its headers must be read the same way.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#ifndef CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#endif
#ifndef CPPHTTPLIB_BROTLI_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#endif
#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vanta::test {

namespace {

// Upper limit for one read and one write, so a long body checks the stopping flag at least once
// per 64 KiB.
constexpr std::size_t kChunk = 65536;
// Enough workers that a test holding several requests open never starves the others.
constexpr std::size_t kWorkerThreads = 32;

// The sizes are compared first, so std::equal cannot run past the end of b. The casts are needed
// because tolower is undefined for negative char values.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Gives -1, which is no real port, for address families other than IPv4.
int PortOf(const sockaddr_storage& address) {
    if (address.ss_family != AF_INET) return -1;
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// The server's end of the connection with the client at `peerPort`. The library does not hand
// its sockets to handlers, so the fixture looks the socket up among the process's descriptors.
int FindConnectionSocket(int localPort, int peerPort) {
    // If the folder cannot be opened, the iterator starts at its end, the loop is skipped and the
    // result is -1.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        sockaddr_storage local{}, peer{};
        socklen_t localSize = sizeof(local), peerSize = sizeof(peer);
        // Fails for descriptors that are not sockets; getpeername below also fails for sockets
        // without a peer, such as the listening one.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) continue;
        // Both ports are compared because a client in the same process holds the other end. With
        // server port 8000 and client port 50000, the server's end has local 8000 and peer 50000,
        // and the client's end has them swapped.
        if (PortOf(local) == localPort && PortOf(peer) == peerPort) return fd;
    }
    return -1;
}

// Makes the connection end with a reset. The descriptor is swapped for /dev/null rather than
// closed, so the library's own later close can never hit a descriptor reused by another thread.
void ResetConnection(int localPort, int peerPort) {
    const int fd = FindConnectionSocket(localPort, peerPort);
    if (fd < 0) return;
    // Lingering switched on with zero seconds makes the close drop unsent data and send a reset in
    // place of the orderly shutdown.
    linger abortive{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
    const int placeholder = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (placeholder < 0) return;
    // dup2 closes the socket as it takes over its number, and that close is what triggers the
    // reset.
    dup2(placeholder, fd);
    close(placeholder);
}

bool IsSafeRelativePath(const std::string& path) {
    std::size_t start = 0;
    // The <= lets the empty segment after a trailing slash be looked at too. When no slash is
    // left, the end is capped at the size, so start becomes size + 1 and the loop finishes.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment(path.data() + start, end - start);
        if (segment == ".." || segment.find('\\') != std::string_view::npos) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

// HTTP header names ignore case, hence the comparison. The first match wins, and nullopt tells a
// missing header from an empty one.
std::optional<std::string> LoggedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (EqualsIgnoringCase(key, name)) return value;
    return std::nullopt;
}

struct ContentServer::Impl {
    std::filesystem::path root;
    // Set only for the temporary folder made by the default constructor; a folder passed in by the
    // caller is not deleted.
    bool ownsRoot = false;
    httplib::Server server;
    std::thread thread;
    int port = -1;

    // Guards faults and log, and goes with wake. The stopping flag is atomic so that the streaming
    // code can read it without the lock.
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> stopping{false};
    // std::less<> allows a lookup by string_view without building a string.
    std::map<std::string, ServerFault, std::less<>> faults;
    std::vector<LoggedRequest> log;

    void Start();
    void StopServing();
    std::optional<ServerFault> TakeFault(const std::string& path);
    // Waits up to `seconds` (forever when negative); false when the server is stopping.
    bool Wait(double seconds);
    void Serve(const httplib::Request& request, httplib::Response& response);
    void ServeFile(const httplib::Request& request, httplib::Response& response, const ServerFault& fault);
};

void ContentServer::Impl::Start() {
    // The library owns the queue it gets from here and deletes it when listening ends.
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    // One request per connection: an idle kept-alive connection would hold a worker and delay
    // shutdown by the library's keep-alive time-out.
    server.set_keep_alive_max_count(1);
    // Also bounds how long a connection that never sends its request can hold up Stop().
    server.set_keep_alive_timeout(1);
    // Limits how long a client that stops reading or sending can occupy a worker.
    server.set_write_timeout(2, 0);
    server.set_read_timeout(2, 0);
    server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Serve(request, response);
    });
    int listening = -1;
    // This callback is how the fixture learns the listening descriptor. It runs during the bind
    // below, while the captured local still exists. It also replaces the library's own socket
    // options, so address reuse is set here.
    server.set_socket_options([&listening](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        listening = sock;
    });
    // The system picks a free port, so several servers can run side by side.
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("ContentServer: cannot bind a port on 127.0.0.1");
    // The library listens with a backlog of 5; ten clients connecting in one frame would overflow
    // it and wait a second for the retry, so widen it.
    if (listening >= 0) listen(listening, SOMAXCONN);
    thread = std::thread([this] { server.listen_after_bind(); });
    // Connections made before the accept loop runs wait in the backlog, but Stop() must not race
    // the loop's start, so wait for it.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ContentServer::Impl::StopServing() {
    {
        std::lock_guard lock(mutex);
        // Set under the mutex although it is atomic: otherwise a waiter could see false, miss the
        // notification sent just then, and sleep on.
        stopping = true;
    }
    // Held requests have to be woken before the join, because the listening thread ends only after
    // its workers have finished.
    wake.notify_all();
    server.stop();
    // The check lets this run twice, as when a test calls Stop() and the destructor follows.
    if (thread.joinable()) thread.join();
}

// Looks up and uses up a fault under one lock, so two simultaneous requests cannot both take its
// last use. With times 2 it serves two requests and is then erased; a negative count is never
// reduced and stays until it is cleared.
std::optional<ServerFault> ContentServer::Impl::TakeFault(const std::string& path) {
    std::lock_guard lock(mutex);
    auto found = faults.find(path);
    if (found == faults.end()) return std::nullopt;
    // Copied before the entry may be erased on the next line.
    ServerFault fault = found->second;
    if (found->second.times > 0 && --found->second.times == 0) faults.erase(found);
    return fault;
}

bool ContentServer::Impl::Wait(double seconds) {
    std::unique_lock lock(mutex);
    // As a predicate this covers spurious wake-ups and returns at once when the server is already
    // stopping, even for a wait of zero seconds.
    const auto stopped = [this] { return stopping.load(); };
    if (seconds < 0)
        wake.wait(lock, stopped);
    else
        wake.wait_for(lock, std::chrono::duration<double>(seconds), stopped);
    return !stopping;
}

// Logs the request before any waiting, so a test can see one that is still being held. The order
// of the checks decides between combined settings: a delay applies first, then a reset, a
// redirect, a status and finally the file.
void ContentServer::Impl::Serve(const httplib::Request& request, httplib::Response& response) {
    {
        LoggedRequest entry;
        entry.path = request.path;
        const auto question = request.target.find('?');
        // The target "/a?x=1" gives the query "x=1"; faults and counts go by the path alone.
        if (question != std::string::npos) entry.query = request.target.substr(question + 1);
        for (const auto& [key, value] : request.headers) entry.headers.emplace_back(key, value);
        // Taken only once the entry is complete, and released at the end of this block: TakeFault
        // locks the same mutex, which is not recursive.
        std::lock_guard lock(mutex);
        log.push_back(std::move(entry));
    }
    const ServerFault fault = TakeFault(request.path).value_or(ServerFault{});

    // The endless wait can end only by stopping, so neverAnswer always comes out as false and
    // takes the reset branch below.
    const bool held = fault.neverAnswer ? Wait(-1.0) : Wait(fault.delaySeconds);
    // A reset combined with cutAfterBytes is left to the streaming code, which sends those bytes
    // first.
    if (!held || (fault.resetConnection && !fault.cutAfterBytes)) {
        ResetConnection(port, request.remote_port);
        return;
    }
    if (!fault.redirectTo.empty()) {
        response.status = 302;
        response.set_header("Location", fault.redirectTo);
        response.set_content("Found", "text/plain");
        return;
    }
    if (fault.status != 0) {
        response.status = fault.status;
        response.set_content("status " + std::to_string(fault.status), "text/plain");
        return;
    }
    ServeFile(request, response, fault);
}

void ContentServer::Impl::ServeFile(const httplib::Request& request, httplib::Response& response,
                                    const ServerFault& fault) {
    const std::string relative = request.path.size() > 1 ? request.path.substr(1) : std::string();
    const std::filesystem::path file = root / relative;
    std::error_code error;
    // The overload with an error code turns a failed lookup into false, and so into a 404 and not
    // an exception.
    if (relative.empty() || !IsSafeRelativePath(relative) || !std::filesystem::is_regular_file(file, error)) {
        response.status = 404;
        response.set_content("not found", "text/plain");
        return;
    }
    const std::size_t fileSize = std::filesystem::file_size(file, error);
    // Only the one form the updater sends; the library's own range handling is kept out of it.
    std::size_t first = 0;
    const std::string range = request.get_header_value("Range");
    // The library has already parsed the header into ranges; left in place, they would make it cut
    // the response a second time.
    const_cast<httplib::Request&>(request).ranges.clear();
    // Accepts only the open form "bytes=N-". A closed range such as "bytes=5-9" gets the whole
    // file with status 200. The prefix test comes before back(), which must not be called on an
    // empty string.
    if (!fault.ignoreRange && range.rfind("bytes=", 0) == 0 && range.back() == '-') {
        try {
            // "bytes=100-" has 10 characters, so substr(6, 3) yields "100".
            first = std::stoull(range.substr(6, range.size() - 7));
        } catch (const std::exception&) {
            first = 0;
        }
        // Keeps the subtraction below from wrapping around. A range request on an empty file ends
        // here too, since 0 >= 0.
        if (first >= fileSize) {
            response.status = 416;
            response.set_content("range not satisfiable", "text/plain");
            return;
        }
    }
    const std::size_t size = fileSize - first;
    // These numbers count from the start of the body, not of the file. For a 1000-byte file
    // requested from 200, size is 800; with cutAfterBytes 300 the header still announces 800 but
    // limit is 300.
    const std::size_t announced = fault.contentLength.value_or(size);
    const std::size_t limit = std::min(size, fault.cutAfterBytes.value_or(size));
    const bool reset = fault.resetConnection;
    // The largest possible value stands for no stall, since no offset reaches it.
    const std::size_t stallAt = fault.stallAfterBytes.value_or(std::numeric_limits<std::size_t>::max());
    // Shared because the provider runs after this function has returned, and a stream cannot be
    // copied into the lambda. The numbers are captured by value for the same reason.
    auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
    const int peerPort = request.remote_port;

    // A request for "bytes=0-" on a non-empty file counts as a full download and gets 200.
    response.status = first > 0 ? 206 : 200;
    if (first > 0) {
        response.set_header("Content-Range",
                            "bytes " + std::to_string(first) + "-" + std::to_string(fileSize - 1) + "/" + std::to_string(fileSize));
    }
    // The library calls the provider with growing offsets until the announced length is delivered.
    // Returning false makes it drop the connection, which the client sees as a body shorter than
    // announced.
    response.set_content_provider(
        announced, "application/octet-stream",
        [this, stream, first, size, announced, limit, reset, stallAt, peerPort](std::size_t offset, std::size_t length,
                                                                          httplib::DataSink& sink) {
            if (stopping) return false;
            // The bytes before stallAt went out in an earlier call, so the client sees the
            // transfer freeze until the server stops.
            if (offset >= stallAt) {
                Wait(-1.0);
                return false;
            }
            if (offset >= limit) {
                if (reset) ResetConnection(port, peerPort);
                return false;
            }
            // Stops at the nearest of the three marks. With size 800 and an announced length of
            // 300, end first becomes 300 and is then widened to 800, so 500 bytes follow what the
            // header promised.
            std::size_t end = std::min({limit, offset + length, stallAt});
            // A length announced too short still gets the whole file behind it.
            if (end == announced && announced < size) end = limit;
            std::vector<char> buffer(std::min(kChunk, end - offset));
            // An earlier failed read leaves the stream in a state in which seekg would fail.
            stream->clear();
            stream->seekg(static_cast<std::streamoff>(first + offset));
            for (std::size_t at = offset; at < end && !stopping;) {
                const std::size_t take = std::min(buffer.size(), end - at);
                // A short read, for instance when the file shrank after its size was taken, aborts
                // the transfer.
                if (!stream->read(buffer.data(), static_cast<std::streamsize>(take))) return false;
                if (!sink.write(buffer.data(), take)) return false;
                at += take;
            }
            return !stopping;
        });
}

// ---------------------------------------------------------------------------------------------

ContentServer::ContentServer() : impl_(std::make_unique<Impl>()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vanta-content-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern holds
    // the real path afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("ContentServer: cannot create a temporary folder");
    impl_->root = pattern;
    impl_->ownsRoot = true;
    impl_->Start();
}

ContentServer::ContentServer(std::filesystem::path root) : impl_(std::make_unique<Impl>()) {
    impl_->root = std::move(root);
    impl_->Start();
}

ContentServer::~ContentServer() {
    // Serving ends first, so no worker is still reading when the folder is removed.
    impl_->StopServing();
    if (impl_->ownsRoot) {
        // The error code keeps remove_all from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(impl_->root, ignored);
    }
}

const std::filesystem::path& ContentServer::root() const { return impl_->root; }
int ContentServer::port() const { return impl_->port; }
std::string ContentServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }
// Adds no slash, so the path has to bring its own.
std::string ContentServer::Url(std::string_view path) const { return BaseUrl() + std::string(path); }

void ContentServer::WriteFile(std::string_view relativePath, std::string_view contents) const {
    // A leading "/" would make the path replace the root: the fixture only writes inside its folder.
    const std::filesystem::path relative(relativePath);
    if (relative.is_absolute() || relative.has_root_path() ||
        std::any_of(relative.begin(), relative.end(), [](const auto& part) { return part == ".."; })) {
        throw std::invalid_argument("ContentServer: refusing a path outside the served folder: " + relative.string());
    }
    const auto path = impl_->root / relative;
    // Creates missing parent folders, so a nested path needs no preparation.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("ContentServer: cannot write " + path.string());
}

void ContentServer::WriteFile(std::string_view relativePath, const std::vector<std::uint8_t>& contents) const {
    WriteFile(relativePath, std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()));
}

// The path must look like a request's path, with the leading slash and no query. A new fault
// replaces the old one together with its remaining count; one with times 0 is ignored and leaves
// an earlier fault in place.
void ContentServer::SetFault(std::string path, ServerFault fault) {
    std::lock_guard lock(impl_->mutex);
    if (fault.times == 0) return;
    impl_->faults.insert_or_assign(std::move(path), std::move(fault));
}

void ContentServer::ClearFault(std::string_view path) {
    std::lock_guard lock(impl_->mutex);
    if (auto found = impl_->faults.find(path); found != impl_->faults.end()) impl_->faults.erase(found);
}

void ContentServer::ClearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

// Returns a copy, so the caller can walk through it while workers go on logging.
std::vector<LoggedRequest> ContentServer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

std::size_t ContentServer::RequestCount(std::string_view path) const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<std::size_t>(
        std::count_if(impl_->log.begin(), impl_->log.end(), [&](const LoggedRequest& r) { return r.path == path; }));
}

void ContentServer::ClearLog() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

// There is no way back: stopping is never reset, so a stopped server cannot be started again.
void ContentServer::Stop() { impl_->StopServing(); }

bool ContentServer::running() const { return !impl_->stopping && impl_->server.is_running(); }

// ---------------------------------------------------------------------------------------------

struct RawRequestRecorder::Impl {
    // Set before the thread starts and not changed afterwards, so the thread reads it without the
    // lock.
    std::string body;
    int listener = -1;
    int port = -1;
    std::thread thread;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::vector<std::string> heads;

    // Handles one connection at a time. Both polls give up after 20 ms, so the stopping flag is
    // noticed soon even when nobody connects or a client sends nothing.
    void Serve() {
        while (!stopping) {
            pollfd waiting{listener, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0) continue;
            const int connection = accept(listener, nullptr, nullptr);
            if (connection < 0) continue;
            std::string head;
            char buffer[4096];
            // A head may arrive in several pieces, so they are collected until the blank line
            // turns up.
            while (head.find("\r\n\r\n") == std::string::npos && !stopping) {
                pollfd readable{connection, POLLIN, 0};
                if (poll(&readable, 1, 20) <= 0) continue;
                const ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
                if (got <= 0) break;
                head.append(buffer, static_cast<std::size_t>(got));
            }
            {
                // Recorded before the answer is sent, so a client that has its answer will find
                // its head in the list.
                std::lock_guard lock(mutex);
                // The + 2 keeps the line end of the last header and drops the blank line: "A:
                // b\r\n\r\n" is stored as "A: b\r\n". Body bytes received along with the head are
                // left out.
                heads.push_back(head.substr(0, head.find("\r\n\r\n") + 2));
            }
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                       "\r\nConnection: close\r\n\r\n" + body;
            // Without MSG_NOSIGNAL, a client that has already gone would raise SIGPIPE and by
            // default end the test process.
            send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(connection);
        }
    }
};

RawRequestRecorder::RawRequestRecorder(std::string body) : impl_(std::make_unique<Impl>()) {
    impl_->body = std::move(body);
    impl_->listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    // The port in address is still zero, so bind lets the system choose one, and getsockname
    // writes the chosen port back into the same structure.
    if (impl_->listener < 0 || bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(impl_->listener, 16) != 0 ||
        getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // The destructor does not run when the constructor throws, so the socket has to be closed
        // here.
        if (impl_->listener >= 0) close(impl_->listener);
        throw std::runtime_error("RawRequestRecorder: cannot listen on 127.0.0.1");
    }
    impl_->port = ntohs(address.sin_port);
    // The thread gets a plain pointer to Impl, which stays valid because the destructor joins the
    // thread before impl_ is released.
    impl_->thread = std::thread([impl = impl_.get()] { impl->Serve(); });
}

RawRequestRecorder::~RawRequestRecorder() {
    impl_->stopping = true;
    // The join comes before the close, so the thread cannot poll a descriptor number that has been
    // closed or reused.
    impl_->thread.join();
    close(impl_->listener);
}

std::string RawRequestRecorder::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

std::vector<std::string> RawRequestRecorder::heads() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->heads;
}

}  // namespace vanta::test

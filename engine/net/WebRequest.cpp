#include "engine/net/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace vanta {

namespace {

enum class State { Idle, Queued, Running, Done };

constexpr std::size_t kMinimumReceiveBuffer = 1024;
// The transport cannot read in larger pieces than this.
constexpr std::size_t kMaximumTransportBuffer = CURL_MAX_READ_SIZE;
// While transfers run, one pump keeps taking what has already arrived for up to this long: a single
// read a frame would hold a download to a few MiB/s at 60 fps, and a longer pump would show as a
// hitch in the frame. Past it, a transfer is paused until the next pump.
constexpr auto kPumpBudget = std::chrono::milliseconds(10);

}  // namespace

struct WebRequest::Impl {
    WebRequest* owner = nullptr;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    double timeoutSeconds = 0.0;
    double sendTime = 0.0;
    std::uint64_t maxBodyBytes = 0;
    std::unique_ptr<DownloadHandler> handler;
    std::vector<std::uint8_t> receiveBuffer;
    std::size_t receiveFill = 0;

    State state = State::Idle;
    bool networkError = false;
    long responseCode = 0;
    std::string error;
    std::vector<std::uint8_t> body;
    std::uint64_t downloaded = 0;
    std::int64_t contentLength = -1;
    bool contentLengthReported = false;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    bool attached = false;
    // Held by the transport because a pump's budget ran out; the next pump resumes it.
    bool paused = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Impl();

    bool Start();
    void Fail(std::string text);
    void Detach();
    void ReleaseTransport();
    // Each returns false when the request stopped running during the handler call.
    bool ReadResponseFacts();
    bool FlushReceiveBuffer();
    std::size_t Write(const char* data, std::size_t length);
    void Finish(CURLcode result);
};

namespace {

// The one multi handle of the process and the requests on it.
class TransferEngine {
public:
    static TransferEngine& Instance() {
        static TransferEngine engine;
        return engine;
    }
    static bool alive() { return alive_; }

    CURLM* multi() const { return multi_; }

    std::vector<WebRequest::Impl*> attached;
    // Requests sent while the transport was busy inside a callback; attached after it returns.
    std::vector<WebRequest::Impl*> waiting;
    bool insideTransport = false;
    bool pumping = false;
    int pollWaitMilliseconds = 0;
    std::chrono::steady_clock::time_point pumpDeadline{};

    bool Attach(WebRequest::Impl& request) {
        const CURLMcode code = curl_multi_add_handle(multi_, request.easy);
        if (code != CURLM_OK) {
            request.Fail(std::string("Cannot start the transfer: ") + curl_multi_strerror(code));
            return false;
        }
        request.attached = true;
        attached.push_back(&request);
        return true;
    }

    void Detach(WebRequest::Impl& request) {
        if (request.attached) {
            curl_multi_remove_handle(multi_, request.easy);
            request.attached = false;
            std::erase(attached, &request);
        }
    }

    void Forget(WebRequest::Impl& request) {
        std::erase(waiting, &request);
        Detach(request);
    }

private:
    TransferEngine() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        alive_ = true;
    }
    ~TransferEngine() {
        // Requests that outlive the engine only release their own handles from here on.
        for (auto* request : std::vector(attached)) request->Fail("Request aborted");
        for (auto* request : std::vector(waiting)) request->Fail("Request aborted");
        curl_multi_cleanup(multi_);
        alive_ = false;
        curl_global_cleanup();
    }

    CURLM* multi_ = nullptr;
    static inline bool alive_ = false;
};

std::size_t OnTransportWrite(char* data, std::size_t size, std::size_t count, void* user) {
    return static_cast<WebRequest::Impl*>(user)->Write(data, size * count);
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

WebRequest::Impl::~Impl() { ReleaseTransport(); }

void WebRequest::Impl::ReleaseTransport() {
    if (TransferEngine::alive()) TransferEngine::Instance().Forget(*this);
    if (easy) curl_easy_cleanup(easy);
    easy = nullptr;
    if (headerList) curl_slist_free_all(headerList);
    headerList = nullptr;
}

void WebRequest::Impl::Fail(std::string text) {
    if (state == State::Done) return;
    state = State::Done;
    networkError = true;
    error = std::move(text);
    Detach();
}

void WebRequest::Impl::Detach() {
    if (!TransferEngine::alive()) return;
    auto& engine = TransferEngine::Instance();
    std::erase(engine.waiting, this);
    // Inside a transport callback the handle must stay; PumpAll detaches it right after.
    if (!engine.insideTransport) ReleaseTransport();
}

bool WebRequest::Impl::Start() {
    easy = curl_easy_init();
    if (!easy) {
        Fail("Cannot create the transfer");
        return false;
    }
    for (const auto& [name, value] : headers) {
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        headerList = curl_slist_append(headerList, line.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnTransportWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS | CURLPROTO_FILE);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
#endif
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    if (handler) {
        // The transport reads in its largest pieces (fewer system calls for big files); Write still
        // hands them to the handler in receive-buffer chunks.
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(kMaximumTransportBuffer));
    }
    return true;
}

bool WebRequest::Impl::ReadResponseFacts() {
    if (contentLengthReported || !easy) return state == State::Running;
    contentLengthReported = true;
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    responseCode = code;
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    contentLength = length;
    if (maxBodyBytes > 0 && length >= 0 && static_cast<std::uint64_t>(length) > maxBodyBytes) {
        Fail("The announced body of " + std::to_string(length) + " bytes is larger than the " +
             std::to_string(maxBodyBytes) + " bytes allowed");
        return false;
    }
    if (handler && length >= 0) handler->ReceiveContentLength(static_cast<std::uint64_t>(length));
    return state == State::Running;
}

bool WebRequest::Impl::FlushReceiveBuffer() {
    if (receiveFill == 0) return true;
    const bool accepted = handler->ReceiveData(receiveBuffer.data(), static_cast<int>(receiveFill));
    receiveFill = 0;
    if (state != State::Running) return false;
    if (!accepted) {
        Fail("The download handler refused the data");
        return false;
    }
    return true;
}

std::size_t WebRequest::Impl::Write(const char* data, std::size_t length) {
    // Returning less than `length` makes the transport stop this transfer.
    if (state != State::Running) return 0;
    if (auto& engine = TransferEngine::Instance();
        engine.insideTransport && std::chrono::steady_clock::now() >= engine.pumpDeadline) {
        // This frame's share is spent: the transport keeps these bytes and hands them over again
        // once the next pump resumes the transfer.
        paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (!ReadResponseFacts()) return 0;
    if (maxBodyBytes > 0 && downloaded + length > maxBodyBytes) {
        Fail("The body runs past the " + std::to_string(maxBodyBytes) + " bytes allowed");
        return 0;
    }
    if (contentLength >= 0 && downloaded + length > static_cast<std::uint64_t>(contentLength)) {
        Fail("The body runs past its announced length of " + std::to_string(contentLength) + " bytes");
        return 0;
    }
    downloaded += length;
    if (!handler) {
        body.insert(body.end(), data, data + length);
        return length;
    }
    for (std::size_t done = 0; done < length;) {
        const std::size_t take = std::min(length - done, receiveBuffer.size() - receiveFill);
        std::memcpy(receiveBuffer.data() + receiveFill, data + done, take);
        receiveFill += take;
        done += take;
        if (receiveFill == receiveBuffer.size() && !FlushReceiveBuffer()) return 0;
    }
    return length;
}

void WebRequest::Impl::Finish(CURLcode result) {
    if (state != State::Running) return;
    // The bytes that did arrive reach the handler before a cut-off fails, so that a caller can
    // continue from the last of them.
    if (result != CURLE_OK) {
        std::string text = curl_easy_strerror(result);
        if (errorBuffer[0] != '\0') text += std::string(": ") + errorBuffer;
        if (handler && !FlushReceiveBuffer()) return;
        Fail(std::move(text));
        return;
    }
    if (!ReadResponseFacts()) return;
    if (contentLength >= 0 && downloaded < static_cast<std::uint64_t>(contentLength)) {
        if (handler && !FlushReceiveBuffer()) return;
        Fail("The body ended after " + std::to_string(downloaded) + " of " + std::to_string(contentLength) +
             " bytes");
        return;
    }
    if (handler && !FlushReceiveBuffer()) return;
    state = State::Done;
    Detach();
    if (handler) handler->CompleteContent();
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    return std::make_shared<WebRequest>(Passkey{}, std::move(url));
}

WebRequest::WebRequest(Passkey, std::string url) : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    impl_->url = std::move(url);
}

WebRequest::~WebRequest() = default;

void WebRequest::SetRequestHeader(std::string name, std::string value) {
    if (name.empty() || HasLineBreak(name) || HasLineBreak(value) || name.find(':') != std::string::npos) {
        Log::Warning("WebRequest: refused malformed request header \"" + name + "\"");
        return;
    }
    auto& headers = impl_->headers;
    auto same = std::find_if(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
    if (same != headers.end())
        same->second = std::move(value);
    else
        headers.emplace_back(std::move(name), std::move(value));
}

void WebRequest::SetTimeout(double seconds) { impl_->timeoutSeconds = std::max(0.0, seconds); }
void WebRequest::SetMaxBodyBytes(std::uint64_t bytes) { impl_->maxBodyBytes = bytes; }

void WebRequest::SetDownloadHandler(std::unique_ptr<DownloadHandler> handler, std::size_t receiveBufferSize) {
    if (impl_->state != State::Idle) {
        Log::Warning("WebRequest: the download handler must be set before Send()");
        return;
    }
    impl_->handler = std::move(handler);
    impl_->receiveBuffer.assign(impl_->handler ? std::max(receiveBufferSize, kMinimumReceiveBuffer) : 0, 0);
    impl_->receiveFill = 0;
}

DownloadHandler* WebRequest::downloadHandler() const { return impl_->handler.get(); }

void WebRequest::Send() {
    auto& request = *impl_;
    if (request.state != State::Idle) {
        Log::Warning("WebRequest: Send() called twice for " + request.url);
        return;
    }
    auto& engine = TransferEngine::Instance();
    request.state = State::Running;
    request.sendTime = Time::unscaledTime();
    if (!request.Start()) return;
    if (engine.insideTransport) {
        request.state = State::Queued;
        engine.waiting.push_back(&request);
        return;
    }
    engine.Attach(request);
}

void WebRequest::Abort() {
    if (impl_->state == State::Queued || impl_->state == State::Running) impl_->Fail("Request aborted");
}

const std::string& WebRequest::url() const { return impl_->url; }
bool WebRequest::isSent() const { return impl_->state != State::Idle; }
bool WebRequest::isDone() const { return impl_->state == State::Done; }
bool WebRequest::isNetworkError() const { return impl_->networkError; }
long WebRequest::responseCode() const { return impl_->responseCode; }
const std::string& WebRequest::error() const { return impl_->error; }
const std::vector<std::uint8_t>& WebRequest::data() const { return impl_->body; }
std::string WebRequest::text() const { return std::string(impl_->body.begin(), impl_->body.end()); }
std::uint64_t WebRequest::downloadedBytes() const { return impl_->downloaded; }
std::int64_t WebRequest::contentLength() const { return impl_->contentLength; }

float WebRequest::downloadProgress() const {
    if (impl_->handler) return impl_->handler->GetProgress();
    if (impl_->state == State::Done && !impl_->networkError) return 1.0f;
    if (impl_->contentLength <= 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(impl_->downloaded) /
                                             static_cast<double>(impl_->contentLength)));
}

void WebRequest::SetPollWaitMilliseconds(int milliseconds) {
    TransferEngine::Instance().pollWaitMilliseconds = std::max(0, milliseconds);
}

std::size_t WebRequest::activeCount() {
    auto& engine = TransferEngine::Instance();
    return engine.attached.size() + engine.waiting.size();
}

void WebRequest::AbortAll() {
    auto& engine = TransferEngine::Instance();
    for (auto* request : std::vector(engine.waiting)) request->owner->Abort();
    for (auto* request : std::vector(engine.attached)) request->owner->Abort();
}

void WebRequest::PumpAll() {
    auto& engine = TransferEngine::Instance();
    if (engine.pumping) return;  // called again from inside a handler
    engine.pumping = true;

    // Holding every running request keeps it alive until the pump is over, so a handler that drops
    // the last reference to its own request cannot destroy it under the transport.
    std::vector<std::shared_ptr<WebRequest>> keepAlive;
    keepAlive.reserve(engine.attached.size());
    for (auto* request : engine.attached) keepAlive.push_back(request->owner->shared_from_this());

    if (!engine.attached.empty()) {
        engine.insideTransport = true;
        engine.pumpDeadline = std::chrono::steady_clock::now() + kPumpBudget;
        for (auto& request : keepAlive) {
            auto& impl = *request->impl_;
            if (!impl.paused || !impl.easy || !impl.attached) continue;
            impl.paused = false;
            curl_easy_pause(impl.easy, CURLPAUSE_CONT);  // may hand the held bytes over right here
        }
        int running = 0;
        curl_multi_perform(engine.multi(), &running);
        if (running > 0 && engine.pollWaitMilliseconds > 0) {
            curl_multi_poll(engine.multi(), nullptr, 0, engine.pollWaitMilliseconds, nullptr);
            curl_multi_perform(engine.multi(), &running);
        }
        while (running > 0 && std::chrono::steady_clock::now() < engine.pumpDeadline) {
            int ready = 0;
            curl_multi_poll(engine.multi(), nullptr, 0, 0, &ready);  // never waits
            if (ready == 0) break;
            curl_multi_perform(engine.multi(), &running);
        }
        engine.insideTransport = false;
    }

    // Requests that failed inside a callback give their handles back now.
    for (auto& request : keepAlive)
        if (request->impl_->state == State::Done && request->impl_->easy) request->impl_->ReleaseTransport();

    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(engine.multi(), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        Impl* request = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &request);
        const CURLcode result = message->data.result;
        if (request) request->Finish(result);
    }

    const double now = Time::unscaledTime();
    for (auto& request : keepAlive) {
        auto& impl = *request->impl_;
        if (impl.state == State::Running && impl.timeoutSeconds > 0.0 && now - impl.sendTime >= impl.timeoutSeconds)
            impl.Fail("Request timeout");
    }

    for (auto* request : std::vector(engine.waiting)) {
        std::erase(engine.waiting, request);
        request->state = State::Running;
        engine.Attach(*request);
    }
    engine.pumping = false;
}

}  // namespace vanta

#include "engine/net/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace vanta {

namespace {

enum class State { Idle, Running, Done };

constexpr std::size_t kMinimumReceiveBuffer = 1024;
// The largest piece the transport reads at once: big enough that a fast download costs few system
// calls, small enough that handing one piece to a handler never makes a long frame.
constexpr long kTransportReadSize = 512 * 1024;
// Bytes a request may hold between the transport and the main thread before its transfer pauses:
// more than a frame's worth at loopback speed, so the transport keeps reading while the frame sleeps.
constexpr std::size_t kQueueCapacity = 24u << 20;
// A paused transfer resumes once the queue has drained to this, so it does not wake for every piece.
constexpr std::size_t kResumeBelow = kQueueCapacity / 2;
// One pump hands bytes over for about this long; past it the rest waits for the next pump, so a
// download at full speed costs the frame at most this (plus one transport read).
constexpr auto kPumpBudget = std::chrono::milliseconds(8);
// A frame lasts as long as the one before plus whatever its work grew by, so a pump may only take
// this much longer than the last one: a download that starts at full speed eases the frame in.
constexpr auto kPumpGrowth = std::chrono::microseconds(1500);
// Received pieces kept for reuse, so a long download does not allocate for every read.
constexpr std::size_t kSpareBlocks = 16;

// What the transport thread and the main thread share about one request, guarded by the
// transport's mutex. The transport thread fills it; the main thread empties it.
struct Channel {
    std::deque<std::vector<std::uint8_t>> blocks;
    std::size_t queuedBytes = 0;
    // The transport paused the transfer because the queue was full; it resumes once there is room.
    bool transportPaused = false;
    // The main thread is through with the request: the transport stops and forgets it.
    bool cancelled = false;
    bool factsKnown = false;
    long responseCode = 0;
    std::int64_t contentLength = -1;
    bool done = false;
    CURLcode result = CURLE_OK;
    std::string errorText;
    // Set before the transfer starts and read-only afterwards.
    std::shared_ptr<BodyObserver> observer;
};

// One transfer as the transport thread holds it; only that thread touches it once it is queued.
struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::shared_ptr<Channel> channel;
    bool paused = false;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
    }
};

}  // namespace

struct WebRequest::Impl {
    WebRequest* owner = nullptr;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    double timeoutSeconds = 0.0;
    double sendTime = 0.0;
    std::uint64_t maxBodyBytes = 0;
    std::unique_ptr<DownloadHandler> handler;
    std::shared_ptr<BodyObserver> observer;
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
    // While running: what the transport thread shares with this request.
    std::shared_ptr<Channel> channel;
    // A file URL: the disk answers at once, so a pump waits for it (within its budget) as it would
    // for a read of its own.
    bool local = false;

    ~Impl();

    std::unique_ptr<Transfer> Prepare();
    void Fail(std::string text);
    void ReleaseTransport();
    // Hands queued pieces on until the queue is empty, the request stops running or the deadline
    // passed (at least one piece a call, so every request moves on).
    void Deliver(std::chrono::steady_clock::time_point deadline);
    // Each returns false when the request stopped running during a handler call.
    bool ReadResponseFacts(long code, std::int64_t length);
    bool FlushReceiveBuffer();
    bool Hand(const std::uint8_t* data, std::size_t length);
    bool Consume(const std::vector<std::uint8_t>& block);
    void Finish(CURLcode result, const std::string& errorText);
};

namespace {

std::size_t OnTransportWrite(char* data, std::size_t size, std::size_t count, void* user);

// The one multi handle of the process, the thread that drives it and the requests on it.
class TransferEngine {
public:
    static TransferEngine& Instance() {
        static TransferEngine engine;
        return engine;
    }
    static bool alive() { return alive_; }

    // Main thread only.
    std::vector<WebRequest::Impl*> live;
    bool pumping = false;
    int pollWaitMilliseconds = 0;
    // How long the last pump handed bytes over.
    std::chrono::steady_clock::duration lastPump{};

    std::mutex mutex;
    // Raised by the transport thread whenever a request has something new for the main thread.
    std::condition_variable arrived;
    std::uint64_t arrivals = 0;

    void Add(std::unique_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(mutex);
            added_.push_back(std::move(transfer));
        }
        EnsureThread();
        curl_multi_wakeup(multi_);
    }

    // The transport stops the channel's transfer and forgets it (no-op when it already ended).
    void Cancel(const std::shared_ptr<Channel>& channel) {
        {
            std::lock_guard lock(mutex);
            channel->cancelled = true;
            if (channel->done) return;
            cancelled_.push_back(channel);
        }
        curl_multi_wakeup(multi_);
    }

    // Main thread, after taking bytes out of a paused transfer's queue.
    void WakeTransport() { curl_multi_wakeup(multi_); }

    std::vector<std::uint8_t> TakeBlock() {
        if (spare_.empty()) return {};
        auto block = std::move(spare_.back());
        spare_.pop_back();
        return block;
    }
    void GiveBack(std::vector<std::uint8_t> block) {
        if (spare_.size() < kSpareBlocks) spare_.push_back(std::move(block));
    }

    bool threadRunning() {
        std::lock_guard lock(mutex);
        return threadRunning_;
    }

private:
    TransferEngine() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        alive_ = true;
    }
    ~TransferEngine() {
        // Requests that outlive the engine only drop their own state from here on.
        for (auto* request : std::vector(live)) request->Fail("Request aborted");
        {
            std::lock_guard lock(mutex);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        if (thread_.joinable()) thread_.join();
        added_.clear();
        curl_multi_cleanup(multi_);
        alive_ = false;
        curl_global_cleanup();
    }

    void EnsureThread() {
        {
            std::lock_guard lock(mutex);
            if (threadRunning_ || stopping_) return;
            threadRunning_ = true;
        }
        // A thread that found nothing left to do has already let go of the lock for good.
        if (thread_.joinable()) thread_.join();
        thread_ = std::thread([this] { Run(); });
    }

    void Run() {
        std::vector<std::unique_ptr<Transfer>> transfers;
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> added;
            std::vector<std::shared_ptr<Channel>> cancelled;
            std::vector<Transfer*> resumable;
            {
                std::lock_guard lock(mutex);
                added.swap(added_);
                cancelled.swap(cancelled_);
                if (stopping_ || (added.empty() && transfers.empty())) {
                    for (auto& transfer : transfers) curl_multi_remove_handle(multi_, transfer->easy);
                    // Nothing is in flight: the spare pieces go back to the system.
                    if (transfers.empty()) spare_.clear();
                    threadRunning_ = false;
                    return;
                }
                for (auto& transfer : transfers)
                    if (transfer->paused && !transfer->channel->cancelled &&
                        transfer->channel->queuedBytes <= kResumeBelow)
                        resumable.push_back(transfer.get());
            }
            for (auto& transfer : added) {
                if (const CURLMcode code = curl_multi_add_handle(multi_, transfer->easy); code != CURLM_OK) {
                    End(*transfer, CURLE_FAILED_INIT, std::string("Cannot start the transfer: ") + curl_multi_strerror(code));
                    continue;
                }
                transfers.push_back(std::move(transfer));
            }
            for (auto& channel : cancelled) {
                auto same = std::find_if(transfers.begin(), transfers.end(),
                                         [&](const auto& transfer) { return transfer->channel == channel; });
                if (same == transfers.end()) continue;
                curl_multi_remove_handle(multi_, (*same)->easy);
                transfers.erase(same);
            }
            for (auto* transfer : resumable) {
                if (std::find_if(transfers.begin(), transfers.end(), [&](const auto& t) { return t.get() == transfer; }) ==
                    transfers.end())
                    continue;
                transfer->paused = false;
                {
                    std::lock_guard lock(mutex);
                    transfer->channel->transportPaused = false;
                }
                curl_easy_pause(transfer->easy, CURLPAUSE_CONT);  // may hand the held bytes over right here
            }

            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                Transfer* done = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
                const CURLcode result = message->data.result;
                auto same = std::find_if(transfers.begin(), transfers.end(),
                                         [&](const auto& transfer) { return transfer.get() == done; });
                if (same == transfers.end()) continue;
                std::string text;
                if (result != CURLE_OK) {
                    text = curl_easy_strerror(result);
                    if ((*same)->errorBuffer[0] != '\0') text += std::string(": ") + (*same)->errorBuffer;
                }
                curl_multi_remove_handle(multi_, (*same)->easy);
                End(**same, result, std::move(text));
                transfers.erase(same);
            }
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    // Transport thread: the transfer is over; the main thread finishes the request.
    void End(Transfer& transfer, CURLcode result, std::string text) {
        {
            std::lock_guard lock(mutex);
            auto& channel = *transfer.channel;
            if (!channel.factsKnown) ReadFacts(transfer);
            channel.done = true;
            channel.result = result;
            channel.errorText = std::move(text);
            ++arrivals;
        }
        arrived.notify_all();
    }

public:
    // Transport thread, under the mutex.
    static void ReadFacts(Transfer& transfer) {
        auto& channel = *transfer.channel;
        channel.factsKnown = true;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &channel.responseCode);
        curl_off_t length = -1;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        channel.contentLength = length;
    }

private:
    CURLM* multi_ = nullptr;
    std::thread thread_;
    bool threadRunning_ = false;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Transfer>> added_;
    std::vector<std::shared_ptr<Channel>> cancelled_;
    std::vector<std::vector<std::uint8_t>> spare_;
    static inline bool alive_ = false;
};

// Transport thread.
std::size_t OnTransportWrite(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    auto& channel = *transfer.channel;
    auto& engine = TransferEngine::Instance();
    const std::size_t length = size * count;
    std::vector<std::uint8_t> block;
    {
        std::lock_guard lock(engine.mutex);
        // Returning less than `length` makes the transport stop this transfer.
        if (channel.cancelled) return 0;
        if (channel.queuedBytes >= kQueueCapacity) {
            // The transport keeps these bytes and hands them over again once it resumes.
            channel.transportPaused = true;
            transfer.paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (!channel.factsKnown) TransferEngine::ReadFacts(transfer);
        block = engine.TakeBlock();
    }
    if (channel.observer) channel.observer->Observe(reinterpret_cast<const std::uint8_t*>(data), length);
    block.assign(data, data + length);
    {
        std::lock_guard lock(engine.mutex);
        channel.queuedBytes += length;
        channel.blocks.push_back(std::move(block));
        ++engine.arrivals;
    }
    engine.arrived.notify_all();
    return length;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

WebRequest::Impl::~Impl() { ReleaseTransport(); }

void WebRequest::Impl::ReleaseTransport() {
    if (!channel) return;
    if (TransferEngine::alive()) {
        auto& engine = TransferEngine::Instance();
        engine.Cancel(channel);
        std::erase(engine.live, this);
    }
    channel.reset();
}

void WebRequest::Impl::Fail(std::string text) {
    if (state == State::Done) return;
    state = State::Done;
    networkError = true;
    error = std::move(text);
    ReleaseTransport();
}

std::unique_ptr<Transfer> WebRequest::Impl::Prepare() {
    auto transfer = std::make_unique<Transfer>();
    transfer->easy = curl_easy_init();
    if (!transfer->easy) return nullptr;
    CURL* easy = transfer->easy;
    for (const auto& [name, value] : headers) {
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        transfer->headerList = curl_slist_append(transfer->headerList, line.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnTransportWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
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
    if (transfer->headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);
    // Large bodies go to handlers; reading them in big pieces saves system calls.
    if (handler) curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kTransportReadSize);
    transfer->channel = std::make_shared<Channel>();
    transfer->channel->observer = observer;
    return transfer;
}

bool WebRequest::Impl::ReadResponseFacts(long code, std::int64_t length) {
    if (contentLengthReported) return state == State::Running;
    contentLengthReported = true;
    responseCode = code;
    contentLength = length;
    if (maxBodyBytes > 0 && length >= 0 && static_cast<std::uint64_t>(length) > maxBodyBytes) {
        Fail("The announced body of " + std::to_string(length) + " bytes is larger than the " +
             std::to_string(maxBodyBytes) + " bytes allowed");
        return false;
    }
    if (handler && length >= 0) handler->ReceiveContentLength(static_cast<std::uint64_t>(length));
    return state == State::Running;
}

bool WebRequest::Impl::Hand(const std::uint8_t* data, std::size_t length) {
    const bool accepted = handler->ReceiveData(data, static_cast<int>(length));
    if (state != State::Running) return false;
    if (!accepted) {
        Fail("The download handler refused the data");
        return false;
    }
    return true;
}

bool WebRequest::Impl::FlushReceiveBuffer() {
    if (receiveFill == 0) return true;
    const std::size_t fill = receiveFill;
    receiveFill = 0;
    return Hand(receiveBuffer.data(), fill);
}

bool WebRequest::Impl::Consume(const std::vector<std::uint8_t>& block) {
    const std::size_t length = block.size();
    if (maxBodyBytes > 0 && downloaded + length > maxBodyBytes) {
        Fail("The body runs past the " + std::to_string(maxBodyBytes) + " bytes allowed");
        return false;
    }
    if (contentLength >= 0 && downloaded + length > static_cast<std::uint64_t>(contentLength)) {
        Fail("The body runs past its announced length of " + std::to_string(contentLength) + " bytes");
        return false;
    }
    downloaded += length;
    if (!handler) {
        body.insert(body.end(), block.begin(), block.end());
        return true;
    }
    const std::size_t chunk = receiveBuffer.size();
    for (std::size_t done = 0; done < length;) {
        if (receiveFill == 0 && length - done >= chunk) {
            // A whole chunk goes to the handler straight from the piece, without a copy.
            if (!Hand(block.data() + done, chunk)) return false;
            done += chunk;
            continue;
        }
        const std::size_t take = std::min(length - done, chunk - receiveFill);
        std::memcpy(receiveBuffer.data() + receiveFill, block.data() + done, take);
        receiveFill += take;
        done += take;
        if (receiveFill == chunk && !FlushReceiveBuffer()) return false;
    }
    return true;
}

void WebRequest::Impl::Finish(CURLcode result, const std::string& errorText) {
    if (state != State::Running) return;
    // The bytes that did arrive reach the handler before a cut-off fails, so that a caller can
    // continue from the last of them.
    if (result != CURLE_OK) {
        if (handler && !FlushReceiveBuffer()) return;
        Fail(errorText);
        return;
    }
    if (contentLength >= 0 && downloaded < static_cast<std::uint64_t>(contentLength)) {
        if (handler && !FlushReceiveBuffer()) return;
        Fail("The body ended after " + std::to_string(downloaded) + " of " + std::to_string(contentLength) +
             " bytes");
        return;
    }
    if (handler && !FlushReceiveBuffer()) return;
    state = State::Done;
    ReleaseTransport();
    if (handler) handler->CompleteContent();
}

void WebRequest::Impl::Deliver(std::chrono::steady_clock::time_point deadline) {
    auto& engine = TransferEngine::Instance();
    // Held here: a handler may release the request, which drops the request's own reference.
    const std::shared_ptr<Channel> shared = channel;
    if (!shared) return;
    for (bool first = true; state == State::Running; first = false) {
        if (!first && std::chrono::steady_clock::now() >= deadline) return;
        std::vector<std::uint8_t> block;
        bool done = false;
        bool factsKnown = false;
        long code = 0;
        std::int64_t length = -1;
        CURLcode result = CURLE_OK;
        std::string errorText;
        {
            std::lock_guard lock(engine.mutex);
            factsKnown = shared->factsKnown;
            code = shared->responseCode;
            length = shared->contentLength;
            if (!shared->blocks.empty()) {
                block = std::move(shared->blocks.front());
                shared->blocks.pop_front();
            } else if (shared->done) {
                done = true;
                result = shared->result;
                errorText = shared->errorText;
            } else {
                return;
            }
        }
        if (factsKnown && !ReadResponseFacts(code, length)) return;
        if (done) {
            Finish(result, errorText);
            return;
        }
        const bool consumed = Consume(block);
        bool wake = false;
        {
            std::lock_guard lock(engine.mutex);
            shared->queuedBytes -= block.size();
            wake = shared->transportPaused && shared->queuedBytes <= kResumeBelow;
            block.clear();
            engine.GiveBack(std::move(block));
        }
        if (wake) engine.WakeTransport();
        if (!consumed) return;
    }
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

void WebRequest::SetBodyObserver(std::shared_ptr<BodyObserver> observer) {
    if (impl_->state != State::Idle) {
        Log::Warning("WebRequest: the body observer must be set before Send()");
        return;
    }
    impl_->observer = std::move(observer);
}

void WebRequest::Send() {
    auto& request = *impl_;
    if (request.state != State::Idle) {
        Log::Warning("WebRequest: Send() called twice for " + request.url);
        return;
    }
    auto& engine = TransferEngine::Instance();
    request.state = State::Running;
    request.sendTime = Time::unscaledTime();
    auto transfer = request.Prepare();
    if (!transfer) {
        request.Fail("Cannot create the transfer");
        return;
    }
    request.channel = transfer->channel;
    request.local = request.url.compare(0, 5, "file:") == 0;
    engine.live.push_back(&request);
    engine.Add(std::move(transfer));
}

void WebRequest::Abort() {
    if (impl_->state == State::Running) impl_->Fail("Request aborted");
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

std::size_t WebRequest::activeCount() { return TransferEngine::Instance().live.size(); }

bool WebRequest::transportThreadRunning() { return TransferEngine::Instance().threadRunning(); }

void WebRequest::AbortAll() {
    auto& engine = TransferEngine::Instance();
    for (auto* request : std::vector(engine.live)) request->owner->Abort();
}

void WebRequest::PumpAll() {
    auto& engine = TransferEngine::Instance();
    if (engine.pumping) return;  // called again from inside a handler
    engine.pumping = true;

    // Holding every running request keeps it alive until the pump is over, so a handler that drops
    // the last reference to its own request cannot destroy it while it is being served.
    std::vector<std::shared_ptr<WebRequest>> keepAlive;
    keepAlive.reserve(engine.live.size());
    for (auto* request : engine.live) keepAlive.push_back(request->owner->shared_from_this());

    if (!keepAlive.empty() && engine.pollWaitMilliseconds > 0) {
        // Tests on a manual clock give loopback data a moment to arrive; the app never waits here.
        std::unique_lock lock(engine.mutex);
        const auto ready = [&] {
            return std::any_of(keepAlive.begin(), keepAlive.end(), [](const auto& request) {
                const auto& channel = request->impl_->channel;
                return channel && (!channel->blocks.empty() || channel->done);
            });
        };
        if (!ready()) {
            const std::uint64_t seen = engine.arrivals;
            engine.arrived.wait_for(lock, std::chrono::milliseconds(engine.pollWaitMilliseconds),
                                    [&] { return engine.arrivals != seen; });
        }
    }

    const auto pumpStart = std::chrono::steady_clock::now();
    const auto budget = std::min<std::chrono::steady_clock::duration>(kPumpBudget, engine.lastPump + kPumpGrowth);
    const auto deadline = pumpStart + budget;
    if (std::any_of(keepAlive.begin(), keepAlive.end(), [](const auto& request) { return request->impl_->local; })) {
        // Local files are read as if on this thread: the pump waits for them to end (or fill their
        // queue) within its budget, so a local load takes the frames it always took.
        std::unique_lock lock(engine.mutex);
        engine.arrived.wait_until(lock, std::max(deadline, pumpStart + kPumpGrowth), [&] {
            return std::all_of(keepAlive.begin(), keepAlive.end(), [](const auto& request) {
                const auto& impl = *request->impl_;
                return !impl.local || !impl.channel || impl.channel->done ||
                       impl.channel->queuedBytes >= kResumeBelow;
            });
        });
    }
    for (auto& request : keepAlive) request->impl_->Deliver(deadline);
    engine.lastPump = std::chrono::steady_clock::now() - pumpStart;

    const double now = Time::unscaledTime();
    for (auto& request : keepAlive) {
        auto& impl = *request->impl_;
        if (impl.state == State::Running && impl.timeoutSeconds > 0.0 && now - impl.sendTime >= impl.timeoutSeconds)
            impl.Fail("Request timeout");
    }
    engine.pumping = false;
}

}  // namespace vanta

/*
 * Sends log lines to stderr and to subscribers, through one state shared by all threads. Write
 * echoes on the calling thread, then dispatches at once on the main thread or queues the line for
 * DeliverQueued. Subscribers are called without the mutex held, so they may log or subscribe
 * themselves.
 */
#include "engine/core/Log.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vanta {
namespace {

struct LogState {
    std::mutex mutex;
    std::map<Log::SubscriptionId, Log::Subscriber> subscribers;
    Log::SubscriptionId nextId = 1;
    std::vector<LogLine> queued;
    // Until SetMainThread is called, this is the thread that first touched State().
    std::thread::id mainThread = std::this_thread::get_id();
    // Atomic, so Echo can read it without taking the mutex.
    std::atomic<bool> echo{true};
};

LogState& State() {
    // Built on first use, so logging works even during static initialisation elsewhere.
    static LogState state;
    return state;
}

void Echo(const LogLine& line) {
    if (!State().echo.load()) return;
    // The line is put together first and written in one call, so another thread's output cannot
    // land between its parts.
    std::string out;
    if (line.type != LogType::Log) {
        out += '[';
        out += ToString(line.type);
        out += "] ";
    }
    out += line.text;
    out += '\n';
    if (!line.stackTrace.empty()) {
        out += line.stackTrace;
        if (line.stackTrace.back() != '\n') out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stderr);
}

void Dispatch(const LogLine& line) {
    // Copy so that a subscriber may subscribe or unsubscribe while it runs.
    std::vector<Log::Subscriber> targets;
    {
        std::lock_guard lock(State().mutex);
        targets.reserve(State().subscribers.size());
        for (auto& [id, subscriber] : State().subscribers) targets.push_back(subscriber);
    }
    static thread_local int depth = 0;
    // Depths 0 to 4 pass, so five nested dispatches run and a sixth is dropped for subscribers,
    // though Write has already echoed it.
    if (depth > 4) return;  // a subscriber that logs must not recurse for ever
    ++depth;
    for (auto& subscriber : targets) {
        try {
            subscriber(line);
        } catch (...) {
            // A failing subscriber must not take the log stream down with it.
        }
    }
    --depth;
}

}  // namespace

std::string_view ToString(LogType type) {
    switch (type) {
        case LogType::Log: return "Log";
        case LogType::Warning: return "Warning";
        case LogType::Error: return "Error";
        case LogType::Assert: return "Assert";
        case LogType::Exception: return "Exception";
    }
    return "Log";
}

void Log::Info(std::string_view text) { Write(LogType::Log, text); }
void Log::Warning(std::string_view text) { Write(LogType::Warning, text); }
void Log::Error(std::string_view text) { Write(LogType::Error, text); }
void Log::Assert(std::string_view text) { Write(LogType::Assert, text); }
void Log::Exception(std::string_view text, std::string_view stackTrace) {
    Write(LogType::Exception, text, stackTrace);
}

void Log::Write(LogType type, std::string_view text, std::string_view stackTrace) {
    LogLine line{type, std::string(text), std::string(stackTrace)};
    Echo(line);
    // OnMainThread takes and releases the mutex itself. It must be called before the lock below,
    // as std::mutex is not recursive.
    if (OnMainThread()) {
        Dispatch(line);
    } else {
        std::lock_guard lock(State().mutex);
        State().queued.push_back(std::move(line));
    }
}

Log::SubscriptionId Log::Subscribe(Subscriber subscriber) {
    std::lock_guard lock(State().mutex);
    auto id = State().nextId++;
    State().subscribers.emplace(id, std::move(subscriber));
    return id;
}

// A dispatch already under way works on its copy and may still call this subscriber once.
void Log::Unsubscribe(SubscriptionId id) {
    std::lock_guard lock(State().mutex);
    State().subscribers.erase(id);
}

void Log::SetEchoToStderr(bool echo) { State().echo = echo; }

void Log::SetMainThread() {
    std::lock_guard lock(State().mutex);
    State().mainThread = std::this_thread::get_id();
}

bool Log::OnMainThread() {
    std::lock_guard lock(State().mutex);
    return State().mainThread == std::this_thread::get_id();
}

void Log::DeliverQueued() {
    std::vector<LogLine> lines;
    {
        std::lock_guard lock(State().mutex);
        // Swapping keeps the lock short; lines queued during delivery wait for the next call.
        lines.swap(State().queued);
    }
    for (auto& line : lines) Dispatch(line);
}

bool RunGuarded(std::string_view where, const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const std::exception& error) {
        Log::Exception(std::string(where) + ": " + error.what());
    } catch (...) {
        Log::Exception(std::string(where) + ": unknown error");
    }
    return false;
}

}  // namespace vanta

#pragma once
// The log stream: every line the host writes goes through here, to stderr and to subscribers.
//
// Lines written on the main thread reach subscribers at once. Lines written on another thread go to
// stderr at once and reach subscribers on the main thread at the start of the next frame, so a
// subscriber (exception reporting, Lua) never runs off the main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vanta {

enum class LogType { Log, Warning, Error, Assert, Exception };

std::string_view ToString(LogType type);

struct LogLine {
    LogType type = LogType::Log;
    std::string text;
    std::string stackTrace;
};

class Log {
public:
    using Subscriber = std::function<void(const LogLine&)>;
    using SubscriptionId = std::uint64_t;

    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Assert(std::string_view text);
    static void Exception(std::string_view text, std::string_view stackTrace = {});
    static void Write(LogType type, std::string_view text, std::string_view stackTrace = {});

    static SubscriptionId Subscribe(Subscriber subscriber);
    static void Unsubscribe(SubscriptionId id);

    // Lines of the given type and above no longer go to stderr (tests keep their output short).
    static void SetEchoToStderr(bool echo);

    // Marks the calling thread as the main thread; the engine calls this when it is created.
    static void SetMainThread();
    static bool OnMainThread();
    // Delivers lines queued by other threads; the engine calls this once per frame.
    static void DeliverQueued();
};

// Runs `body`; an exception that escapes it is logged as an exception line with `where` as context.
// Returns false when something escaped.
bool RunGuarded(std::string_view where, const std::function<void()>& body);

}  // namespace vanta

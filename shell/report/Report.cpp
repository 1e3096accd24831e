/*
 * Turns exception log lines and uncaught exceptions into reports through one path, HandleLog.
 * Start subscribes to the log, makes this object the receiver for the terminate handler and reads
 * the test flag. OnDestroy and the destructor both undo the registrations, so neither source keeps
 * a pointer to a dead report.
 */
#include "shell/report/Report.h"

#include <atomic>

#include "services/facades/InternalSDKManagerScript.h"
#include "services/plugin/PluginManager.h"

namespace {

// The report that hears about errors nobody caught. The previous terminate handler still runs
// afterwards, so the process ends as it would have.
std::atomic<Report*> unhandledReceiver{nullptr};
std::terminate_handler previousTerminate = nullptr;

// Only exceptions derived from std::exception are reported, with an empty stack trace. A failure
// while reporting is swallowed so that the process still reaches the previous handler.
[[noreturn]] void ReportUnhandledThenTerminate() {
    if (auto* report = unhandledReceiver.load()) {
        if (auto current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& error) {
                try {
                    report->HandleException(error.what(), {});
                } catch (...) {
                }
            } catch (...) {
            }
        }
    }
    if (previousTerminate) previousTerminate();
    // A terminate handler must not return, so this covers a missing previous handler or one that
    // returns.
    std::abort();
}

std::string Trim(const std::string& text) {
    const char* space = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

}  // namespace

Report::~Report() {
    Report* self = this;
    // Clears the receiver only if it is still this report; a later report that took over stays.
    // The local copy is needed because a failed exchange overwrites it.
    unhandledReceiver.compare_exchange_strong(self, nullptr);
    if (subscribed_) vanta::Log::Unsubscribe(subscription_);
}

void Report::Start() {
    subscription_ = vanta::Log::Subscribe(
        [this](const vanta::LogLine& line) { HandleLog(line.text, line.stackTrace, line.type); });
    subscribed_ = true;
    unhandledReceiver.store(this);
    // Installed once per process: a second set_terminate would return this same handler as the
    // previous one, and it would then call itself endlessly.
    static const bool installed = [] {
        previousTerminate = std::set_terminate(ReportUnhandledThenTerminate);
        return true;
    }();
    (void)installed;
    _isTest = PluginManager::Instance().internalSDk().isTestMode();
}

void Report::OnDestroy() {
    Report* self = this;
    unhandledReceiver.compare_exchange_strong(self, nullptr);
    if (subscribed_) vanta::Log::Unsubscribe(subscription_);
    // Keeps the destructor from unsubscribing a second time.
    subscribed_ = false;
}

void Report::HandleException(const std::string& message, const std::string& stackTrace) {
    HandleLog(message, stackTrace, vanta::LogType::Exception);
}

void Report::HandleLog(const std::string& logString, const std::string& stackTrace, vanta::LogType type) {
    if (type != vanta::LogType::Exception) return;
    auto& plugins = PluginManager::Instance();
    if (_isTest) {
        plugins.internalSDk().makeToast(logString + "\n" + stackTrace);
        return;
    }
    // The member is reused, so the last event's parameters must go first.
    _info.clear();
    // The event carries at most the first 99 characters of the trace; the crash record below gets
    // all of it.
    _info.emplace_back("stackTrace", stackTrace.substr(0, 99));
    plugins.analyticsPlugin().SendEvent("exception", _info);
    const auto [name, message] = getMessageParts(logString);
    plugins.internalSDk().RecordCustomException(name, message, stackTrace);
}

std::pair<std::string, std::string> Report::getMessageParts(const std::string& message) {
    // Only the first colon splits: "IOError: disk: full" gives ("IOError", "disk: full").
    const auto colon = message.find(':');
    if (colon == std::string::npos) return {"Exception", message};
    return {Trim(message.substr(0, colon)), Trim(message.substr(colon + 1))};
}

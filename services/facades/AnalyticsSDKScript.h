#pragma once
// The host's one entry to the native analytics manager: sessions, events with and without
// parameters, screen events, user properties, the debug switch and the running sub-app's name.
// No state, and no callback receiver: analytics never calls the host back.
//
// On Android each operation is one native call and a failed call throws NativeCallError; elsewhere
// nothing happens and GetDebugMode() answers true.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum AnalyticsType : std::int32_t {
    AT_UNKNOWN = 0,
    AT_FLURRY = 1,
    AT_NATIVE = 2,
    AT_GOOGLE = 4,
    AT_QUANTCAST = 8,
};

// Event parameters, handed to the native side in this order.
using AnalyticsEventParameters = std::vector<std::pair<std::string, std::string>>;

class AnalyticsSDKScript {
public:
    // `types` is a bit set of AnalyticsType values, passed unchanged.
    void StartSession(std::int32_t types);
    void StartAllSessions();
    void EndSession();
    void SendEvent(const std::string& action, const std::string& label);
    void SendEvent(const std::string& category, const std::string& action, const std::string& label, std::int64_t value);
    // Always the map form, even when `data` is empty.
    void SendEvent(const std::string& eventName, const AnalyticsEventParameters& data);
    void SendScreenEvent(const std::string& screenName);
    void SendSubAppName(const std::string& name);
    void SetDebugMode(bool bIsDebug);
    bool GetDebugMode();
    void SetUserProperty(const std::string& key, const std::string& value);
};

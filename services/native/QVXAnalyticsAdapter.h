/*
 * Offers the analytics service as typed C++ methods over Java methods that are called by name.
 * Callers go through getInstance, as the default constructor is private; the object holds no data,
 * and the Java names are class-wide constants. Each request returns a JavaStatus or a JavaResult,
 * so a missing bridge or a failed call reaches the caller as a value to check.
 */
#pragma once
// Adapter of the native analytics manager (com.common.android.analyticscenter.AnalyticsManager).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "native/JavaBridge.h"

class QVXAnalyticsAdapter {
public:
    static QVXAnalyticsAdapter& getInstance();

    // Java method names, in the service's table order (the two "sendEvent" overloads each have one).
    static inline const std::string _methodStartSession = "startSession";
    // The Java spelling differs from the C++ method here, and again for sendScreen, sendSubAppName
    // and setUserProperty. Change these strings only together with the Java class, because the
    // call finds its method by name.
    static inline const std::string _methodStartAllSession = "startAllSessions";
    static inline const std::string _methodEndSession = "endSession";
    static inline const std::string _methodSendEvent = "sendEvent";
    static inline const std::string _methodSendEventWithValue = "sendEvent";
    static inline const std::string _methodSendScreen = "sendScreenEvent";
    static inline const std::string _methodSetDebugMode = "setDebugMode";
    static inline const std::string _methodGetDebugMode = "getDebugMode";
    static inline const std::string _methodSetGameObjName = "setGameObjName";
    static inline const std::string _methodSendEventByMap = "sendEventByMap";
    static inline const std::string _methodSendSubAppName = "setSubAppName";
    static inline const std::string _methodSetUserProperty = "setUserProperties";

    vanta::JavaStatus startSession(std::int32_t type);
    vanta::JavaStatus startAllSession();
    vanta::JavaStatus endSession();
    vanta::JavaStatus sendEvent(const std::string& action, const std::string& label);
    // The value has no default, so two strings select the overload above and four arguments select
    // this one.
    vanta::JavaStatus sendEvent(const std::string& category, const std::string& action, const std::string& label, std::int64_t value);
    vanta::JavaStatus sendScreen(const std::string& screenName);
    vanta::JavaStatus setDebugMode(bool debug);
    vanta::JavaResult<bool> getDebugMode();
    vanta::JavaStatus setGameObjName(const std::string& name);
    vanta::JavaStatus sendSubAppName(const std::string& name);
    vanta::JavaStatus setUserProperty(const std::string& property, const std::string& name);
    // The entries go into a java.util.HashMap in this order (a repeated key keeps its last value).
    vanta::JavaStatus sendEventByMap(const std::string& eventName,
                                     const std::vector<std::pair<std::string, std::string>>& dic);

private:
    QVXAnalyticsAdapter() = default;
};

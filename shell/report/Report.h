#pragma once
// Watches the app for errors raised as exceptions, whether they reach the log (scripts, routines,
// handlers) or go unhandled, and passes each one on: as the analytics event "exception" and as a
// custom exception record of the native crash reporting. Test builds show a toast instead, so
// testers see it on the device.
#include <exception>
#include <string>
#include <utility>

#include "engine/core/Log.h"
#include "engine/scene/Component.h"
#include "services/facades/AnalyticsSDKScript.h"

class Report final : public vanta::Behaviour {
public:
    ~Report() override;

    void HandleLog(const std::string& logString, const std::string& stackTrace, vanta::LogType type);
    // Unhandled errors: the message and trace go through HandleLog as an exception line.
    void HandleException(const std::string& message, const std::string& stackTrace);
    // "Type: sentence" gives ("Type", "sentence"), both trimmed; text without ":" gives
    // ("Exception", the whole text).
    static std::pair<std::string, std::string> getMessageParts(const std::string& message);

    bool isTest() const { return _isTest; }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    AnalyticsEventParameters _info;
    bool _isTest = false;
    vanta::Log::SubscriptionId subscription_ = 0;
    bool subscribed_ = false;
};

#include "services/facades/AnalyticsSDKScript.h"

#include "services/facades/NativeCall.h"
#include "services/native/QVXAnalyticsAdapter.h"

using native_call::Check;
using native_call::OnDevice;

namespace {
QVXAnalyticsAdapter& Adapter() { return QVXAnalyticsAdapter::getInstance(); }
}  // namespace

void AnalyticsSDKScript::StartSession(std::int32_t types) {
    if (OnDevice()) Check(Adapter().startSession(types));
}

void AnalyticsSDKScript::StartAllSessions() {
    if (OnDevice()) Check(Adapter().startAllSession());
}

void AnalyticsSDKScript::EndSession() {
    if (OnDevice()) Check(Adapter().endSession());
}

void AnalyticsSDKScript::SendEvent(const std::string& action, const std::string& label) {
    if (OnDevice()) Check(Adapter().sendEvent(action, label));
}

void AnalyticsSDKScript::SendEvent(const std::string& category, const std::string& action, const std::string& label,
                                   std::int64_t value) {
    if (OnDevice()) Check(Adapter().sendEvent(category, action, label, value));
}

void AnalyticsSDKScript::SendEvent(const std::string& eventName, const AnalyticsEventParameters& data) {
    if (OnDevice()) Check(Adapter().sendEventByMap(eventName, data));
}

void AnalyticsSDKScript::SendScreenEvent(const std::string& screenName) {
    if (OnDevice()) Check(Adapter().sendScreen(screenName));
}

void AnalyticsSDKScript::SendSubAppName(const std::string& name) {
    if (OnDevice()) Check(Adapter().sendSubAppName(name));
}

void AnalyticsSDKScript::SetDebugMode(bool bIsDebug) {
    if (OnDevice()) Check(Adapter().setDebugMode(bIsDebug));
}

bool AnalyticsSDKScript::GetDebugMode() {
    if (!OnDevice()) return true;
    return native_call::Value(Adapter().getDebugMode());
}

void AnalyticsSDKScript::SetUserProperty(const std::string& key, const std::string& value) {
    if (OnDevice()) Check(Adapter().setUserProperty(key, value));
}

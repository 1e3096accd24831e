/*
 * Passes analytics calls one by one to the native adapter singleton, without queueing, batching or
 * remembering anything. HasNativeLayer() is tested before the adapter is touched, so a call made
 * without the native layer is dropped and not replayed later. Check handles calls that return only
 * a status, and Value unwraps the one that returns data.
 */
#include "services/facades/AnalyticsSDKScript.h"

#include "services/facades/NativeCall.h"
#include "services/native/QVXAnalyticsAdapter.h"

using native_call::Check;
using native_call::HasNativeLayer;

namespace {
QVXAnalyticsAdapter& Adapter() { return QVXAnalyticsAdapter::getInstance(); }
}  // namespace

void AnalyticsSDKScript::StartSession(std::int32_t types) {
    // Types combine by OR: AT_FLURRY with AT_GOOGLE is 1 | 4 = 5.
    if (HasNativeLayer()) Check(Adapter().startSession(types));
}

void AnalyticsSDKScript::StartAllSessions() {
    if (HasNativeLayer()) Check(Adapter().startAllSession());
}

void AnalyticsSDKScript::EndSession() {
    if (HasNativeLayer()) Check(Adapter().endSession());
}

void AnalyticsSDKScript::SendEvent(const std::string& action, const std::string& label) {
    if (HasNativeLayer()) Check(Adapter().sendEvent(action, label));
}

void AnalyticsSDKScript::SendEvent(const std::string& category, const std::string& action, const std::string& label,
                                   std::int64_t value) {
    if (HasNativeLayer()) Check(Adapter().sendEvent(category, action, label, value));
}

void AnalyticsSDKScript::SendEvent(const std::string& eventName, const AnalyticsEventParameters& data) {
    // The pairs go over as a vector, so repeated keys are not merged here and reach the adapter as
    // given.
    if (HasNativeLayer()) Check(Adapter().sendEventByMap(eventName, data));
}

void AnalyticsSDKScript::SendScreenEvent(const std::string& screenName) {
    if (HasNativeLayer()) Check(Adapter().sendScreen(screenName));
}

void AnalyticsSDKScript::SendSubAppName(const std::string& name) {
    if (HasNativeLayer()) Check(Adapter().sendSubAppName(name));
}

void AnalyticsSDKScript::SetDebugMode(bool bIsDebug) {
    if (HasNativeLayer()) Check(Adapter().setDebugMode(bIsDebug));
}

bool AnalyticsSDKScript::GetDebugMode() {
    if (!HasNativeLayer()) return true;
    return native_call::Value(Adapter().getDebugMode());
}

void AnalyticsSDKScript::SetUserProperty(const std::string& key, const std::string& value) {
    if (HasNativeLayer()) Check(Adapter().setUserProperty(key, value));
}

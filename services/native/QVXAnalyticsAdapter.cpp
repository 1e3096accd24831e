/*
 * Forwards session, event, screen and settings requests to the Java analytics manager, one by-name
 * call for each. The methods list their arguments in the order Java receives them and name the
 * kind of reply expected. Only getDebugMode reads a value back; the others report just success or
 * failure. The adapter keeps no state, since Call gets the manager from AndroidHelper's cache each
 * time.
 */
#include "services/native/QVXAnalyticsAdapter.h"

#include "services/native/AndroidHelper.h"

using vanta::JavaResultKind;

namespace {

vanta::JavaResult<vanta::JavaValue> Call(const std::string& method, const vanta::JavaArgs& args, JavaResultKind result) {
    return AndroidHelper::Call(AndroidHelper::getAnalyticsManagerAndroidObject(), method, args, result);
}

}  // namespace

QVXAnalyticsAdapter& QVXAnalyticsAdapter::getInstance() {
    // Built on the first call; the language guarantees a single construction even if several
    // threads arrive together.
    static QVXAnalyticsAdapter instance;
    return instance;
}

vanta::JavaStatus QVXAnalyticsAdapter::startSession(std::int32_t type) {
    return vanta::ResultAsStatus(Call(_methodStartSession, {type}, JavaResultKind::None));
}

vanta::JavaStatus QVXAnalyticsAdapter::startAllSession() {
    return vanta::ResultAsStatus(Call(_methodStartAllSession, {}, JavaResultKind::None));
}

vanta::JavaStatus QVXAnalyticsAdapter::endSession() {
    return vanta::ResultAsStatus(Call(_methodEndSession, {}, JavaResultKind::None));
}

vanta::JavaStatus QVXAnalyticsAdapter::sendEvent(const std::string& action, const std::string& label) {
    // Both sendEvent overloads use the Java name "sendEvent", so the argument list is what sets
    // them apart: two strings here, three strings and a number in the other.
    return vanta::ResultAsStatus(Call(_methodSendEvent, {action, label}, JavaResultKind::None));
}

vanta::JavaStatus QVXAnalyticsAdapter::sendEvent(const std::string& category, const std::string& action, const std::string& label, std::int64_t value) {
    // The value stays a 64-bit integer in the list; narrowing it would change the argument type
    // handed to the bridge.
    return vanta::ResultAsStatus(Call(_methodSendEventWithValue, {category, action, label, value}, JavaResultKind::None));
}

vanta::JavaStatus QVXAnalyticsAdapter::sendScreen(const std::string& screenName) {
    return vanta::ResultAsStatus(Call(_methodSendScreen, {screenName}, JavaResultKind::None));
}

vanta::JavaStatus QVXAnalyticsAdapter::setDebugMode(bool debug) {
    return vanta::ResultAsStatus(Call(_methodSetDebugMode, {debug}, JavaResultKind::None));
}

vanta::JavaResult<bool> QVXAnalyticsAdapter::getDebugMode() {
    return vanta::ResultAsBool(Call(_methodGetDebugMode, {}, JavaResultKind::Boolean));
}

vanta::JavaStatus QVXAnalyticsAdapter::setGameObjName(const std::string& name) {
    return vanta::ResultAsStatus(Call(_methodSetGameObjName, {name}, JavaResultKind::None));
}

vanta::JavaStatus QVXAnalyticsAdapter::sendSubAppName(const std::string& name) {
    return vanta::ResultAsStatus(Call(_methodSendSubAppName, {name}, JavaResultKind::None));
}

vanta::JavaStatus QVXAnalyticsAdapter::setUserProperty(const std::string& property, const std::string& name) {
    return vanta::ResultAsStatus(Call(_methodSetUserProperty, {property, name}, JavaResultKind::None));
}

vanta::JavaStatus QVXAnalyticsAdapter::sendEventByMap(const std::string& eventName,
                                                      const std::vector<std::pair<std::string, std::string>>& dic) {
    // Wrapping the pairs in JavaStringMap makes them one map argument after the event name,
    // however many entries there are.
    return vanta::ResultAsStatus(
        Call(_methodSendEventByMap, {eventName, vanta::JavaStringMap{dic}}, JavaResultKind::None));
}

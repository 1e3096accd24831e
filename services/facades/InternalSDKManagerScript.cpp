/*
 * Bridges the game to the native platform services: dialogs, settings screens, account data, store
 * links, notifications and the photo album. Operations without arguments go through Ask or Do,
 * which hold the native-layer test in one place; operations with arguments repeat that test
 * themselves. Without the native layer, actions do nothing and queries give a fixed fallback. The
 * one piece of state used here is the receiver name, which is set first and later used to address
 * the result of an album save.
 */
#include "services/facades/InternalSDKManagerScript.h"

#include "engine/core/SendMessage.h"
#include "engine/scene/SceneObject.h"
#include "services/facades/NativeCall.h"
#include "services/native/QVXInternalAdapter.h"

using native_call::Check;
using native_call::HasNativeLayer;
using native_call::Value;

namespace {

QVXInternalAdapter& Adapter() { return QVXInternalAdapter::getInstance(); }

// Calls a query that takes no arguments, or returns offDevice without touching the adapter. T is
// deduced from both parameters and must agree, which is why callers pass std::string() or 0.0f; a
// plain 0 for densityScale would not compile.
template <class T>
T Ask(vanta::JavaResult<T> (QVXInternalAdapter::*operation)(), T offDevice) {
    if (!HasNativeLayer()) return offDevice;
    return Value((Adapter().*operation)());
}

// Counterpart of Ask for operations that return a status and no value; a failure surfaces through
// Check.
void Do(vanta::JavaStatus (QVXInternalAdapter::*operation)()) {
    if (HasNativeLayer()) Check((Adapter().*operation)());
}

}  // namespace

// Turns the outcome of an album save into one message to the named scene object, which learns of
// success or failure by the method that is called. The message text is fixed and does not carry
// the saved path.
void ReportAlbumSave(const std::optional<std::string>& receiver, const std::optional<std::string>& savedPath) {
    // The checks run left to right, so the name is dereferenced only when present and looked up
    // only when not empty. If no object has that name, the outcome is dropped silently.
    if (!receiver || receiver->empty() || !vanta::SceneObject::Find(*receiver)) return;
    // An empty path counts as a failure, just like a missing one.
    if (savedPath && !savedPath->empty()) {
        vanta::SendMessage::Post(*receiver, "OnSaveImageSuccessed", "saved successfully");
    } else {
        vanta::SendMessage::Post(*receiver, "OnSaveImageFailed", "saved failed");
    }
}

void InternalSDKManagerScript::setGameObjectNameForInternal(const std::string& gameObjectName) {
    // Stored before the native call and even without a native layer, so the name is kept if Check
    // throws. saveToAlbum reads it, so set it before saving; otherwise no object hears the
    // outcome.
    _gameObjectName = gameObjectName;
    if (HasNativeLayer()) Check(Adapter().setGameObjName(gameObjectName));
}

void InternalSDKManagerScript::popAlertDialog(const std::string& message) {
    if (HasNativeLayer()) Check(Adapter().popAlertDialog(message));
}
void InternalSDKManagerScript::showNetworkAlert() { Do(&QVXInternalAdapter::showNetworkAlert); }
bool InternalSDKManagerScript::checkNetworkAvailable() { return Ask(&QVXInternalAdapter::checkNetworkAvailable, false); }
bool InternalSDKManagerScript::isTablet() { return Ask(&QVXInternalAdapter::isTablet, false); }
void InternalSDKManagerScript::showMoreGames() { Do(&QVXInternalAdapter::showMoreGames); }
void InternalSDKManagerScript::doNewsBlast() { Do(&QVXInternalAdapter::doNewsBlast); }
void InternalSDKManagerScript::refreshDCIM(const std::string& sFileDir) {
    if (HasNativeLayer()) Check(Adapter().refreshDCIM(sFileDir));
}
std::string InternalSDKManagerScript::getSDCardPath() { return Ask(&QVXInternalAdapter::getSdcardPath, std::string()); }
std::string InternalSDKManagerScript::getAppIconPath() { return Ask(&QVXInternalAdapter::getAppIconPath, std::string()); }
std::string InternalSDKManagerScript::getAppName() { return Ask(&QVXInternalAdapter::getAppName, std::string()); }
void InternalSDKManagerScript::makeToast(const std::string& message) {
    if (HasNativeLayer()) Check(Adapter().makeToast(message));
}
std::int32_t InternalSDKManagerScript::listAssetFiles(const std::string& path) {
    // Written out because Ask accepts only operations without arguments. Without the native layer
    // the answer is 0.
    return HasNativeLayer() ? Value(Adapter().listAssetFiles(path)) : 0;
}
float InternalSDKManagerScript::densityScale() { return Ask(&QVXInternalAdapter::densityScale, 0.0f); }
void InternalSDKManagerScript::rateUs() { Do(&QVXInternalAdapter::rateUs); }
void InternalSDKManagerScript::sendEmail(const std::string& subject, const std::string& body) {
    if (HasNativeLayer()) Check(Adapter().sendEmail(subject, body));
}
void InternalSDKManagerScript::sendEmailAndFilePic(const std::string& subject, const std::string& message,
                                                   const std::string& fileName) {
    if (HasNativeLayer()) Check(Adapter().sendEmailAndFilePic(subject, message, fileName));
}
void InternalSDKManagerScript::endSession() { Do(&QVXInternalAdapter::endSession); }
void InternalSDKManagerScript::showLoadingView() { Do(&QVXInternalAdapter::showLoadingView); }
void InternalSDKManagerScript::removeLoadingView() { Do(&QVXInternalAdapter::removeLoadingView); }
std::string InternalSDKManagerScript::getUserData() { return Ask(&QVXInternalAdapter::getUserData, std::string()); }
bool InternalSDKManagerScript::setUserData(const std::string& jsonData) {
    if (!HasNativeLayer()) return false;
    Value(Adapter().updateUserData(jsonData));
    return true;
}
void InternalSDKManagerScript::dataSyncForAndroid() { Do(&QVXInternalAdapter::dataSync); }
void InternalSDKManagerScript::dataSyncByUserid(const std::string& userid) {
    if (HasNativeLayer()) Check(Adapter().dataSyncByUserid(userid));
}
bool InternalSDKManagerScript::isAccountAvailable() { return Ask(&QVXInternalAdapter::isAccountAvailable, false); }
std::string InternalSDKManagerScript::getUserID() { return Ask(&QVXInternalAdapter::getUserID, std::string()); }
void InternalSDKManagerScript::goAccountSetting() { Do(&QVXInternalAdapter::goAddAccount); }
void InternalSDKManagerScript::goNetworkSetting() { Do(&QVXInternalAdapter::goNetworkSetting); }
bool InternalSDKManagerScript::isSysNotificationEnabled() {
    return Ask(&QVXInternalAdapter::isSysNotificationEnable, false);
}
bool InternalSDKManagerScript::isUserNotificationEnabled() {
    return Ask(&QVXInternalAdapter::getUserNotificationStatus, false);
}
void InternalSDKManagerScript::switchNotificationStatus(bool enabled) {
    // Both choices have the same member-pointer type, so one Do call serves either. Without the
    // native layer the switch has no effect, and isUserNotificationEnabled keeps answering false.
    Do(enabled ? &QVXInternalAdapter::enableNotification : &QVXInternalAdapter::disableNotification);
}
std::int32_t InternalSDKManagerScript::getFreeSpaceSize() { return Ask(&QVXInternalAdapter::getFreeSpace, 0); }
void InternalSDKManagerScript::openUrlInApp(const std::string& url) {
    if (HasNativeLayer()) Check(Adapter().openUrlInApp(url));
}
// Unlike the other yes-or-no queries here, this one falls back to true, so a run without the
// native layer counts as test mode.
bool InternalSDKManagerScript::isTestMode() { return Ask(&QVXInternalAdapter::isDebug, true); }
void InternalSDKManagerScript::startAutoRateUs() { Do(&QVXInternalAdapter::rateUsInApp); }
void InternalSDKManagerScript::goToNotificationSettings() { Do(&QVXInternalAdapter::goNotificationSetting); }
void InternalSDKManagerScript::checkVersion() { Do(&QVXInternalAdapter::checkAppVersion); }
bool InternalSDKManagerScript::goToAppStore() {
    Do(&QVXInternalAdapter::goAppStore);
    return false;
}
void InternalSDKManagerScript::RecordCustomException(const std::string& name, const std::string& message,
                                                     const std::string& stackTrace) {
    if (HasNativeLayer()) Check(Adapter().recordVantaException(name, message, stackTrace));
}
bool InternalSDKManagerScript::isInCN() { return Ask(&QVXInternalAdapter::isCN, false); }
std::int32_t InternalSDKManagerScript::getAppStoreCode() { return Ask(&QVXInternalAdapter::getAppStoreCode, 0); }
std::string InternalSDKManagerScript::getAppStoreName() {
    // The fallback is a real name rather than an empty string, so callers always have text to show
    // off the device. The explicit std::string is needed for Ask to deduce one type.
    return Ask(&QVXInternalAdapter::getAppStoreName, std::string("AppStore"));
}
std::string InternalSDKManagerScript::getPrivacyUrl() { return Ask(&QVXInternalAdapter::getPrivacyUrl, std::string()); }
std::string InternalSDKManagerScript::getTermOfUseUrl() {
    return Ask(&QVXInternalAdapter::getTermOfUseUrl, std::string());
}
std::string InternalSDKManagerScript::getContactUsUrl() {
    return Ask(&QVXInternalAdapter::getContactUsUrl, std::string());
}
void InternalSDKManagerScript::pickImageFromAlbum() { Do(&QVXInternalAdapter::pickImageFromAlbum); }
std::string InternalSDKManagerScript::getMainAppUrls() { return Ask(&QVXInternalAdapter::getMainAppUrls, std::string()); }
void InternalSDKManagerScript::messageTriggerEvent(const std::string& eventName) {
    // An empty event name is ignored without an error and never reaches the adapter.
    if (HasNativeLayer() && !eventName.empty()) Check(Adapter().messageTriggerEvent(eventName));
}
std::string InternalSDKManagerScript::getCommonValue() { return Ask(&QVXInternalAdapter::getCommonValue, std::string()); }
std::string InternalSDKManagerScript::getCommonValueByIndex(int index) {
    return HasNativeLayer() ? Value(Adapter().getCommonValueByIndex(index)) : std::string();
}
std::string InternalSDKManagerScript::getCountryCode() { return Ask(&QVXInternalAdapter::getCountryCode, std::string()); }
void InternalSDKManagerScript::startToCheckMicrophone() { Do(&QVXInternalAdapter::startToCheckMicrophone); }
void InternalSDKManagerScript::stopCheckingMicrophone() { Do(&QVXInternalAdapter::stopCheckingMicrophone); }

void InternalSDKManagerScript::saveToAlbum(std::span<const std::uint8_t> imageBytes, int /*dataLength*/,
                                           const std::string& dir) {
    // Leaves before any reporting, so without the native layer the receiver gets neither the
    // success nor the failure message.
    if (!HasNativeLayer()) return;
    // The span carries its own size, so the separate length argument is not used. If the native
    // call fails, Value throws and the report below is skipped; the failure message covers only a
    // call that completed without giving a path.
    auto saved = Value(Adapter().saveImageToAlbum(dir, imageBytes));
    ReportAlbumSave(_gameObjectName, saved);
}

bool InternalSDKManagerScript::hasNotch() {
    if (vanta::App().IsMobile()) return false;
    const auto& app = vanta::App();
    // Rejects sizes that are not known yet, which also keeps zero out of both divisions below.
    if (app.screenWidth <= 0 || app.screenHeight <= 0) return false;
    const float width = static_cast<float>(app.screenWidth);
    const float height = static_cast<float>(app.screenHeight);
    // Tests both orientations for a side ratio strictly above 2: 2400 x 1080 gives about 2.22 and
    // passes, 1920 x 1080 gives about 1.78 and does not, and exactly 2000 x 1000 does not either.
    return width / height > 2.0f || height / width > 2.0f;
}

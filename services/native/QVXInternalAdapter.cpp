/*
 * Forwards app-level requests such as rating, dialogs, user data, notifications and store details
 * to one Java manager object by method name. The local Call fetches that object, and the ResultAs
 * helpers turn the reply into the promised type, with a failed lookup or call returned as an error
 * value. Two methods do their main work in C++: saveImageToAlbum writes the given bytes to a file
 * under the card folder and then calls refreshDCIM, and getTexture2D copies the screen into a
 * texture.
 */
#include "services/native/QVXInternalAdapter.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "services/native/AndroidHelper.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/image/RenderTexture.h"
#include "engine/image/Texture2D.h"

using vanta::JavaError;
using vanta::JavaResultKind;

namespace {

// The manager is requested anew for each call and never kept here, so a newly installed bridge is
// picked up at once; AndroidHelper's cache spares the repeated Java lookup.
vanta::JavaResult<vanta::JavaValue> Call(const std::string& method, const vanta::JavaArgs& args, JavaResultKind result) {
    return AndroidHelper::Call(AndroidHelper::getInternalAndroidObject(), method, args, result);
}

// Gives 14 digits, year first, so names built from it sort by local time; a time of 09:07:02 ends
// the text with "090702". The resolution is one second, so two calls within the same second give
// the same text.
std::string LocalTimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // The result goes into this function's own struct, where plain localtime would use a buffer
    // shared by the whole process.
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

// The album folder comes from content and is joined under the card folder ("/DCIM/Game" lands in
// card/DCIM/Game), so only a ".." part can lead out of it.
bool StaysInside(const std::filesystem::path& dir) {
    // Whole path parts are compared, not characters: "a/../b" is refused, while a folder named
    // "my..album" passes. An empty path has no parts and passes too, which puts the picture
    // directly in the card folder.
    for (const auto& part : dir) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace

QVXInternalAdapter& QVXInternalAdapter::getInstance() {
    static QVXInternalAdapter instance;
    return instance;
}

vanta::JavaStatus QVXInternalAdapter::doNewsBlast() {
    return vanta::ResultAsStatus(Call(_methodDoNewsBlast, {}, JavaResultKind::None));
}

vanta::JavaStatus QVXInternalAdapter::setGameObjName(const std::string& name) {
    return vanta::ResultAsStatus(Call(_methodSetGameObjName, {name}, JavaResultKind::None));
}

vanta::JavaStatus QVXInternalAdapter::rateUs() {
    return vanta::ResultAsStatus(Call(_methodRateUs, {}, JavaResultKind::None));
}

vanta::JavaStatus QVXInternalAdapter::rateUsInApp() {
    return vanta::ResultAsStatus(Call(_methodRateUsInApp, {}, JavaResultKind::None));
}

vanta::JavaStatus QVXInternalAdapter::dissmissRateUs() {
    return vanta::ResultAsStatus(Call(_methodDissmissRateUs, {}, JavaResultKind::None));
}

vanta::JavaResult<bool> QVXInternalAdapter::isRated() {
    return vanta::ResultAsBool(Call(_methodIsRated, {}, JavaResultKind::Boolean));
}

vanta::JavaStatus QVXInternalAdapter::openUrl(const std::string& url) {
    return vanta::ResultAsStatus(Call(_methodOpenUrl, {url}, JavaResultKind::None));
}

// Also the last step of saveImageToAlbum, which passes the full path of the file it has just
// written.
vanta::JavaStatus QVXInternalAdapter::refreshDCIM(const std::string& filePath) {
    return vanta::ResultAsStatus(Call(_methodRefreshDCIM, {filePath}, JavaResultKind::None));
}

vanta::JavaResult<std::string> QVXInternalAdapter::getSdcardPath() {
    return vanta::ResultAsString(Call(_methodGetSdcardPath, {}, JavaResultKind::String));
}

vanta::JavaStatus QVXInternalAdapter::popAlertDialog(const std::string& message) {
    return vanta::ResultAsStatus(Call(_methodPopAlertDialog, {message}, JavaResultKind::None));
}

vanta::JavaStatus QVXInternalAdapter::sendEmail(const std::string& subject, const std::string& message) {
    return vanta::ResultAsStatus(Call(_methodSendEmail, {subject, message}, JavaResultKind::None));
}

vanta::JavaStatus QVXInternalAdapter::sendEmailAndFilePic(const std::string& subject, const std::string& message, const std::string& imageFilePath) {
    // All three arguments are strings, so a swapped pair would still compile; the order must stay
    // subject, message, image path.
    return vanta::ResultAsStatus(Call(_methodSendEmailAndFilePic, {subject, message, imageFilePath}, JavaResultKind::None));
}

vanta::JavaStatus QVXInternalAdapter::showMoreGames() {
    return vanta::ResultAsStatus(Call(_methodShowMoreGames, {}, JavaResultKind::None));
}

vanta::JavaStatus QVXInternalAdapter::makeToast(const std::string& message) {
    return vanta::ResultAsStatus(Call(_methodMakeToast, {message}, JavaResultKind::None));
}

vanta::JavaResult<bool> QVXInternalAdapter::checkNetworkAvailable() {
    return vanta::ResultAsBool(Call(_methodCheckNetworkAvailable, {}, JavaResultKind::Boolean));
}

vanta::JavaResult<bool> QVXInternalAdapter::isTablet() {
    return vanta::ResultAsBool(Call(_methodIsTablet, {}, JavaResultKind::Boolean));
}

vanta::JavaResult<float> QVXInternalAdapter::densityScale() {
    return vanta::ResultAsFloat(Call(_methodDensityScale, {}, JavaResultKind::Float));
}

vanta::JavaStatus QVXInternalAdapter::endSession() {
    return vanta::ResultAsStatus(Call(_methodEndSession, {}, JavaResultKind::None));
}

// The reply is a single number, not a list of file names.
vanta::JavaResult<std::int32_t> QVXInternalAdapter::listAssetFiles(const std::string& path) {
    return vanta::ResultAsInt(Call(_methodListAssetFiles, {path}, JavaResultKind::Int));
}

vanta::JavaStatus QVXInternalAdapter::showNetworkAlert() {
    return vanta::ResultAsStatus(Call(_methodShowNetworkAlert, {}, JavaResultKind::None));
}

// No count of open views is kept here: each show and each removal goes straight to Java, so
// nesting them is for the caller to manage.
vanta::JavaStatus QVXInternalAdapter::showLoadingView() {
    return vanta::ResultAsStatus(Call(_methodShowLoadingView, {}, JavaResultKind::None));
}

vanta::JavaStatus QVXInternalAdapter::removeLoadingView() {
    return vanta::ResultAsStatus(Call(_methodRemoveLoadingView, {}, JavaResultKind::None));
}

vanta::JavaStatus QVXInternalAdapter::dataSync() {
    return vanta::ResultAsStatus(Call(_methodDataSync, {}, JavaResultKind::None));
}

vanta::JavaResult<std::string> QVXInternalAdapter::getUserData() {
    return vanta::ResultAsString(Call(_methodGetUserData, {}, JavaResultKind::String));
}

vanta::JavaResult<bool> QVXInternalAdapter::updateUserData(const std::string& json) {
    // The Java method is called for no reply, so true means only that the call went through. The
    // result is never false; a failure arrives as an error instead.
    auto status = vanta::ResultAsStatus(Call(_methodUpdateUserData, {json}, JavaResultKind::None));
    if (!status) return JavaError{status.error()};
    return true;
}

vanta::JavaResult<std::string> QVXInternalAdapter::getUserID() {
    return vanta::ResultAsString(Call(_methodGetUserID, {}, JavaResultKind::String));
}

vanta::JavaResult<bool> QVXInternalAdapter::isAccountAvailable() {
    return vanta::ResultAsBool(Call(_methodIsAccountAvailable, {}, JavaResultKind::Boolean));
}

vanta::JavaStatus QVXInternalAdapter::dataSyncByUserid(const std::string& userid) {
    return vanta::ResultAsStatus(Call(_methodDataSyncByUserid, {userid}, JavaResultKind::None));
}

vanta::JavaStatus QVXInternalAdapter::goAddAccount() {
    return vanta::ResultAsStatus(Call(_methodGoAddAccount, {}, JavaResultKind::None));
}

vanta::JavaStatus QVXInternalAdapter::goNetworkSetting() {
    return vanta::ResultAsStatus(Call(_methodGoNetworkSetting, {}, JavaResultKind::None));
}

vanta::JavaStatus QVXInternalAdapter::openUrlInApp(const std::string& url) {
    return vanta::ResultAsStatus(Call(_methodOpenUrlInApp, {url}, JavaResultKind::None));
}

// The number is passed on as Java gives it, with no conversion of its unit.
vanta::JavaResult<std::int32_t> QVXInternalAdapter::getFreeSpace() {
    return vanta::ResultAsInt(Call(_methodGetFreeSpace, {}, JavaResultKind::Int));
}

vanta::JavaResult<bool> QVXInternalAdapter::isDebug() {
    return vanta::ResultAsBool(Call(_methodIsDebug, {}, JavaResultKind::Boolean));
}

vanta::JavaStatus QVXInternalAdapter::enableNotification() {
    return vanta::ResultAsStatus(Call(_methodEnableNotification, {}, JavaResultKind::None));
}

vanta::JavaStatus QVXInternalAdapter::disableNotification() {
    return vanta::ResultAsStatus(Call(_methodDisableNotification, {}, JavaResultKind::None));
}

vanta::JavaResult<bool> QVXInternalAdapter::getUserNotificationStatus() {
    return vanta::ResultAsBool(Call(_methodGetUserNotificationStatus, {}, JavaResultKind::Boolean));
}

vanta::JavaStatus QVXInternalAdapter::goNotificationSetting() {
    return vanta::ResultAsStatus(Call(_methodGoNotificationSetting, {}, JavaResultKind::None));
}

vanta::JavaResult<bool> QVXInternalAdapter::isSysNotificationEnable() {
    return vanta::ResultAsBool(Call(_methodIsSysNotificationEnable, {}, JavaResultKind::Boolean));
}

// The status tells only whether the request was made; no version information comes back through
// it.
vanta::JavaStatus QVXInternalAdapter::checkAppVersion() {
    return vanta::ResultAsStatus(Call(_methodCheckAppVersion, {}, JavaResultKind::None));
}

vanta::JavaStatus QVXInternalAdapter::goAppStore() {
    return vanta::ResultAsStatus(Call(_methodGoAppStore, {}, JavaResultKind::None));
}

vanta::JavaStatus QVXInternalAdapter::recordVantaException(const std::string& name, const std::string& message, const std::string& stackTrace) {
    // Name, message and stack trace are all strings, so the compiler cannot catch a change in
    // their order.
    return vanta::ResultAsStatus(Call(_methodRecordVantaException, {name, message, stackTrace}, JavaResultKind::None));
}

// Success means that the request was delivered, not that an image was picked; the result carries
// no path.
vanta::JavaStatus QVXInternalAdapter::pickImageFromAlbum() {
    return vanta::ResultAsStatus(Call(_methodPickImageFromAlbum, {}, JavaResultKind::None));
}

vanta::JavaResult<std::string> QVXInternalAdapter::getMainAppUrls() {
    return vanta::ResultAsString(Call(_methodGetMainAppUrls, {}, JavaResultKind::String));
}

vanta::JavaResult<bool> QVXInternalAdapter::isCN() {
    return vanta::ResultAsBool(Call(_methodIsCN, {}, JavaResultKind::Boolean));
}

vanta::JavaStatus QVXInternalAdapter::messageTriggerEvent(const std::string& eventName) {
    return vanta::ResultAsStatus(Call(_methodMessageTriggerEvent, {eventName}, JavaResultKind::None));
}

vanta::JavaResult<std::string> QVXInternalAdapter::getCommonValue() {
    return vanta::ResultAsString(Call(_methodGetCommonValue, {}, JavaResultKind::String));
}

// The index is handed on as given, with no range applied on this side.
vanta::JavaResult<std::string> QVXInternalAdapter::getCommonValueByIndex(std::int32_t index) {
    return vanta::ResultAsString(Call(_methodGetCommonValueByIndex, {index}, JavaResultKind::String));
}

vanta::JavaResult<std::string> QVXInternalAdapter::getCountryCode() {
    return vanta::ResultAsString(Call(_methodGetCountryCode, {}, JavaResultKind::String));
}

// Nothing here remembers whether a check is running, so the caller has to pair this with
// stopCheckingMicrophone.
vanta::JavaStatus QVXInternalAdapter::startToCheckMicrophone() {
    return vanta::ResultAsStatus(Call(_methodStartToCheckMicrophone, {}, JavaResultKind::None));
}

vanta::JavaStatus QVXInternalAdapter::stopCheckingMicrophone() {
    return vanta::ResultAsStatus(Call(_methodStopCheckingMicrophone, {}, JavaResultKind::None));
}

vanta::JavaResult<std::string> QVXInternalAdapter::getAppIconPath() {
    return vanta::ResultAsString(Call(_methodGetAppIconPath, {}, JavaResultKind::String));
}

vanta::JavaResult<std::string> QVXInternalAdapter::getAppName() {
    return vanta::ResultAsString(Call(_methodGetAppName, {}, JavaResultKind::String));
}

vanta::JavaResult<std::int32_t> QVXInternalAdapter::getAppStoreCode() {
    return vanta::ResultAsInt(Call(_methodGetAppStoreCode, {}, JavaResultKind::Int));
}

vanta::JavaResult<std::string> QVXInternalAdapter::getAppStoreName() {
    return vanta::ResultAsString(Call(_methodGetAppStoreName, {}, JavaResultKind::String));
}

vanta::JavaResult<std::string> QVXInternalAdapter::getPrivacyUrl() {
    return vanta::ResultAsString(Call(_methodGetPrivacyUrl, {}, JavaResultKind::String));
}

vanta::JavaResult<std::string> QVXInternalAdapter::getTermOfUseUrl() {
    return vanta::ResultAsString(Call(_methodGetTermOfUseUrl, {}, JavaResultKind::String));
}

vanta::JavaResult<std::string> QVXInternalAdapter::getContactUsUrl() {
    return vanta::ResultAsString(Call(_methodGetContactUsUrl, {}, JavaResultKind::String));
}

// There are three outcomes to tell apart. An error value means a bridge call failed; an empty
// optional means no file was saved because of an empty card path, empty data, a ".." in the
// folder, or a folder or write failure; a filled optional holds the path of the new file. Callers
// must check the result first and then the optional inside it.
vanta::JavaResult<std::optional<std::string>> QVXInternalAdapter::saveImageToAlbum(
    const std::string& dir, std::span<const std::uint8_t> data) {
    auto sdCard = getSdcardPath();
    if (!sdCard) return JavaError{sdCard.error()};
    // With an empty card path the folder would start at the file system's root, and with empty
    // data the album would gain a zero-byte picture, so both stop before anything is created.
    if (sdCard.value().empty() || data.empty()) return std::optional<std::string>{};
    if (!StaysInside(dir)) return std::optional<std::string>{};

    // Joined as text on purpose of the leading slash: the path operator "/" would drop the card
    // folder when dir is absolute. Here "/card" and "/DCIM/Game" give "/card//DCIM/Game", and the
    // doubled slash counts as one.
    std::string folder = sdCard.value() + "/" + dir;
    std::error_code error;
    // The form with an error code reports failure without throwing, and a folder that already
    // exists is not an error.
    std::filesystem::create_directories(folder, error);
    if (error) return std::optional<std::string>{};
    std::string filePath = folder + "/" + LocalTimeStamp() + ".png";
    {
        // The enclosing block closes the file before refreshDCIM runs, so Java is told about a
        // finished file.
        std::ofstream file(filePath, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        // A failed open or write leaves the stream in a failed state, and flushing pushes out
        // bytes still buffered, so this one test covers all three steps.
        if (!file.flush()) return std::optional<std::string>{};
    }
    auto refreshed = refreshDCIM(filePath);
    // The picture is already on disk at this point, so an error from here means that the refresh
    // failed, not the write.
    if (!refreshed) return JavaError{refreshed.error()};
    return std::optional<std::string>{filePath};
}

// Gives a texture of the screen's size, or nullptr when the pixels cannot be read.
std::shared_ptr<vanta::Texture2D> QVXInternalAdapter::getTexture2D() {
    // Each side is raised to at least 1, so a screen size of 0 by 0 still asks for a 1 by 1
    // texture rather than an empty one.
    int width = std::max(vanta::App().screenWidth, 1), height = std::max(vanta::App().screenHeight, 1);
    auto texture = std::make_shared<vanta::Texture2D>(width, height, vanta::TextureFormat::RGB24, false);
    // The screen, not whatever render texture happens to be active.
    vanta::Ref<vanta::RenderTexture> active = vanta::RenderTexture::active;
    // ReadPixels takes its source from this shared setting, so it is cleared just for the read.
    vanta::RenderTexture::active = nullptr;
    bool read = texture->ReadPixels(vanta::Rect{0, 0, static_cast<float>(width), static_cast<float>(height)}, 0, 0);
    // Restored before the outcome is tested, so that the failure path also leaves the caller's
    // render texture active.
    vanta::RenderTexture::active = active;
    if (!read) return nullptr;
    texture->Apply();
    return texture;
}

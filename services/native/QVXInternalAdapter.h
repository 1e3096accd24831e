/*
 * Gives C++ callers typed access to a Java service whose methods are looked up by text. A string
 * constant holds the exact Java method name, and a member function of a similar name fixes the
 * argument types and the type of the answer. Calls without an answer return a JavaStatus; calls
 * with one return a JavaResult, which has to be tested before its value is read. For work that
 * ends later, such as the microphone check or the album pick, the return value covers just the
 * call, and the outcome reaches PluginManager as a message. The object has no data members, so it
 * keeps nothing between calls.
 */
#pragma once
// Adapter of the native internal services (com.common.android.InternalInterfaceManager): each
// operation is one call by name on the service's singleton; errors of the Java side come back as
// error values.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "native/JavaBridge.h"

namespace vanta {
// A forward declaration is enough here because shared_ptr can be declared and returned with an
// incomplete type. Code that uses the texture itself must include its full header.
class Texture2D;
}

// The static strings are shared by the whole program and the class adds no per-object state, so
// there is nothing to set up or reset on the C++ side before a call.
class QVXInternalAdapter {
public:
    // Bind the result to a reference; callers are meant to share this one object.
    static QVXInternalAdapter& getInstance();

    // Java method names, in the service's table order.
    static inline const std::string _methodDoNewsBlast = "doNewsBlast";
    // The text on the right is what Java is asked for, so it must match the Java method letter by
    // letter, while the C++ name can be changed freely. Here the two already differ: GameObjName
    // against "setGameObjectName".
    static inline const std::string _methodSetGameObjName = "setGameObjectName";
    static inline const std::string _methodRateUs = "rateUs";
    static inline const std::string _methodRateUsInApp = "rateUsInApp";
    static inline const std::string _methodDissmissRateUs = "dissmissRateUs";
    // The Java name is "isRate", without the final "d" of the C++ name. Adding it would ask for a
    // different method.
    static inline const std::string _methodIsRated = "isRate";
    static inline const std::string _methodOpenUrl = "openUrl";
    static inline const std::string _methodRefreshDCIM = "refreshDCIM";
    static inline const std::string _methodGetSdcardPath = "getSdCardPath";
    static inline const std::string _methodPopAlertDialog = "popAlertDialog";
    static inline const std::string _methodSendEmail = "sendMailByIntent";
    static inline const std::string _methodSendEmailAndFilePic = "sendEmailAndFilePic";
    static inline const std::string _methodShowMoreGames = "showMoreGame";
    static inline const std::string _methodMakeToast = "makeToast";
    static inline const std::string _methodCheckNetworkAvailable = "checkNetworkAvailable";
    static inline const std::string _methodIsTablet = "isTablet";
    static inline const std::string _methodDensityScale = "densityScale";
    static inline const std::string _methodEndSession = "endSession";
    static inline const std::string _methodListAssetFiles = "listAssetFiles";
    static inline const std::string _methodShowNetworkAlert = "showNetworkAlertDlg";
    static inline const std::string _methodShowLoadingView = "showLoadingView";
    // The C++ side says remove and the Java side says close; the pair belongs to showLoadingView.
    static inline const std::string _methodRemoveLoadingView = "closeLoadingView";
    static inline const std::string _methodDataSync = "userDataSync";
    static inline const std::string _methodIsUserDataSynced = "isUserDataSynced";
    static inline const std::string _methodGetUserData = "getUserData";
    static inline const std::string _methodUpdateUserData = "updateUserData";
    static inline const std::string _methodGetAccount = "getAccount";
    static inline const std::string _methodGetUserID = "getUserId";
    static inline const std::string _methodIsAccountAvailable = "isAccountLoggedin";
    // This name shares no words with its C++ counterpart dataSyncByUserid, so a search for one
    // does not find the other.
    static inline const std::string _methodDataSyncByUserid = "dataManualRestore";
    static inline const std::string _methodGoAddAccount = "goAddAccountSetting";
    static inline const std::string _methodGoNetworkSetting = "goNetworkSetting";
    static inline const std::string _methodOpenUrlInApp = "openUrlInAPP";
    static inline const std::string _methodGetFreeSpace = "getFreeSpace";
    static inline const std::string _methodIsDebug = "isDebug";
    static inline const std::string _methodEnableNotification = "enableNotification";
    // The spelling "disableNotificaton" is part of the lookup key. Correcting it here alone would
    // break the match with the Java method.
    static inline const std::string _methodDisableNotification = "disableNotificaton";
    static inline const std::string _methodGetUserNotificationStatus = "getUserNotificationStatus";
    static inline const std::string _methodGoNotificationSetting = "goNotificationSetting";
    static inline const std::string _methodIsSysNotificationEnable = "isSystemNotificationAvailable";
    static inline const std::string _methodCheckAppVersion = "checkAppVersion";
    static inline const std::string _methodGoAppStore = "go2MarketDetail";
    static inline const std::string _methodRecordVantaException = "recordVantaException";
    static inline const std::string _methodPickImageFromAlbum = "selectImageFromAlbum";
    static inline const std::string _methodGetMainAppUrls = "getMainAppDynamicUrls";
    static inline const std::string _methodIsCN = "isCN";
    static inline const std::string _methodMessageTriggerEvent = "inAppMsgTriggerEvent";
    static inline const std::string _methodGetCommonValue = "getCommonKeyValue";
    // The indexed lookup has a Java name of its own and is not an overload of "getCommonKeyValue",
    // so the two constants cannot stand in for each other.
    static inline const std::string _methodGetCommonValueByIndex = "getCommonKeyValueByIndex";
    static inline const std::string _methodGetCountryCode = "getCountryCode";
    static inline const std::string _methodStartToCheckMicrophone = "startToCheckMicrophone";
    static inline const std::string _methodStopCheckingMicrophone = "stopCheckingMicrophone";
    static inline const std::string _methodGetAppIconPath = "getAppIconPath";
    static inline const std::string _methodGetAppName = "getAppName";
    static inline const std::string _methodGetAppStoreCode = "getAppStoreCode";
    static inline const std::string _methodGetAppStoreName = "getAppStoreName";
    static inline const std::string _methodGetPrivacyUrl = "getPrivacyUrl";
    static inline const std::string _methodGetTermOfUseUrl = "getTermOfUseUrl";
    static inline const std::string _methodGetContactUsUrl = "getContactUsUrl";

    vanta::JavaStatus doNewsBlast();
    // Messages from the native side are matched by receiver name and message name. PluginManager
    // registers its handlers under its game object's name, so a name set here that differs from
    // that one would not reach them.
    vanta::JavaStatus setGameObjName(const std::string& name);
    vanta::JavaStatus rateUs();
    vanta::JavaStatus rateUsInApp();
    vanta::JavaStatus dissmissRateUs();
    // There are three outcomes: true, false, or an error. Reading an error as "not rated" would
    // mix a failed call with a real answer, so check the result first.
    vanta::JavaResult<bool> isRated();
    vanta::JavaStatus openUrl(const std::string& url);
    vanta::JavaStatus refreshDCIM(const std::string& filePath);
    vanta::JavaResult<std::string> getSdcardPath();
    vanta::JavaStatus popAlertDialog(const std::string& message);
    vanta::JavaStatus sendEmail(const std::string& subject, const std::string& message);
    // The picture is handed over as a path and not as bytes, so the file has to be written before
    // this call. All three parameters are strings, so swapped arguments still compile; keep the
    // order subject, message, path.
    vanta::JavaStatus sendEmailAndFilePic(const std::string& subject, const std::string& message, const std::string& imageFilePath);
    vanta::JavaStatus showMoreGames();
    vanta::JavaStatus makeToast(const std::string& message);
    vanta::JavaResult<bool> checkNetworkAvailable();
    vanta::JavaResult<bool> isTablet();
    vanta::JavaResult<float> densityScale();
    vanta::JavaStatus endSession();
    // The answer is one 32-bit number and not a list of names, despite what the method name
    // suggests.
    vanta::JavaResult<std::int32_t> listAssetFiles(const std::string& path);
    vanta::JavaStatus showNetworkAlert();
    vanta::JavaStatus showLoadingView();
    vanta::JavaStatus removeLoadingView();
    // The status says whether the request was made, and carries no user data. The data itself is
    // read as a string through getUserData.
    vanta::JavaStatus dataSync();
    vanta::JavaResult<std::string> getUserData();
    // Failure shows at two levels: an error means the call itself did not succeed, while a value
    // of false is an answer given by the Java method.
    vanta::JavaResult<bool> updateUserData(const std::string& json);
    vanta::JavaResult<std::string> getUserID();
    vanta::JavaResult<bool> isAccountAvailable();
    vanta::JavaStatus dataSyncByUserid(const std::string& userid);
    vanta::JavaStatus goAddAccount();
    vanta::JavaStatus goNetworkSetting();
    vanta::JavaStatus openUrlInApp(const std::string& url);
    // The answer is a signed 32-bit number, so the largest amount it can express is 2147483647 in
    // whatever unit the Java method uses.
    vanta::JavaResult<std::int32_t> getFreeSpace();
    vanta::JavaResult<bool> isDebug();
    vanta::JavaStatus enableNotification();
    vanta::JavaStatus disableNotification();
    vanta::JavaResult<bool> getUserNotificationStatus();
    vanta::JavaStatus goNotificationSetting();
    vanta::JavaResult<bool> isSysNotificationEnable();
    vanta::JavaStatus checkAppVersion();
    vanta::JavaStatus goAppStore();
    // Three strings in a row give the compiler no way to notice a swap; the order is name,
    // message, stack trace.
    vanta::JavaStatus recordVantaException(const std::string& name, const std::string& message, const std::string& stackTrace);
    // Success here does not mean that a picture was chosen. The choice arrives later as the
    // OnPickImageFinished message, whose payload is empty when there is no picture to report.
    vanta::JavaStatus pickImageFromAlbum();
    vanta::JavaResult<std::string> getMainAppUrls();
    vanta::JavaResult<bool> isCN();
    vanta::JavaStatus messageTriggerEvent(const std::string& eventName);
    vanta::JavaResult<std::string> getCommonValue();
    vanta::JavaResult<std::string> getCommonValueByIndex(std::int32_t index);
    vanta::JavaResult<std::string> getCountryCode();
    // The volume and state readings are not part of this status; PluginManager receives them as
    // MicrophoneStatusInfo messages, and stops the check itself when a reading reports a failure.
    vanta::JavaStatus startToCheckMicrophone();
    vanta::JavaStatus stopCheckingMicrophone();
    vanta::JavaResult<std::string> getAppIconPath();
    vanta::JavaResult<std::string> getAppName();
    vanta::JavaResult<std::int32_t> getAppStoreCode();
    vanta::JavaResult<std::string> getAppStoreName();
    vanta::JavaResult<std::string> getPrivacyUrl();
    vanta::JavaResult<std::string> getTermOfUseUrl();
    vanta::JavaResult<std::string> getContactUsUrl();

    void cancelShowNewsBlast() {}
    // Writes the image as "<sd card>/<dir>/<yyyyMMddHHmmss>.png" and tells the album about it.
    // None when the card path or the data is missing, when `dir` would leave the card folder, or
    // when writing fails; a Java error comes back as an error.
    vanta::JavaResult<std::optional<std::string>> saveImageToAlbum(const std::string& dir,
                                                                    std::span<const std::uint8_t> data);
    // The screen as a texture: a screen-sized 24-bit RGB texture without mipmaps holding the last
    // rendered frame, applied. Nothing (with an error line) when no frame has been drawn. The
    // texture stays uncompressed: textures are kept as plain pixels everywhere in the engine.
    std::shared_ptr<vanta::Texture2D> getTexture2D();

private:
    // Being private, it keeps outside code from constructing further adapters and leads callers to
    // getInstance.
    QVXInternalAdapter() = default;
};

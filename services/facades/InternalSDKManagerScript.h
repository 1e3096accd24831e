#pragma once
// The facade of the native internal services: alerts, toasts, the loading view, store and rating
// links, mail, the photo album, user data and account, notifications, device and app facts, the
// content server list, exception records and the microphone check.
//
// On Android each operation is one call of the internal services adapter and a failed call throws
// NativeCallError; elsewhere nothing happens and the fixed default is returned (false, 0, "";
// true for isTestMode, "AppStore" for getAppStoreName).
#include <cstdint>
#include <optional>
#include <span>
#include <string>

class InternalSDKManagerScript {
public:
    // Stored on every platform (it addresses the album-save messages), forwarded on Android.
    void setGameObjectNameForInternal(const std::string& gameObjectName);
    const std::optional<std::string>& gameObjectName() const { return _gameObjectName; }

    void popAlertDialog(const std::string& message);
    void showNetworkAlert();
    bool checkNetworkAvailable();
    bool isTablet();
    void showMoreGames();
    void doNewsBlast();
    void refreshDCIM(const std::string& sFileDir);
    std::string getSDCardPath();
    std::string getAppIconPath();
    std::string getAppName();
    void makeToast(const std::string& message);
    std::int32_t listAssetFiles(const std::string& path);
    float densityScale();
    void rateUs();
    void sendEmail(const std::string& subject, const std::string& body);
    void sendEmailAndFilePic(const std::string& subject, const std::string& message, const std::string& fileName);
    void endSession();
    void showLoadingView();
    void removeLoadingView();
    std::string getUserData();
    // True on Android whatever the native side answers.
    bool setUserData(const std::string& jsonData);
    void dataSyncForAndroid();
    void dataSyncByUserid(const std::string& userid);
    bool isAccountAvailable();
    std::string getUserID();
    void goAccountSetting();
    void goNetworkSetting();
    bool isSysNotificationEnabled();
    bool isUserNotificationEnabled();
    void switchNotificationStatus(bool enabled);
    std::int32_t getFreeSpaceSize();
    void openUrlInApp(const std::string& url);
    bool isTestMode();
    void startAutoRateUs();
    void goToNotificationSettings();
    void checkVersion();
    // False on every platform; the store opens on Android.
    bool goToAppStore();
    void RecordCustomException(const std::string& name, const std::string& message, const std::string& stackTrace);
    bool isInCN();
    std::int32_t getAppStoreCode();
    std::string getAppStoreName();
    std::string getPrivacyUrl();
    std::string getTermOfUseUrl();
    std::string getContactUsUrl();
    // The answer arrives as "OnPickImageFinished".
    void pickImageFromAlbum();
    std::string getMainAppUrls();
    // An empty name calls nothing.
    void messageTriggerEvent(const std::string& eventName);
    std::string getCommonValue();
    std::string getCommonValueByIndex(int index);
    std::string getCountryCode();
    // Answers arrive as "MicrophoneStatusInfo".
    void startToCheckMicrophone();
    void stopCheckingMicrophone();

    // Saves the image into the album folder `dir`, then tells the registered receiver (when it
    // exists) "OnSaveImageSuccessed" or "OnSaveImageFailed". `dataLength` is not used.
    void saveToAlbum(std::span<const std::uint8_t> imageBytes, int dataLength, const std::string& dir);
    // On a phone false; elsewhere whether the window is more than twice as long as it is wide.
    bool hasNotch();

    // Served only by an iOS native layer; without effect here.
    void startToCheckNetwork() {}
    void registerNotification() {}
    void setLanguage(const std::string& /*language*/) {}
    void SignInWithApple() {}
    void SignInWithFacebook() {}
    void SignInWithWeChat() {}
    void OpenStore(const std::string& /*storeId*/, int /*inapp*/, const std::string& /*ct*/,
                   const std::string& /*pt*/, float /*offsetY*/) {}
    int IsSignedIn() { return -1; }
    bool IsFinishedSignIn() { return false; }
    bool HasInstalledApp(const std::string& /*token*/) { return false; }
    bool OpenApp(const std::string& /*token*/) { return false; }

private:
    std::optional<std::string> _gameObjectName;
};

// Tells the receiver of album saves how a save went; nothing when no such object exists.
void ReportAlbumSave(const std::optional<std::string>& receiver, const std::optional<std::string>& savedPath);

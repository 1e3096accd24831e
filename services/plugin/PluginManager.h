#pragma once
// The one persistent component through which the host and Lua reach the phone's native services.
//
//  - It owns the service facades, creates each on first use and registers its own object name,
//    "[PluginManager]", with the native side as the receiver of their callbacks.
//  - It is that receiver: every native callback arrives (through send-message, on the main thread)
//    as a call of one of the methods below by name, and becomes a call of the callbacks and events
//    that host code and Lua have set. An unset callback is skipped.
//  - It gates the launch on the native network-ready notice (AddNetworkCheckCallBack).
//  - It keeps the small localisation table of the alerts it shows itself.
//  - Its advertising members run the automatic banner, the rewarded and interstitial-reward flows
//    and track which ads are on screen (PluginManagerAds.cpp).
//
// A payload that is not valid JSON ends its handler with the parse error, which reaches the log.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/bundle/Asset.h"
#include "engine/core/Delegate.h"
#include "engine/core/Routine.h"
#include "engine/core/SendMessage.h"
#include "engine/scene/Singleton.h"
#include "services/ads/AdTypes.h"

namespace vanta {
class Texture2D;
}
class InternalSDKManagerScript;
class AdsManagerScript;
class AnalyticsSDKScript;
class MoreGameManagerScript;
class NewsBlastScript;
class RateToolScript;
class ShareControllerScript;
class RuntimePermissionScript;

class PluginManager final : public vanta::Singleton<PluginManager> {
public:
    static constexpr const char* kObjectName = "PluginManager";

    static inline const std::string AdUnlockNoNetwork = "Ad_Unlock_NoNetwork";
    static inline const std::string AdLoadProblem = "Ads_loading_problem";

    enum RequestRewardAdStatus : std::int32_t {
        RequestRewardAdStatusNone = 0,
        RequestRewardAdStatusRewarding = 1,
        RequestRewardAdStatusCrossing = 2,
        RequestRewardAdStatusFailed = 3,
        RequestInterstitialReward = 4,
    };
    static std::string_view ToString(RequestRewardAdStatus status);

    // Payload records; a key that is absent keeps the default.
    struct MicrophoneStatus {
        std::int32_t volume = -100;
        std::string error;
        std::string state;
    };
    struct PickImageFinished {
        std::string path;
    };
    struct AdClass {
        std::int32_t ad_type = AdTypeNone;
        std::string error_msg;
        std::string ad_id;
    };
    struct RewardClass {
        std::string item_name;
        std::int32_t amount = 0;
        std::int32_t isskipped = 0;
    };

    PluginManager();
    ~PluginManager() override;

    // --- Settings ---------------------------------------------------------------------------
    bool supportLocalization = false;
    // Localisation sources; when absent (or destroyed with their bundle) the packaged
    // "pluginmanager_en" / "pluginmanager_zh" are read.
    std::shared_ptr<vanta::TextAsset> english;
    std::shared_ptr<vanta::TextAsset> chinese;
    std::map<std::string, std::string> localization;
    std::string currentLang;
    bool autoShowBanner = true;
    // Lowest scene build index at which ads show.
    std::int32_t showBannerSceneIdx = 1;

    // --- Callbacks and events ---------------------------------------------------------------
    vanta::Callback<const std::string&> OnBlowFailed;
    vanta::Callback<std::int32_t> OnBlowing;
    vanta::Callback<> OnBlowSuccessfully;
    vanta::Callback<const std::string&> OnNetworkSuccess;  // one-shot
    vanta::Callback<const std::string&> OnUserSuccess;     // one-shot
    vanta::Callback<const std::string&> OnRestoreUserSuccess;
    vanta::Callback<const std::string&> OnRestoreUserFail;
    vanta::Event<> OnImageSaveSuccessed;
    vanta::Event<> OnImageSaveFailed;
    vanta::Event<> OnShareDidSuccessed;
    vanta::Event<> OnShareDidFailed;
    vanta::Callback<const std::string&> OnPickImageFromAlbum;
    // The picked image decoded, or nullptr when it could not be read or decoded.
    vanta::Callback<std::shared_ptr<vanta::Texture2D>> OnPickTextureFromAlbum;
    vanta::Callback<bool, const std::string&> OnPermissionAction;
    vanta::Callback<bool> OnUpgradeAction;

    // Ads.
    vanta::Event<AdType> OnAdsShowHandler;
    vanta::Event<AdType, const std::string&> OnAdsShowWithAdIdHandler;
    vanta::Event<AdType> OnAdsWillRemoveHandler;
    vanta::Event<AdType> OnAdsRemoveHandler;
    vanta::Event<const std::string&, std::int32_t, bool> OnAdsRewardHandler;
    vanta::Event<AdType> OnAdsShowTimeoutHandler;
    vanta::Callback<const std::string&, std::int32_t, bool> OnAdsRewardAction;
    vanta::Callback<bool> OnInterstitialRewardAction;
    std::map<AdType, bool> m_adsShowedKV;
    vanta::RoutineHandle m_TestShowInterstitial;
    RequestRewardAdStatus requestingRewardAdStatus = RequestRewardAdStatusNone;
    bool isCanRequestingReward = true;

    // --- Facades (created on first use, kept for the manager's life) ------------------------
    InternalSDKManagerScript& internalSDk();
    AdsManagerScript& adsPlugin();
    AnalyticsSDKScript& analyticsPlugin();
    // Registers no receiver: the more-games button registers its own object.
    MoreGameManagerScript& moreGame();
    NewsBlastScript& newsBlast();
    RateToolScript& rateTool();
    ShareControllerScript& sharePlugin();
    RuntimePermissionScript& permissiom();

    // --- Operations -------------------------------------------------------------------------
    // Internet reachable by any means / through a local network (carrier data does not count).
    static bool netAvailable();
    static bool isWifi();

    // Replaces the network callback and sends the start notice.
    void AddNetworkCheckCallBack(vanta::Callback<const std::string&> callback);
    void AddUserDataCallBack(vanta::Callback<const std::string&> callback);
    void SetLanguage(const std::string& lang);
    void RateUs();
    bool HasRated();
    void StartToCheckMicrophone();
    void StopCheckingMicrophone();
    // Code 100, kWriteExternalStorage.
    void RequestPermission();
    // Needs Android: asks the current activity to quit.
    void QuitGame();
    bool newsblastIsShow() const { return m_newsblastIsShow; }
    bool isShowRate() const { return m_isShowRate; }

    // Ads.
    bool CanShowAdOnResume() { return true; }
    // Whether a rewarded ad is being shown. At most one reward request is accepted per second.
    bool ShowRewardAdOrShowCrossIfRewardNotReady(vanta::Callback<const std::string&, std::int32_t, bool> callback);
    // Shows an interstitial (retrying for a few seconds) and reports whether the reward was earned.
    void ShowInterstitialRewardAd(vanta::Callback<bool> callback);
    // Any ad but the banner on screen.
    bool CheckScreenAdIsShowed() const;
    bool CheckAdIsShowed(AdType type) const;
    void RemoveAllAds();

    // --- Native callback messages (payload: one text) ----------------------------------------
    void OnNetworkIsReady(const std::string& payload);
    void OnUserDataIsReady(const std::string& payload);
    void OnRestoreUserDataSuccessfully(const std::string& payload);
    void OnRestoreUserDataFailed(const std::string& payload);
    void MicrophoneStatusInfo(const std::string& payload);
    void OnShareSuccessed(const std::string& payload);
    void OnShareFailed(const std::string& payload);
    void OnSaveImageSuccessed(const std::string& payload);
    void OnSaveImageFailed(const std::string& payload);
    void OnPickImageFinished(const std::string& payload);
    void onPermissionGranted(const std::string& payload);
    void onPermissionDenied(const std::string& payload);
    void OnNeedUpgradeVersion(const std::string& payload);
    void NBViewDidShow(const std::string& payload);
    void NBViewDidNotShow(const std::string& payload);
    void NBViewDidClickCancel(const std::string& payload);
    void viewDidClickOK(const std::string& payload);
    void willShowStoreProductViewController(const std::string& payload);
    void dismissedStoreProductViewController(const std::string& payload);
    void OnAdsLoaded(const std::string& payload);
    void OnAdsFailed(const std::string& payload);
    void OnAdsWillCollapse(const std::string& payload);
    void OnAdsCollapsed(const std::string& payload);
    void OnAdsExpanded(const std::string& payload);
    void OnAdsClicked(const std::string& payload);
    void OnRewarded(const std::string& payload);

    // Every message name this component answers, in table order.
    static std::vector<std::string> MessageNames();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void RegisterMessages();
    void NotifyVantaIsReady();
    void LoadLocalization(const std::shared_ptr<vanta::TextAsset>& asset, const std::string& fileName);
    std::string GetLocalization(const std::string& key);
    void ShowAlert(const std::string& key);

    // Ads.
    bool TryStartRewardRequest();
    vanta::Routine RequestRewardBlock();
    vanta::Routine AutoShowBanner();
    vanta::Routine TestShowInterstitialRewardAd();
    void StopInterstitialRetry();

    std::unique_ptr<InternalSDKManagerScript> m_internalSDk;
    std::unique_ptr<AdsManagerScript> m_adsPlugin;
    std::unique_ptr<AnalyticsSDKScript> m_analyticsPlugin;
    std::unique_ptr<MoreGameManagerScript> m_moreGamePage;
    std::unique_ptr<NewsBlastScript> m_newsBlast;
    std::unique_ptr<RateToolScript> m_rateTool;
    std::unique_ptr<ShareControllerScript> m_sharePlugin;
    std::unique_ptr<RuntimePermissionScript> m_permissiom;
    bool m_newsblastIsShow = false;
    bool m_isShowRate = false;
    std::vector<vanta::SendMessage::Registration> messageRegistrations_;
};

// Registers PluginManager with the component registry, so scene data sets its settings.
void RegisterPluginManagerComponent();

// Reads a packaged text resource ("<data>/Resources/<name>.txt"); none when it does not exist.
std::optional<std::string> ReadPackagedText(const std::string& name);

// The advertising members of the plug-in manager: the automatic banner, the rewarded and
// interstitial-reward flows, the native ad messages and the map of ads on screen.
#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneManager.h"
#include "services/ads/AdAudio.h"
#include "services/ads/AdsManagerScript.h"
#include "services/facades/InternalSDKManagerScript.h"
#include "services/plugin/PluginManager.h"

namespace {

// Listener errors must not break the flow: each guarded step logs and the handler goes on.
template <class Body>
void Guarded(const char* what, Body&& body) {
    // Only exceptions derived from std::exception stop here. When a body makes several calls, a
    // throw in one skips the rest of that body, while the code after the guard still runs.
    try {
        body();
    } catch (const std::exception& error) {
        vanta::Log::Error(std::string("PluginManager>>") + what + error.what());
    }
}

// A key that is present with another JSON type than its field, such as a text for ad_type, throws
// just as malformed text does, and so does a payload that is not an object.
PluginManager::AdClass ReadAdClass(const std::string& payload) {
    const auto record = nlohmann::json::parse(payload);
    PluginManager::AdClass ad;
    ad.ad_type = record.value("ad_type", ad.ad_type);
    ad.error_msg = record.value("error_msg", ad.error_msg);
    ad.ad_id = record.value("ad_id", ad.ad_id);
    return ad;
}

// For example, {"item_name":"coin","amount":5} gives amount 5 and isskipped 0, which OnRewarded
// reads as not skipped.
PluginManager::RewardClass ReadRewardClass(const std::string& payload) {
    const auto record = nlohmann::json::parse(payload);
    PluginManager::RewardClass reward;
    reward.item_name = record.value("item_name", reward.item_name);
    reward.amount = record.value("amount", reward.amount);
    reward.isskipped = record.value("isskipped", reward.isskipped);
    return reward;
}

}  // namespace

std::string_view PluginManager::ToString(RequestRewardAdStatus status) {
    switch (status) {
        case RequestRewardAdStatusNone: return "RequestRewardAdStatusNone";
        case RequestRewardAdStatusRewarding: return "RequestRewardAdStatusRewarding";
        case RequestRewardAdStatusCrossing: return "RequestRewardAdStatusCrossing";
        case RequestRewardAdStatusFailed: return "RequestRewardAdStatusFailed";
        case RequestInterstitialReward: return "RequestInterstitialReward";
    }
    // Reached only for a number outside the enumerators. All results are string literals, so the
    // returned view stays valid.
    return "RequestRewardAdStatusNone";
}

// --- Banner ----------------------------------------------------------------------------------

vanta::Routine PluginManager::AutoShowBanner() {
    // Polls twice a second until the active scene's build index reaches the threshold. With
    // showBannerSceneIdx at 1, scene 0 keeps it waiting and scene 1 ends it. The banner is
    // requested once, and the result of that request is not looked at.
    for (;;) {
        const int sceneIndex = vanta::Engine::Current().scenes().GetActiveScene().buildIndex();
        if (sceneIndex >= showBannerSceneIdx) {
            adsPlugin().ShowAd(AdTypeBannerAds);
            co_return;
        }
        co_await vanta::WaitSeconds(0.5f);
    }
}

// --- Requests --------------------------------------------------------------------------------

bool PluginManager::TryStartRewardRequest() {
    // One gate serves both the rewarded and the interstitial-reward flow, so a request to either
    // closes both for a second. It closes before the network check, so a request refused for lack
    // of network uses up its second too.
    if (!isCanRequestingReward) return false;
    isCanRequestingReward = false;
    StartRoutine(RequestRewardBlock());
    return true;
}

vanta::Routine PluginManager::RequestRewardBlock() {
    co_await vanta::WaitSeconds(1.0f);
    // Time alone reopens the gate: it does not wait for the ad to load, show or close.
    isCanRequestingReward = true;
}

bool PluginManager::ShowRewardAdOrShowCrossIfRewardNotReady(
    vanta::Callback<const std::string&, std::int32_t, bool> callback) {
    if (!TryStartRewardRequest()) return false;
    if (!netAvailable()) {
        ShowAlert(AdUnlockNoNetwork);
        return false;
    }
    // Stored only after the gate and network checks, so a refused request leaves the earlier
    // callback in place. An empty argument also keeps the earlier one. It is set before ShowAd so
    // that the ad messages find it.
    if (callback) OnAdsRewardAction = std::move(callback);
    if (adsPlugin().ShowAd(AdTypeRewardedAds)) {
        requestingRewardAdStatus = RequestRewardAdStatusRewarding;
        vanta::Log::Info("PluginManager>>RequestRewardAdStatusRewarding:" + std::string(ToString(requestingRewardAdStatus)));
        return true;
    }
    ShowAlert(AdLoadProblem);
    return false;
}

void PluginManager::ShowInterstitialRewardAd(vanta::Callback<bool> callback) {
    if (!TryStartRewardRequest()) return;
    if (!netAvailable()) {
        ShowAlert(AdUnlockNoNetwork);
        // The answer goes straight to the argument, because it has not been stored in
        // OnInterstitialRewardAction at this point.
        Guarded("ShowInterstitialRewardAd 处理有异常:", [&] { callback(false); });
        return;
    }
    if (callback) OnInterstitialRewardAction = std::move(callback);
    // OnAdsCollapsed pays out according to this status. Clearing it keeps an interstitial that
    // closes before this request has shown one from counting as earned.
    requestingRewardAdStatus = RequestRewardAdStatusNone;
    if (adsPlugin().ShowAd(AdTypeInterstitialAds)) {
        requestingRewardAdStatus = RequestInterstitialReward;
        return;
    }
    // The gate reopens after one second but a retry can last about five, so an earlier retry may
    // still be running. Its loading view is taken down here because stopping the routine skips the
    // routine's own cleanup.
    if (m_TestShowInterstitial.IsRunning()) {
        StopInterstitialRetry();
        internalSDk().removeLoadingView();
    }
    m_TestShowInterstitial = StartRoutine(TestShowInterstitialRewardAd());
}

void PluginManager::StopInterstitialRetry() {
    if (m_TestShowInterstitial.IsRunning()) StopRoutine(m_TestShowInterstitial);
    m_TestShowInterstitial = {};
}

// Tries at about 1, 2, 3, 4 and 5 seconds, since the wait comes before each attempt. The fifth
// refusal makes tries 5 and ends the loop with a false answer, while an exception from ShowAd ends
// it at once.
vanta::Routine PluginManager::TestShowInterstitialRewardAd() {
    internalSDk().showLoadingView();
    int tries = 0;
    for (;;) {
        co_await vanta::WaitSeconds(1.0f);
        bool shown = false;
        bool nativeFailed = false;
        try {
            shown = adsPlugin().ShowAd(AdTypeInterstitialAds);
        } catch (const std::exception& error) {
            // A native side that fails a call will not show the ad on the next try either: give up
            // now, but never leave the loading view up or the requester without an answer.
            vanta::Log::Error(std::string("PluginManager>>TestShowInterstitialRewardAd: ") + error.what());
            nativeFailed = true;
        }
        if (shown) {
            requestingRewardAdStatus = RequestInterstitialReward;
            internalSDk().removeLoadingView();
            break;
        }
        if (nativeFailed || ++tries >= 5) {
            // Three separate guards, so that a failure to remove the view or show the alert still
            // lets the requester get its answer.
            Guarded("TestShowInterstitialRewardAd: ", [&] { internalSDk().removeLoadingView(); });
            Guarded("TestShowInterstitialRewardAd: ", [&] { ShowAlert(AdLoadProblem); });
            Guarded("TestShowInterstitialRewardAd 处理有异常:", [&] { OnInterstitialRewardAction(false); });
            break;
        }
    }
    m_TestShowInterstitial = {};
}

bool PluginManager::CheckScreenAdIsShowed() const {
    for (const auto& [type, showing] : m_adsShowedKV) {
        // Closed ads stay in the map with the value false, so the flag has to be tested, not just
        // the presence of the key.
        if (showing && type != AdTypeBannerAds) return true;
    }
    return false;
}

bool PluginManager::CheckAdIsShowed(AdType type) const {
    auto found = m_adsShowedKV.find(type);
    return found != m_adsShowedKV.end() && found->second;
}

void PluginManager::RemoveAllAds() {
    // This does not touch m_adsShowedKV itself; the entries turn false when the native collapse or
    // failure messages are handled.
    for (AdType type : {AdTypeBannerAds, AdTypeCrossPromoAds, AdTypeInterstitialAds, AdTypeNativeAds, AdTypeRewardedAds}) {
        adsPlugin().RemoveAd(type);
    }
}

// --- Messages --------------------------------------------------------------------------------

void PluginManager::OnAdsExpanded(const std::string& payload) {
    const auto ad = ReadAdClass(payload);
    const auto type = static_cast<AdType>(ad.ad_type);
    // A full-screen ad is up, so a pending retry must not ask for another one on top of it.
    if (IsFullScreenAd(type)) {
        StopInterstitialRetry();
        // Has to be read before the map entry is set below; a repeated message for the same ad
        // then does not pause the audio again.
        if (!CheckAdIsShowed(type)) AdAudio::SetPaused(true);
    }
    m_adsShowedKV[type] = true;
    Guarded("OnAdsShowHandler 处理有异常:", [&] {
        OnAdsShowHandler.Raise(type);
        OnAdsShowWithAdIdHandler.Raise(type, ad.ad_id);
    });
}

void PluginManager::OnAdsCollapsed(const std::string& payload) {
    vanta::Log::Info("PluginManager>>OnAdsCollapsed: " + payload);
    const auto ad = ReadAdClass(payload);
    const auto type = static_cast<AdType>(ad.ad_type);
    // Cleared before any callback runs, so a listener that asks CheckAdIsShowed already sees this
    // ad as gone.
    m_adsShowedKV[type] = false;
    if (type == AdTypeInterstitialAds || type == AdTypeCrossPromoAds) {
        internalSDk().removeLoadingView();
        // The close itself is what earns the reward here: true for an interstitial-reward request,
        // or one "RewardCross" when the interstitial stood in for a failed rewarded ad. With any
        // other status nothing is paid.
        if (requestingRewardAdStatus == RequestInterstitialReward) {
            Guarded("ShowInterstitialRewardAd 处理有异常:", [&] { OnInterstitialRewardAction(true); });
        } else if (requestingRewardAdStatus == RequestRewardAdStatusCrossing) {
            Guarded("OnAdsRewardHandler 处理中有异常:", [&] {
                OnAdsRewardAction("RewardCross", 1, false);
                OnAdsRewardHandler.Raise("RewardCross", 1, false);
            });
        }
        requestingRewardAdStatus = RequestRewardAdStatusNone;
        AdAudio::SetPaused(false);
    } else if (type == AdTypeRewardedAds) {
        AdAudio::SetPaused(false);
        // Closing a rewarded ad pays nothing here; its reward arrives separately through
        // OnRewarded.
        requestingRewardAdStatus = RequestRewardAdStatusNone;
    }
    Guarded("OnAdsRemoveHandler 处理有异常:", [&] {
        OnAdsWillRemoveHandler.Raise(type);
        OnAdsRemoveHandler.Raise(type);
    });
}

void PluginManager::OnAdsWillCollapse(const std::string& payload) {
    vanta::Log::Info("PluginManager>>OnAdsWillCollapse: " + payload);
    const auto ad = ReadAdClass(payload);
    Guarded("OnAdsWillRemoveHandler 处理有异常:", [&] { OnAdsWillRemoveHandler.Raise(static_cast<AdType>(ad.ad_type)); });
}

void PluginManager::OnRewarded(const std::string& payload) {
    // Reset before the payload is parsed, so the status is cleared even when parsing throws.
    requestingRewardAdStatus = RequestRewardAdStatusNone;
    const auto reward = ReadRewardClass(payload);
    vanta::Log::Info("PluginManager>>OnRewards:" + payload);
    const bool skipped = reward.isskipped > 0;
    Guarded("OnAdsRewardHandler 处理中有异常:", [&] {
        OnAdsRewardAction(reward.item_name, reward.amount, skipped);
        OnAdsRewardHandler.Raise(reward.item_name, reward.amount, skipped);
    });
}

void PluginManager::OnAdsFailed(const std::string& payload) {
    vanta::Log::Info("PluginManager>>OnAdsFailed: " + payload + "   curr_status:" +
                     std::string(ToString(requestingRewardAdStatus)));
    const auto ad = ReadAdClass(payload);
    if (ad.error_msg.empty()) return;
    const auto type = static_cast<AdType>(ad.ad_type);
    // Only this error text and the one in the next branch lead to action; other failures are just
    // logged.
    if (type == AdTypeRewardedAds && ad.error_msg == "VIDEO_PLAYBACK_ERROR") {
        vanta::Log::Info("PluginManager>>Ad Timeout: VIDEO_PLAYBACK_ERROR");
        requestingRewardAdStatus = RequestRewardAdStatusFailed;
        // Audio resumes and the flag clears before the replacement is requested, because the
        // replacement's own OnAdsExpanded pauses the audio again and a later resume would undo
        // that.
        AdAudio::SetPaused(false);
        m_adsShowedKV[AdTypeRewardedAds] = false;
        if (adsPlugin().ShowAd(AdTypeInterstitialAds)) {
            // Its closing pays "RewardCross".
            requestingRewardAdStatus = RequestRewardAdStatusCrossing;
        } else {
            ShowAlert(AdLoadProblem);
        }
        // Listeners are told about the rewarded ad's failure even when an interstitial has taken
        // its place.
        Guarded("OnAdsShowTimeoutHandler 处理有异常:", [&] { OnAdsShowTimeoutHandler.Raise(AdTypeRewardedAds); });
    } else if ((type == AdTypeInterstitialAds || type == AdTypeCrossPromoAds) &&
               ad.error_msg == "INTERSTITIAL_SHOWING_ERROR") {
        vanta::Log::Info("PluginManager>>Ad Timeout: INTERSTITIAL_SHOWING_ERROR");
        // The alert is for a player who was waiting for a reward; an ordinary interstitial fails
        // without one. The test must come before the status is overwritten below.
        if (requestingRewardAdStatus == RequestInterstitialReward ||
            requestingRewardAdStatus == RequestRewardAdStatusCrossing) {
            ShowAlert(AdLoadProblem);
        }
        requestingRewardAdStatus = RequestRewardAdStatusFailed;
        AdAudio::SetPaused(false);
        m_adsShowedKV[type] = false;
        Guarded("OnAdsShowTimeoutHandler 处理有异常:", [&] { OnAdsShowTimeoutHandler.Raise(type); });
    }
}

void PluginManager::OnAdsLoaded(const std::string& payload) { vanta::Log::Info("PluginManager>>OnAdsLoaded: " + payload); }

void PluginManager::OnAdsClicked(const std::string&) {}

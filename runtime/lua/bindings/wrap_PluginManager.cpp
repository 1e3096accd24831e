/*
 * Binds the plug-in manager's own state, callbacks, events and operations as the Lua class
 * PluginManager. Static properties run their function on each read, so a script sees the present
 * network state and not a value fixed at registration. Fields and events are bound by member
 * pointer and thus act on the object the script holds. The facade accessors and two more fields
 * are added to the same class name by wrap_Facades.
 */
#include "runtime/lua/bindings/Wraps.h"
#include "script/LuaClass.h"
#include "services/plugin/PluginManager.h"

namespace LuaFramework::wrap {

using namespace vanta::script;

void wrap_PluginManager(LuaState& state) {
    // The name string has to match the one used in wrap_Facades, or the facade properties would
    // end up on another class. Instance is returned as a pointer, so Lua works on the manager
    // itself and not on a copy.
    ClassBuilder<PluginManager>(state, "PluginManager")
        .Base<vanta::Behaviour>()
        .StaticProperty("Instance", []() -> PluginManager* { return &PluginManager::Instance(); })
        .StaticProperty("IsInited", []() { return PluginManager::IsInited(); })
        // Static bools, read as values ("if PluginManager.netAvailable then").
        .StaticProperty("netAvailable", []() { return PluginManager::netAvailable(); })
        .StaticProperty("isWifi", []() { return PluginManager::isWifi(); })
        .Constant("AdUnlockNoNetwork", PluginManager::AdUnlockNoNetwork)
        .Constant("AdLoadProblem", PluginManager::AdLoadProblem)
        .Field("supportLocalization", &PluginManager::supportLocalization)
        .Field("currentLang", &PluginManager::currentLang)
        .Field("autoShowBanner", &PluginManager::autoShowBanner)
        .Field("showBannerSceneIdx", &PluginManager::showBannerSceneIdx)
        .Field("isCanRequestingReward", &PluginManager::isCanRequestingReward)
        .Field("OnBlowFailed", &PluginManager::OnBlowFailed)
        .Field("OnBlowing", &PluginManager::OnBlowing)
        .Field("OnBlowSuccessfully", &PluginManager::OnBlowSuccessfully)
        .Field("OnNetworkSuccess", &PluginManager::OnNetworkSuccess)
        .Field("OnUserSuccess", &PluginManager::OnUserSuccess)
        .Field("OnRestoreUserSuccess", &PluginManager::OnRestoreUserSuccess)
        .Field("OnRestoreUserFail", &PluginManager::OnRestoreUserFail)
        .Field("OnPickImageFromAlbum", &PluginManager::OnPickImageFromAlbum)
        .Field("OnPermissionAction", &PluginManager::OnPermissionAction)
        .Field("OnUpgradeAction", &PluginManager::OnUpgradeAction)
        .Field("OnAdsRewardAction", &PluginManager::OnAdsRewardAction)
        .Field("OnInterstitialRewardAction", &PluginManager::OnInterstitialRewardAction)
        .Event("OnImageSaveSuccessed", &PluginManager::OnImageSaveSuccessed)
        .Event("OnImageSaveFailed", &PluginManager::OnImageSaveFailed)
        .Event("OnShareDidSuccessed", &PluginManager::OnShareDidSuccessed)
        .Event("OnShareDidFailed", &PluginManager::OnShareDidFailed)
        .Event("OnAdsShowHandler", &PluginManager::OnAdsShowHandler)
        .Event("OnAdsShowWithAdIdHandler", &PluginManager::OnAdsShowWithAdIdHandler)
        .Event("OnAdsWillRemoveHandler", &PluginManager::OnAdsWillRemoveHandler)
        .Event("OnAdsRemoveHandler", &PluginManager::OnAdsRemoveHandler)
        .Event("OnAdsRewardHandler", &PluginManager::OnAdsRewardHandler)
        .Event("OnAdsShowTimeoutHandler", &PluginManager::OnAdsShowTimeoutHandler)
        .Method("AddNetworkCheckCallBack", &PluginManager::AddNetworkCheckCallBack)
        .Method("AddUserDataCallBack", &PluginManager::AddUserDataCallBack)
        .Method("SetLanguage", &PluginManager::SetLanguage)
        .Method("RateUs", &PluginManager::RateUs)
        .Method("HasRated", &PluginManager::HasRated)
        .Method("StartToCheckMicrophone", &PluginManager::StartToCheckMicrophone)
        .Method("StopCheckingMicrophone", &PluginManager::StopCheckingMicrophone)
        .Method("RequestPermission", &PluginManager::RequestPermission)
        .Method("QuitGame", &PluginManager::QuitGame)
        .Property("newsblastIsShow", &PluginManager::newsblastIsShow)
        .Property("isShowRate", &PluginManager::isShowRate)
        .Method("CanShowAdOnResume", &PluginManager::CanShowAdOnResume)
        .Method("ShowRewardAdOrShowCrossIfRewardNotReady", &PluginManager::ShowRewardAdOrShowCrossIfRewardNotReady)
        .Method("ShowInterstitialRewardAd", &PluginManager::ShowInterstitialRewardAd)
        .Method("CheckScreenAdIsShowed", &PluginManager::CheckScreenAdIsShowed)
        .Method("CheckAdIsShowed", &PluginManager::CheckAdIsShowed)
        .Method("RemoveAllAds", &PluginManager::RemoveAllAds);
}

}  // namespace LuaFramework::wrap

// The native-service facades as Lua reaches them: PluginManager.Instance.adsPlugin and the other
// accessors. The object Lua holds is a handle that forwards every call to the facade of the
// current plug-in manager, so Lua never keeps a facade alive past its manager. Off the phone the
// facades answer their defaults (false, "", 0).
#include <span>

#include "engine/image/Texture2D.h"
#include "runtime/lua/bindings/Wraps.h"
#include "script/LuaClass.h"
#include "services/ads/AdsManagerScript.h"
#include "services/facades/AnalyticsSDKScript.h"
#include "services/facades/InternalSDKManagerScript.h"
#include "services/facades/MoreGameManagerScript.h"
#include "services/facades/NewsBlastScript.h"
#include "services/facades/RateToolScript.h"
#include "services/facades/RuntimePermissionScript.h"
#include "services/facades/ShareControllerScript.h"
#include "services/plugin/PluginManager.h"

namespace LuaFramework::wrap {

using namespace vanta::script;

namespace {

// The handle holds no facade pointer, just the PluginManager member function that yields one. Its
// size and lifetime are therefore independent of the facade, and a copy of the handle works as
// well as the first.
template <typename Facade>
struct FacadeHandle {
    // The accessor returns a reference, so facade() has no null case and its callers test for
    // none.
    Facade& (PluginManager::*accessor)();
    // The lookup runs anew on each call, so nothing may be cached here. The parentheses around the
    // .* expression are needed because a call binds tighter than .*, and without them accessor()
    // would be evaluated first.
    Facade& facade() const { return (PluginManager::Instance().*accessor)(); }
};

// A facade operation as a method of its handle.
template <typename Facade, typename R, typename... A>
auto Via(R (Facade::*member)(A...)) {
    // The lambda's parameters come from the member's own signature, with the handle put in front,
    // so a changed facade signature changes what the Lua method takes without an edit here. The
    // pattern matches non-const members whose name isn't overloaded; an overload set can't be
    // deduced, and such an operation needs a hand-written lambda, as SendEvent has. std::forward
    // moves by-value arguments on and passes references through.
    return [member](FacadeHandle<Facade>& handle, A... args) -> R {
        return (handle.facade().*member)(std::forward<A>(args)...);
    };
}

// Makes two registrations in one step: a property on PluginManager that yields the handle, and the
// handle's own class, whose builder is returned so that the caller can chain the facade's methods.
// Facade is deduced from the accessor: &PluginManager::rateTool makes the handle a
// FacadeHandle<RateToolScript>. It relies on a further ClassBuilder for "PluginManager" adding to
// that class and not replacing it, since each facade opens the class again.
template <typename Facade>
ClassBuilder<FacadeHandle<Facade>> Handle(LuaState& state, const std::string& name, const std::string& accessorName,
                                          Facade& (PluginManager::*accessor)()) {
    // One handle is made per facade at registration, and the getter below returns that same one on
    // each read. The getter's capture shares ownership with whatever Lua holds, so the handle
    // outlives this function.
    auto handle = std::make_shared<FacadeHandle<Facade>>(FacadeHandle<Facade>{accessor});
    // The instance the property is read from is ignored: the handle's calls go to
    // PluginManager::Instance(), whichever object the script used to fetch it.
    ClassBuilder<PluginManager>(state, "PluginManager").Property(accessorName, [handle](PluginManager&) {
        return handle;
    });
    // Methods chained on this builder belong to the handle type, which is why they take
    // FacadeHandle<Facade>& as self and not the facade.
    return ClassBuilder<FacadeHandle<Facade>>(state, name);
}

// Views the text's bytes without copying them, so the span is valid just as long as the text is.
// The size comes from the view and not from a terminator, so zero bytes inside an image don't cut
// it short.
std::span<const std::uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

using Ads = FacadeHandle<AdsManagerScript>;
using Analytics = FacadeHandle<AnalyticsSDKScript>;
using Internal = FacadeHandle<InternalSDKManagerScript>;
using Share = FacadeHandle<ShareControllerScript>;

// Each operation here maps straight to one facade member through Via, with no defaults filled in
// and no argument reshaped. A new operation that needs either has to be a lambda that takes the
// handle, like those for saveToAlbum and SaveImage.
void WrapAds(LuaState& state) {
    Handle(state, "AdsManagerScript", "adsPlugin", &PluginManager::adsPlugin)
        .Method("SetGameObjectName", Via(&AdsManagerScript::SetGameObjectName))
        .Method("ShowAd", Via(&AdsManagerScript::ShowAd))
        .Method("RemoveAd", Via(&AdsManagerScript::RemoveAd))
        .Method("SetPosition", Via(&AdsManagerScript::SetPosition))
        .Method("GetBannerSize", Via(&AdsManagerScript::GetBannerSize))
        .Method("StartAdsRequests", Via(&AdsManagerScript::StartAdsRequests))
        .Method("StopAdsRequests", Via(&AdsManagerScript::StopAdsRequests))
        .Method("VantaIsReady", Via(&AdsManagerScript::VantaIsReady))
        .Method("CanShowAdOnResume", Via(&AdsManagerScript::CanShowAdOnResume));
}

// The plain operations go through Via. SendEvent works on the raw Lua stack instead, because one
// Lua name has to select between three C++ overloads by the type and number of its arguments.
void WrapAnalytics(LuaState& state) {
    // The nonzero AT_ values are separate bits, so a sum stands for a set without ambiguity: 1 + 4
    // = 5 can only be AT_FLURRY with AT_GOOGLE.
    Handle(state, "AnalyticsSDKScript", "analyticsPlugin", &PluginManager::analyticsPlugin)
        .Constant("AT_UNKNOWN", 0)
        .Constant("AT_FLURRY", 1)
        .Constant("AT_NATIVE", 2)
        .Constant("AT_GOOGLE", 4)
        .Constant("AT_QUANTCAST", 8)
        .Method("StartSession", Via(&AnalyticsSDKScript::StartSession))
        .Method("StartAllSessions", Via(&AnalyticsSDKScript::StartAllSessions))
        .Method("EndSession", Via(&AnalyticsSDKScript::EndSession))
        // SendEvent(action, label), SendEvent(category, action, label, value) or
        // SendEvent(eventName, { key = value, ... }).
        .Method("SendEvent",
                [](lua_State* L) {
                    // Index 1 is the handle, so the script's own arguments start at index 2 and
                    // lua_gettop counts one more than the script passed.
                    AnalyticsSDKScript& analytics = Stack<Analytics>::Get(L, 1).facade();
                    // The table form is tested first, by type, because its argument count equals
                    // that of the action and label form: both leave three values on the stack.
                    if (lua_type(L, 3) == LUA_TTABLE) {
                        // The pairs are collected in the order lua_next yields them, which Lua
                        // leaves unspecified, so the order written in the script's table isn't
                        // kept.
                        AnalyticsEventParameters parameters;
                        // A nil key tells lua_next to start at the first entry.
                        lua_pushnil(L);
                        // lua_next takes the key off the top and pushes the next key and its
                        // value, or pushes nothing and returns 0 at the end. An empty table
                        // therefore skips the loop and sends an empty parameter list.
                        while (lua_next(L, 3) != 0) {
                            lua_pushvalue(L, -2);  // a copy: tostring on the key itself confuses lua_next
                            // The stack above the arguments is now key, value, key copy, so -1 is
                            // the copy. Numeric keys would be converted in place, and here that
                            // touches the copy alone.
                            std::string key = Stack<std::string>::Get(L, -1);
                            // The value lies under the key copy, at -2. It needs no copy of its
                            // own, since lua_next looks at the key and not at the value.
                            parameters.emplace_back(std::move(key), Stack<std::string>::Get(L, -2));
                            // Drops the key copy and the value and leaves the original key on top
                            // for the next lua_next. Popping one fewer would hand it the value as
                            // a key; popping one more would lose the place in the table.
                            lua_pop(L, 2);
                        }
                        analytics.SendEvent(Stack<std::string>::Get(L, 2), parameters);
                    } else if (lua_gettop(L) >= 5) {
                        // Five stack values are the handle plus four arguments: SendEvent("shop",
                        // "buy", "hat", 3) has a top of 5 and comes here. The value must be passed
                        // even when it is 0, because the count selects this form.
                        analytics.SendEvent(Stack<std::string>::Get(L, 2), Stack<std::string>::Get(L, 3),
                                            Stack<std::string>::Get(L, 4), Stack<std::int64_t>::Get(L, 5));
                    } else {
                        // Action and label: SendEvent("open", "menu") has a top of 3 and no table
                        // at index 3.
                        analytics.SendEvent(Stack<std::string>::Get(L, 2), Stack<std::string>::Get(L, 3));
                    }
                    // The returned number is the count of Lua results, so the three forms return
                    // nothing to the script.
                    return 0;
                })
        .Method("SendScreenEvent", Via(&AnalyticsSDKScript::SendScreenEvent))
        .Method("SendSubAppName", Via(&AnalyticsSDKScript::SendSubAppName))
        .Method("SetDebugMode", Via(&AnalyticsSDKScript::SetDebugMode))
        .Method("GetDebugMode", Via(&AnalyticsSDKScript::GetDebugMode))
        .Method("SetUserProperty", Via(&AnalyticsSDKScript::SetUserProperty));
}

// Forwards to the internal SDK facade one to one, apart from saveToAlbum, whose byte span has to
// be built from a Lua string first. The alias S just keeps the member list short.
void WrapInternal(LuaState& state) {
    using S = InternalSDKManagerScript;
    // The accessor name is what scripts write after PluginManager.Instance, and Lua is case
    // sensitive, so it has to stay exactly internalSDk. Changing a string in this list breaks
    // scripts at run time, with no compile error.
    Handle(state, "InternalSDKManagerScript", "internalSDk", &PluginManager::internalSDk)
        .Method("setGameObjectNameForInternal", Via(&S::setGameObjectNameForInternal))
        .Method("popAlertDialog", Via(&S::popAlertDialog))
        .Method("showNetworkAlert", Via(&S::showNetworkAlert))
        .Method("checkNetworkAvailable", Via(&S::checkNetworkAvailable))
        .Method("isTablet", Via(&S::isTablet))
        .Method("showMoreGames", Via(&S::showMoreGames))
        .Method("doNewsBlast", Via(&S::doNewsBlast))
        .Method("refreshDCIM", Via(&S::refreshDCIM))
        .Method("getSDCardPath", Via(&S::getSDCardPath))
        .Method("getAppIconPath", Via(&S::getAppIconPath))
        .Method("getAppName", Via(&S::getAppName))
        .Method("makeToast", Via(&S::makeToast))
        .Method("listAssetFiles", Via(&S::listAssetFiles))
        .Method("densityScale", Via(&S::densityScale))
        .Method("rateUs", Via(&S::rateUs))
        .Method("sendEmail", Via(&S::sendEmail))
        .Method("sendEmailAndFilePic", Via(&S::sendEmailAndFilePic))
        .Method("endSession", Via(&S::endSession))
        .Method("showLoadingView", Via(&S::showLoadingView))
        .Method("removeLoadingView", Via(&S::removeLoadingView))
        .Method("getUserData", Via(&S::getUserData))
        .Method("setUserData", Via(&S::setUserData))
        .Method("dataSyncForAndroid", Via(&S::dataSyncForAndroid))
        .Method("dataSyncByUserid", Via(&S::dataSyncByUserid))
        .Method("isAccountAvailable", Via(&S::isAccountAvailable))
        .Method("getUserID", Via(&S::getUserID))
        .Method("goAccountSetting", Via(&S::goAccountSetting))
        .Method("goNetworkSetting", Via(&S::goNetworkSetting))
        .Method("isSysNotificationEnabled", Via(&S::isSysNotificationEnabled))
        .Method("isUserNotificationEnabled", Via(&S::isUserNotificationEnabled))
        .Method("switchNotificationStatus", Via(&S::switchNotificationStatus))
        .Method("getFreeSpaceSize", Via(&S::getFreeSpaceSize))
        .Method("openUrlInApp", Via(&S::openUrlInApp))
        .Method("isTestMode", Via(&S::isTestMode))
        .Method("startAutoRateUs", Via(&S::startAutoRateUs))
        .Method("goToNotificationSettings", Via(&S::goToNotificationSettings))
        .Method("checkVersion", Via(&S::checkVersion))
        .Method("goToAppStore", Via(&S::goToAppStore))
        .Method("RecordCustomException", Via(&S::RecordCustomException))
        .Method("isInCN", Via(&S::isInCN))
        .Method("getAppStoreCode", Via(&S::getAppStoreCode))
        .Method("getAppStoreName", Via(&S::getAppStoreName))
        .Method("getPrivacyUrl", Via(&S::getPrivacyUrl))
        .Method("getTermOfUseUrl", Via(&S::getTermOfUseUrl))
        .Method("getContactUsUrl", Via(&S::getContactUsUrl))
        .Method("pickImageFromAlbum", Via(&S::pickImageFromAlbum))
        .Method("getMainAppUrls", Via(&S::getMainAppUrls))
        .Method("messageTriggerEvent", Via(&S::messageTriggerEvent))
        .Method("getCommonValue", Via(&S::getCommonValue))
        .Method("getCommonValueByIndex", Via(&S::getCommonValueByIndex))
        .Method("getCountryCode", Via(&S::getCountryCode))
        .Method("startToCheckMicrophone", Via(&S::startToCheckMicrophone))
        .Method("stopCheckingMicrophone", Via(&S::stopCheckingMicrophone))
        // The image's bytes as a Lua string.
        .Method("saveToAlbum",
                [](Internal& handle, std::string_view imageBytes, int dataLength, const std::string& dir) {
                    // The span borrows the script's string for the length of this call; code that
                    // keeps the image longer has to copy the bytes.
                    handle.facade().saveToAlbum(BytesOf(imageBytes), dataLength, dir);
                })
        .Method("hasNotch", Via(&S::hasNotch))
        .Method("startToCheckNetwork", Via(&S::startToCheckNetwork))
        .Method("registerNotification", Via(&S::registerNotification))
        .Method("setLanguage", Via(&S::setLanguage))
        .Method("SignInWithApple", Via(&S::SignInWithApple))
        .Method("SignInWithFacebook", Via(&S::SignInWithFacebook))
        .Method("SignInWithWeChat", Via(&S::SignInWithWeChat))
        .Method("OpenStore", Via(&S::OpenStore))
        .Method("IsSignedIn", Via(&S::IsSignedIn))
        .Method("IsFinishedSignIn", Via(&S::IsFinishedSignIn))
        .Method("HasInstalledApp", Via(&S::HasInstalledApp))
        .Method("OpenApp", Via(&S::OpenApp));
}

// Carries no data and is not instantiated here. It gives ClassBuilder a distinct type under which
// to register a class made up of constants.
struct MoreGameAnimationTypeTag {};

// Registers two Lua classes: the facade's handle and the table of animation types.
void WrapMoreGames(LuaState& state) {
    using M = MoreGameManagerScript;
    Handle(state, "MoreGameManagerScript", "moreGame", &PluginManager::moreGame)
        .Method("setGameObjectNameForMGM", Via(&M::setGameObjectNameForMGM))
        // A list of paths, or nil.
        .Method("getIconsPath", Via(&M::getIconsPath))
        .Method("getButtonImagePath", Via(&M::getButtonImagePath))
        .Method("getDefaultAppIconPath", Via(&M::getDefaultAppIconPath))
        .Method("getFirstAppIconPath", Via(&M::getFirstAppIconPath))
        .Method("getSmallButtonImagePath", Via(&M::getSmallButtonImagePath))
        .Method("refresh", Via(&M::refresh))
        .Method("show", Via(&M::show))
        .Method("clickedMoreGameButton", Via(&M::clickedMoreGameButton))
        .Method("moreGameIconChanged", Via(&M::moreGameIconChanged));
    // The numbers are taken from the C++ enumerators, so they follow the enum if its values
    // change. The casts give Lua plain integers.
    ClassBuilder<MoreGameAnimationTypeTag>(state, "MoreGameAnimationType")
        .Constant("MGAT_NORMAL", static_cast<int>(MGAT_NORMAL))
        .Constant("MGAT_BOUNCE", static_cast<int>(MGAT_BOUNCE))
        .Constant("MGAT_EXPAND", static_cast<int>(MGAT_EXPAND));
}

// Groups four facades with short member lists. The Handle calls are independent of one another,
// since each registers its own class and its own PluginManager property.
void WrapSmallFacades(LuaState& state) {
    Handle(state, "NewsBlastScript", "newsBlast", &PluginManager::newsBlast)
        .Method("SetGameObjectNameForNB", Via(&NewsBlastScript::SetGameObjectNameForNB))
        .Method("StartNews", Via(&NewsBlastScript::StartNews))
        .Method("CancelShowNewsBlast", Via(&NewsBlastScript::CancelShowNewsBlast));
    Handle(state, "RateToolScript", "rateTool", &PluginManager::rateTool)
        .Method("SetGameObjectNameForRT", Via(&RateToolScript::SetGameObjectNameForRT))
        .Method("RateForID", Via(&RateToolScript::RateForID))
        .Method("HasRated", Via(&RateToolScript::HasRated))
        .Method("OpenUrl", Via(&RateToolScript::OpenUrl));
    // SaveImage is a lambda for the same reason as saveToAlbum: the image arrives as a Lua string
    // and the facade takes a byte span.
    Handle(state, "ShareControllerScript", "sharePlugin", &PluginManager::sharePlugin)
        .Method("SetGameObjectNameForShare", Via(&ShareControllerScript::SetGameObjectNameForShare))
        .Method("ShareToAll", Via(&ShareControllerScript::ShareToAll))
        .Method("ShareToEmail", Via(&ShareControllerScript::ShareToEmail))
        .Method("ShareToFacebook", Via(&ShareControllerScript::ShareToFacebook))
        .Method("ShareToTwitter", Via(&ShareControllerScript::ShareToTwitter))
        // The saved file's path, or nil.
        .Method("SaveImage", [](Share& handle, const std::string& path, std::string_view imageBytes, int length) {
            // The facade's result is returned as it is; the lambda adds no handling of failure.
            return handle.facade().SaveImage(path, BytesOf(imageBytes), length);
        });
    // The property is spelled like the C++ accessor, and scripts must use exactly this spelling to
    // reach the facade.
    Handle(state, "RuntimePermissionScript", "permissiom", &PluginManager::permissiom)
        .Method("setGameObjectName", Via(&RuntimePermissionScript::setGameObjectName))
        .Method("requestRuntimePermissions", Via(&RuntimePermissionScript::requestRuntimePermissions));
}

}  // namespace

// Runs the five groups and then adds two members to PluginManager. The groups don't read each
// other's registrations, so their order among themselves doesn't matter. No base class is declared
// for PluginManager here; wrap_PluginManager does that.
void wrap_Facades(LuaState& state) {
    WrapAds(state);
    WrapAnalytics(state);
    WrapInternal(state);
    WrapMoreGames(state);
    WrapSmallFacades(state);
    // Plug-in manager members that belong with the facades.
    ClassBuilder<PluginManager>(state, "PluginManager")
        .Field("OnPickTextureFromAlbum", &PluginManager::OnPickTextureFromAlbum)
        .Field("requestingRewardAdStatus", &PluginManager::requestingRewardAdStatus);
}

}  // namespace LuaFramework::wrap

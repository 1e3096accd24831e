// The Util operations that forward to the analytics facade and the player activity.
#include <algorithm>

#include "engine/core/Application.h"
#include "runtime/Util.h"
#include "services/facades/AnalyticsSDKScript.h"
#include "services/facades/NativeCall.h"
#include "services/native/AndroidHelper.h"
#include "services/plugin/PluginManager.h"

namespace LuaFramework {

namespace {

// One parameter map for every event; the facade uses its contents before the next call.
AnalyticsEventParameters& SharedEventMap() {
    static AnalyticsEventParameters map;
    return map;
}

void CallOnAndroid(const vanta::JavaResult<vanta::JavaObjectRef>& target, std::string_view method,
                   const vanta::JavaArgs& args, vanta::JavaResultKind result = vanta::JavaResultKind::None) {
    auto answer = AndroidHelper::Call(target, method, args, result);
    if (!answer.ok()) throw NativeCallError(answer.error());
}

bool OnAndroid() { return vanta::App().platform == vanta::PlatformKind::Android; }

}  // namespace

void Util::SendEventMap(const std::string& eventName, const std::optional<EventTable>& table) {
    auto& analytics = PluginManager::Instance().analyticsPlugin();
    if (!table) {
        analytics.SendEvent(eventName, "");
        return;
    }
    auto& map = SharedEventMap();
    map.clear();
    for (const auto& [key, value] : *table) {
        // A named copy: clang before 16 cannot capture a structured binding.
        const auto& name = key;
        auto existing = std::find_if(map.begin(), map.end(), [&](const auto& entry) { return entry.first == name; });
        if (existing != map.end()) {
            existing->second = value;
        } else {
            map.emplace_back(key, value);
        }
    }
    analytics.SendEvent(eventName, map);
}

void Util::SendCanShowInterstitialAd(bool b) {
    if (OnAndroid()) CallOnAndroid(AndroidHelper::getObj(), "setCanShowAd", {b});
}

void Util::HasVibrator() {
    // The answer has no reader yet; only the call matters.
    if (OnAndroid()) CallOnAndroid(AndroidHelper::getVantaPlayerActivity(), "GetHasVibrator", {}, vanta::JavaResultKind::Boolean);
}

void Util::Vibrate(std::int64_t time) {
    if (OnAndroid()) CallOnAndroid(AndroidHelper::getVantaPlayerActivity(), "VibrateCall", {time});
}

}  // namespace LuaFramework

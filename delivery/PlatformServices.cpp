#include "delivery/PlatformServices.h"

#include "engine/core/Log.h"
#include "services/facades/AnalyticsSDKScript.h"
#include "services/facades/InternalSDKManagerScript.h"
#include "services/plugin/PluginManager.h"

// A native failure here must not stop an update half-way: each call falls back to the desktop
// answer and logs what went wrong.
namespace delivery {
namespace {
template <typename Call, typename Fallback>
auto Guarded(const char* what, Call&& call, Fallback fallback) -> decltype(call()) {
    try {
        return call();
    } catch (const std::exception& error) {
        vanta::Log::Error(std::string("AppUpdateAndDownload>> ") + what + " failed: " + error.what());
        return fallback;
    }
}
}  // namespace

bool IsInCN() {
    return Guarded("isInCN", [] { return PluginManager::Instance().internalSDk().isInCN(); }, false);
}

std::string MainAppUrls() {
    return Guarded("getMainAppUrls", [] { return PluginManager::Instance().internalSDk().getMainAppUrls(); },
                   std::string());
}

void MakeToast(const std::string& message) {
    Guarded("makeToast", [&] { PluginManager::Instance().internalSDk().makeToast(message); return 0; }, 0);
}

void SendAnalyticsEvent(const std::string& eventName, const AnalyticsMap& parameters) {
    Guarded("SendEvent", [&] { PluginManager::Instance().analyticsPlugin().SendEvent(eventName, parameters); return 0; }, 0);
}

}  // namespace delivery

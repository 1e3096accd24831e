/*
 * Forwards each ads request to the adapter singleton, and only after HasNativeLayer() has said
 * yes, so the adapter is not fetched elsewhere. Calls without a result go through Check, and calls
 * that answer go through Value, which unwraps the result. No state is kept between calls.
 */
#include "services/ads/AdsManagerScript.h"

#include "services/facades/NativeCall.h"
#include "services/native/QVXAdsVantaAdapter.h"

using native_call::Check;
using native_call::HasNativeLayer;

namespace {
QVXAdsVantaAdapter& Adapter() { return QVXAdsVantaAdapter::getInstance(); }
}  // namespace

void AdsManagerScript::SetGameObjectName(const std::string& name) {
    if (HasNativeLayer()) Check(Adapter().setGameObjName(name));
}

bool AdsManagerScript::ShowAd(std::int32_t adType) {
    return HasNativeLayer() ? native_call::Value(Adapter().showAd(adType)) : false;
}

void AdsManagerScript::RemoveAd(std::int32_t adType) {
    if (HasNativeLayer()) Check(Adapter().removeAd(adType));
}

void AdsManagerScript::SetPosition(std::int32_t adType, std::int32_t positionType) {
    if (HasNativeLayer()) Check(Adapter().setPosition(adType, positionType));
}

glm::vec2 AdsManagerScript::GetBannerSize() {
    // The size is asked for with the banner kind, 2720, whichever ad was shown last.
    return HasNativeLayer() ? native_call::Value(Adapter().getBannerSize(AdTypeBannerAds)) : glm::vec2(0.0f);
}

void AdsManagerScript::StartAdsRequests() {
    if (HasNativeLayer()) Check(Adapter().StartAdsRequests());
}

void AdsManagerScript::StopAdsRequests() {
    if (HasNativeLayer()) Check(Adapter().StopAdsRequests());
}

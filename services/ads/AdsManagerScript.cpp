#include "services/ads/AdsManagerScript.h"

#include "services/facades/NativeCall.h"
#include "services/native/QVXAdsVantaAdapter.h"

using native_call::Check;
using native_call::OnDevice;

namespace {
QVXAdsVantaAdapter& Adapter() { return QVXAdsVantaAdapter::getInstance(); }
}  // namespace

void AdsManagerScript::SetGameObjectName(const std::string& name) {
    if (OnDevice()) Check(Adapter().setGameObjName(name));
}

bool AdsManagerScript::ShowAd(std::int32_t adType) {
    return OnDevice() ? native_call::Value(Adapter().showAd(adType)) : false;
}

void AdsManagerScript::RemoveAd(std::int32_t adType) {
    if (OnDevice()) Check(Adapter().removeAd(adType));
}

void AdsManagerScript::SetPosition(std::int32_t adType, std::int32_t positionType) {
    if (OnDevice()) Check(Adapter().setPosition(adType, positionType));
}

glm::vec2 AdsManagerScript::GetBannerSize() {
    return OnDevice() ? native_call::Value(Adapter().getBannerSize(AdTypeBannerAds)) : glm::vec2(0.0f);
}

void AdsManagerScript::StartAdsRequests() {
    if (OnDevice()) Check(Adapter().StartAdsRequests());
}

void AdsManagerScript::StopAdsRequests() {
    if (OnDevice()) Check(Adapter().StopAdsRequests());
}

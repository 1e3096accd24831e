/*
 * Turns each ads operation into one by-name call on the Java ads manager, or two for the banner
 * size. The local Call asks AndroidHelper for the manager at each request, so a failed lookup
 * comes back as that request's own error. The ResultAs helpers then convert the reply to the type
 * the method promises.
 */
#include "services/native/QVXAdsVantaAdapter.h"

#include "services/native/AndroidHelper.h"

using vanta::JavaError;
using vanta::JavaResultKind;

namespace {

vanta::JavaResult<vanta::JavaValue> Call(const std::string& method, const vanta::JavaArgs& args, JavaResultKind result) {
    return AndroidHelper::Call(AndroidHelper::getAdsManagerAndroidObject(), method, args, result);
}

}  // namespace

QVXAdsVantaAdapter& QVXAdsVantaAdapter::getInstance() {
    static QVXAdsVantaAdapter instance;
    return instance;
}

QVXAdsVantaAdapter::QVXAdsVantaAdapter() {
    // These strings must match the Java methods, not the C++ ones: StopAdsRequests reaches
    // "interruptAds" and StartAdsRequests reaches "recoveryAds".
    _methodShowAd = "showAd";
    _methodRemoveAd = "removeAd";
    _methodSetPosition = "setBannerPosition";
    _methodSetGameObjName = "setGameObjName";
    _methodGetBannerWidth = "getAdBannerWidth";
    _methodGetBannerHeight = "getAdBannerHeight";
    _methodStopAdsRequests = "interruptAds";
    _methodStartAdsRequests = "recoveryAds";
}

vanta::JavaResult<bool> QVXAdsVantaAdapter::showAd(std::int32_t adType) {
    return vanta::ResultAsBool(Call(_methodShowAd, {adType}, JavaResultKind::Boolean));
}

vanta::JavaStatus QVXAdsVantaAdapter::removeAd(std::int32_t adType) {
    return vanta::ResultAsStatus(Call(_methodRemoveAd, {adType}, JavaResultKind::None));
}

vanta::JavaStatus QVXAdsVantaAdapter::setPosition(std::int32_t adType, std::int32_t bannerPosition) {
    return vanta::ResultAsStatus(Call(_methodSetPosition, {adType, bannerPosition}, JavaResultKind::None));
}

vanta::JavaStatus QVXAdsVantaAdapter::setGameObjName(const std::string& name) {
    return vanta::ResultAsStatus(Call(_methodSetGameObjName, {name}, JavaResultKind::None));
}

vanta::JavaStatus QVXAdsVantaAdapter::StopAdsRequests() {
    return vanta::ResultAsStatus(Call(_methodStopAdsRequests, {}, JavaResultKind::None));
}

vanta::JavaStatus QVXAdsVantaAdapter::StartAdsRequests() {
    return vanta::ResultAsStatus(Call(_methodStartAdsRequests, {}, JavaResultKind::None));
}

vanta::JavaResult<glm::vec2> QVXAdsVantaAdapter::getBannerSize(std::int32_t adType) {
    auto width = vanta::ResultAsInt(Call(_methodGetBannerWidth, {adType}, JavaResultKind::Int));
    // A failed width ends the method before the height is asked for, so the caller gets either
    // both sides or an error. Replies of 320 and 50 become (320.0, 50.0).
    if (!width) return JavaError{width.error()};
    auto height = vanta::ResultAsInt(Call(_methodGetBannerHeight, {adType}, JavaResultKind::Int));
    if (!height) return JavaError{height.error()};
    return glm::vec2(static_cast<float>(width.value()), static_cast<float>(height.value()));
}

#pragma once
// Adapter of the native ads manager (com.common.android.ads.AdsManager). Ad types and banner
// positions are the numbers the ads facade uses.
#include <cstdint>
#include <string>

#include <glm/vec2.hpp>

#include "native/JavaBridge.h"

class QVXAdsVantaAdapter {
public:
    static QVXAdsVantaAdapter& getInstance();

    // Java method names, filled by the constructor, in the service's table order.
    std::string _methodShowAd;
    std::string _methodRemoveAd;
    std::string _methodSetPosition;
    std::string _methodSetGameObjName;
    std::string _methodGetBannerWidth;
    std::string _methodGetBannerHeight;
    std::string _methodStopAdsRequests;
    std::string _methodStartAdsRequests;

    vanta::JavaResult<bool> showAd(std::int32_t adType);
    vanta::JavaStatus removeAd(std::int32_t adType);
    vanta::JavaStatus setPosition(std::int32_t adType, std::int32_t bannerPosition);
    vanta::JavaStatus setGameObjName(const std::string& name);
    vanta::JavaStatus StopAdsRequests();
    vanta::JavaStatus StartAdsRequests();
    // (width, height) in pixels, from two calls.
    vanta::JavaResult<glm::vec2> getBannerSize(std::int32_t adType);

private:
    QVXAdsVantaAdapter();
};

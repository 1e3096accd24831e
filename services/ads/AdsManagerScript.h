#pragma once
// The ads facade: forwards to the native ads manager on Android. Elsewhere nothing is shown,
// ShowAd answers false and the banner size is (0, 0). A failed native call throws NativeCallError.
#include <cstdint>
#include <string>

#include <glm/vec2.hpp>

#include "services/ads/AdTypes.h"

class AdsManagerScript {
public:
    void SetGameObjectName(const std::string& name);
    // Whether the ad is being shown.
    bool ShowAd(std::int32_t adType);
    void RemoveAd(std::int32_t adType);
    void SetPosition(std::int32_t adType, std::int32_t positionType);
    // (width, height) in pixels of the banner.
    glm::vec2 GetBannerSize();
    void StartAdsRequests();
    void StopAdsRequests();
    // The start notice goes through the plug-in manager; nothing to do here.
    void VantaIsReady() {}
    bool CanShowAdOnResume() { return true; }
};

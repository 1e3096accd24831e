#pragma once
// The numbers the native ads manager receives for ad kinds and banner positions.
#include <cstdint>
#include <string_view>

enum AdType : std::int32_t {
    AdTypeBannerAds = 2720,
    AdTypeInterstitialAds = 2722,
    AdTypeCrossPromoAds = 2723,
    AdTypeRewardedAds = 2724,
    AdTypeNativeAds = 2725,
    AdTypeNone = -1,
};

enum BannerAdPosition : std::int32_t {
    kLayoutTopLeft = 160,
    kLayoutTopCenter = 161,
    kLayoutTopRight = 162,
    kLayoutCenterLeft = 163,
    kLayoutCenter = 164,
    kLayoutCenterRight = 165,
    kLayoutBottomLeft = 166,
    kLayoutBottomCenter = 167,
    kLayoutBottomRight = 168,
};

// Interstitial, cross-promotion and rewarded ads cover the screen (and the game's audio).
inline bool IsFullScreenAd(std::int32_t adType) {
    return adType == AdTypeInterstitialAds || adType == AdTypeCrossPromoAds || adType == AdTypeRewardedAds;
}

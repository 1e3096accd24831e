#pragma once
// The method names by which each native service calls back, in declaration order. Nothing
// implements these: the receiving scene object's handlers are found by name, each taking one text.
#include <array>
#include <string_view>

struct IAdsInterface {
    static constexpr std::array<std::string_view, 7> operations{
        "OnAdsLoaded", "OnAdsFailed", "OnAdsWillCollapse", "OnAdsCollapsed", "OnAdsExpanded", "OnAdsClicked",
        "OnRewarded"};
};

struct IInternalSDKInterface {
    static constexpr std::array<std::string_view, 8> operations{
        "OnNetworkIsReady", "OnUserDataIsReady", "OnRestoreUserDataSuccessfully", "OnRestoreUserDataFailed",
        "OnShareSuccessed", "OnShareFailed", "OnWillOpenWebview", "OnWillCloseWebview"};
};

struct IMoreGameInterface {
    static constexpr std::array<std::string_view, 3> operations{
        "OnMoreGameDownloadImagesFinished", "OnMoreGameDidAppear", "OnMoreGameDidDisappear"};
};

// Payload: the request code.
struct IPermissionInterface {
    static constexpr std::array<std::string_view, 2> operations{"onPermissionGranted", "onPermissionDenied"};
};

struct IRateToolInterface {
    static constexpr std::array<std::string_view, 2> operations{"willShowStoreProductViewController",
                                                                "dismissedStoreProductViewController"};
};

struct IShareInterface {
    static constexpr std::array<std::string_view, 4> operations{"OnShareSuccessed", "OnShareFailed",
                                                                "OnSaveImageSuccessed", "OnSaveImageFailed"};
};

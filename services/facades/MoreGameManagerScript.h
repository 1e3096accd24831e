#pragma once
// The native more-games manager: it downloads the promotion images, opens its own more-games page
// and reports back to the object registered with setGameObjectNameForMGM
// ("OnMoreGameDownloadImagesFinished", "OnMoreGameDidAppear", "OnMoreGameDidDisappear").
// Without a native layer (off the phone, and on iOS in this build) every operation does nothing and
// answers "" or none.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The animation of the native page's show.
enum MoreGameAnimationType : std::int32_t {
    MGAT_NORMAL = 0,
    MGAT_BOUNCE = 1,
    MGAT_EXPAND = 2,
};

class MoreGameManagerScript {
public:
    void setGameObjectNameForMGM(const std::string& gameObjectName);
    // The icon files of the promoted games, or none.
    std::optional<std::vector<std::string>> getIconsPath();
    std::string getButtonImagePath();
    std::string getDefaultAppIconPath();
    std::string getFirstAppIconPath();
    std::string getSmallButtonImagePath();
    // Fetches the promotion again; "OnMoreGameDownloadImagesFinished" follows.
    void refresh();
    void show(std::int32_t animation);
    void clickedMoreGameButton(std::int32_t index);
    void moreGameIconChanged(std::int32_t index);
};

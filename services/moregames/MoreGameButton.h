#pragma once
// The more-games button: a user-interface component that cycles through the icons of the maker's
// other games (downloaded by the native more-games manager) and reports which icon shows and which
// was clicked.
//
// Its object holds three children: "BgImage" (the background), "FrontImage" (the button image the
// native side names) and "IconButton" (an image with a button: the icon, and the click).
//
// Lifecycle:
//  - Awake: names its object "[MoreGameButton]" and listens for the native callbacks addressed to
//    that name ("OnMoreGameDownloadImagesFinished", "OnMoreGameDidAppear", "OnMoreGameDidDisappear").
//  - Start: sends "moregame_show", prepares the children, registers the object name with the native
//    side, hooks the click and shows the button (ShowMoreGameButton).
//  - Enabled again after Start: shows itself again. Disabled: both icon rotations stop and the two
//    indexes return to 0 and -1. Destroyed: its routines stop and the preview configuration goes.
//
// Icon rotation on a phone: every 5 seconds a random icon other than the one on show (0.3-second
// fades on unscaled time while there are two or more), reported with moreGameIconChanged. An icon
// path naming a file is read through a "file://" request and its sprite cached by path; any other
// path names a packaged texture. In the editor the rotation shows the packaged textures named by
// `configFile` (an AppClass) instead, and a click only logs and plays the sound.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/core/SendMessage.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "runtime/VantaEvent.h"
#include "runtime/VantaEventWithInt.h"

namespace vanta {
class AudioClip;
class Image;
class Material;
class SceneObject;
class Sprite;
class TextAsset;
}  // namespace vanta

struct IconSprite {
    std::string path;
    std::shared_ptr<vanta::Sprite> sprite;
};

struct AppIcon {
    std::string url;
    std::string icon;
    std::string icon_localpath;
};

// The desktop preview configuration, read from JSON by field name (absent keys keep defaults).
struct AppClass {
    std::string btn_img;
    std::string secondary_btn_img;
    std::string default_app_icon;
    std::vector<AppIcon> apps;
};

// Throws nlohmann::json::exception for text that is not a JSON object of that shape.
AppClass ParseAppClass(const std::string& json);

class MoreGameButton final : public vanta::Behaviour {
public:
    static constexpr const char* kObjectName = "[MoreGameButton]";

    // --- Settings ---------------------------------------------------------------------------
    std::shared_ptr<vanta::TextAsset> configFile;  // desktop preview (JSON AppClass)
    std::shared_ptr<vanta::AudioClip> clickSound;
    std::shared_ptr<vanta::Material> material;  // given to the background and icon images
    VantaEvent OnMoreGameAppear;
    VantaEvent OnMoreGameDisappear;
    VantaEvent OnMoreGameButtonClicked;
    // When it has listeners a click raises it with the icon index and does nothing else.
    VantaEventWithInt OnMoreGameButtonClickedWithIndex;

    // --- State ------------------------------------------------------------------------------
    vanta::Ref<vanta::Image> m_bgImage;
    vanta::Ref<vanta::Image> m_Image;       // the front (button) image
    vanta::Ref<vanta::Image> m_childImage;  // the icon
    std::int32_t m_iconIndex = 0;            // next icon of the desktop preview
    std::int32_t m_showingIconIndex = -1;    // icon on show, -1 for none
    std::optional<std::vector<std::string>> icons;
    std::shared_ptr<vanta::Sprite> currentIconSprite;
    std::vector<IconSprite> iconSprites;
    std::optional<AppClass> m_AppClass;

    // A copy of the packaged "[MoreGameButton]" at local position zero and scale one, or nullptr
    // (with an error line) when the packaged object is missing or damaged.
    static vanta::SceneObject* ShowMoreGameBtn();

    // Takes the button image and the icon list from the native side again and restarts the
    // rotation (the preview in the editor).
    void ShowMoreGameButton();
    // What the icon's button runs when clicked.
    void OnMoreGameButtonClick();

    // Native callbacks (payload ignored).
    void OnMoreGameDownloadImagesFinished(const std::string& payload);
    void OnMoreGameDidAppear(const std::string& payload);
    void OnMoreGameDidDisappear(const std::string& payload);

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void UpdateButtonImage();
    void SetFrontSprite(std::shared_ptr<vanta::Sprite> sprite);
    void ShowIcon(std::shared_ptr<vanta::Sprite> sprite, bool fade);
    void StopRotations();
    void RunPreview();
    int NextRandomIndex(int count) const;
    const IconSprite* CachedIcon(const std::string& path) const;
    vanta::Routine IconRotation();
    vanta::Routine PreviewRotation();
    vanta::Routine LoadIconByWWW(std::string path);

    bool started_ = false;
    vanta::RoutineHandle m_rotation;
    vanta::RoutineHandle m_previewRotation;
    std::vector<vanta::SendMessage::Registration> messages_;
};

// Registers MoreGameButton with the component registry ("MoreGameButton").
void RegisterMoreGameButtonComponent();

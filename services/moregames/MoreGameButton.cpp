/*
 * Runs the promotion button: a front image plus an icon that changes every few seconds. Awake
 * registers the native callbacks under the object's name, Start looks up the child images, gives
 * that name to the native manager and calls ShowMoreGameButton, which later enables and finished
 * downloads call again. That method refreshes the front image and starts one of two coroutines:
 * IconRotation draws at random from the native icon list, PreviewRotation walks the apps of
 * configFile in the editor. The index members they share tell the click handler and the next draw
 * what is on show.
 */
#include "services/moregames/MoreGameButton.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/image/Sprite.h"
#include "engine/image/Texture2D.h"
#include "engine/net/TextureRequest.h"
#include "engine/net/WebRequest.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/resources/ResourceStore.h"
#include "engine/scene/AssetField.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiTweens.h"
#include "runtime/Util.h"
#include "runtime/resources/ContentFetch.h"
#include "services/facades/AnalyticsSDKScript.h"
#include "services/facades/MoreGameManagerScript.h"
#include "services/plugin/PluginManager.h"

namespace {

namespace fs = std::filesystem;
using vanta::Image;
using vanta::Sprite;
using vanta::Texture2D;

// Shown for an icon the native side names but neither a file nor a packaged texture holds.
constexpr const char* kDefaultIcon = "MoreGame/moregame_default_icon";
// Both the length of a fade and the time the rotations wait for a fade-out, so the sprite is
// swapped only when the old icon should be gone.
constexpr float kFadeSeconds = 0.3f;
constexpr float kIconSeconds = 5.0f;
constexpr float kPreviewApplyDelay = 0.1f;
constexpr glm::vec2 kButtonImagePivot{0.285f, 0.285f};
constexpr glm::vec2 kPackagedIconPivot{1.0f, 1.0f};
// White with zero alpha: the images start invisible, and showing them needs no change of tint.
const glm::vec4 kClear{1.0f, 1.0f, 1.0f, 0.0f};
const glm::vec4 kWhite{1.0f};

MoreGameManagerScript& MoreGames() { return PluginManager::Instance().moreGame(); }

// The error_code overload keeps a bad or unreadable path from throwing; it simply counts as no
// file. Callers then treat the same string as the name of a packaged texture.
bool IsFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

// The packaged texture of that name as a whole-texture sprite; none for an empty name or one the
// store refuses or does not hold (the store logs why).
std::shared_ptr<Sprite> PackagedSprite(const std::string& name, glm::vec2 pivot) {
    if (name.empty()) return nullptr;
    auto texture = vanta::ResourceStore::BuiltIn().Load<Texture2D>(name);
    return texture ? Sprite::CreateWhole(std::move(texture), pivot) : nullptr;
}

// Null means that the child is missing or that it has no Image; only the first case is logged.
// Callers must test the result.
Image* ImageOfChild(vanta::Transform& parent, const char* child) {
    auto* found = parent.Find(child);
    if (!found) {
        vanta::Log::Warning(std::string("MoreGameButton: child \"") + child + "\" is missing");
        return nullptr;
    }
    return found->gameObject().GetComponent<Image>();
}

void Fade(Image& image, float alpha) { vanta::DOFade(image, alpha, kFadeSeconds)->SetUpdate(true); }

}  // namespace

// A missing key keeps the default of AppClass or AppIcon, and an "apps" that is not an array is
// skipped. Malformed JSON, a top level that is not an object or a value of the wrong type throws,
// which RunPreview catches.
AppClass ParseAppClass(const std::string& json) {
    const auto record = nlohmann::json::parse(json);
    AppClass config;
    config.btn_img = record.value("btn_img", config.btn_img);
    config.secondary_btn_img = record.value("secondary_btn_img", config.secondary_btn_img);
    config.default_app_icon = record.value("default_app_icon", config.default_app_icon);
    if (auto apps = record.find("apps"); apps != record.end() && apps->is_array()) {
        for (const auto& entry : *apps) {
            AppIcon app;
            app.url = entry.value("url", app.url);
            app.icon = entry.value("icon", app.icon);
            app.icon_localpath = entry.value("icon_localpath", app.icon_localpath);
            config.apps.push_back(std::move(app));
        }
    }
    return config;
}

void RegisterMoreGameButtonComponent() {
    vanta::ComponentRegistry::Register<MoreGameButton>("MoreGameButton")
        .Property(vanta::AssetField("configFile", &MoreGameButton::configFile, "TextAsset"))
        .Property(vanta::AssetField("clickSound", &MoreGameButton::clickSound, "AudioClip"))
        .Property(vanta::AssetField("material", &MoreGameButton::material, "material"))
        .Field("OnMoreGameAppear", &MoreGameButton::OnMoreGameAppear)
        .Field("OnMoreGameDisappear", &MoreGameButton::OnMoreGameDisappear)
        .Field("OnMoreGameButtonClicked", &MoreGameButton::OnMoreGameButtonClicked)
        .Field("OnMoreGameButtonClickedWithIndex", &MoreGameButton::OnMoreGameButtonClickedWithIndex)
        .Method("ShowMoreGameButton", &MoreGameButton::ShowMoreGameButton)
        .Method("OnMoreGameButtonClick", &MoreGameButton::OnMoreGameButtonClick);
}

// Builds the button from its packaged template without a parent and returns its first root. Null
// means the template is missing or could not be built, with the reason in the log.
vanta::SceneObject* MoreGameButton::ShowMoreGameBtn() {
    auto& store = vanta::ResourceStore::BuiltIn();
    auto packaged = store.Load<vanta::JsonAsset>(kObjectName);
    if (!packaged) {
        vanta::Log::Error(std::string("MoreGameButton: the packaged object ") + kObjectName + " is missing");
        return nullptr;
    }
    auto built = vanta::BuildTemplate(packaged->json(), nullptr, store.Lookup());
    if (!built) {
        vanta::Log::Error(std::string("MoreGameButton: the packaged object ") + kObjectName + " is damaged: " + built.error);
        return nullptr;
    }
    auto* button = built.roots.front();
    // Clears whatever offset or scale the template was saved with, so the caller places the button
    // from a neutral state.
    button->transform().setLocalPosition(glm::vec3(0.0f));
    button->transform().setLocalScale(glm::vec3(1.0f));
    return button;
}

// --- Lifecycle --------------------------------------------------------------------------------

void MoreGameButton::Awake() {
    // The name is the address of the native messages, so it is set before the handlers are
    // registered with it and before Start passes it to the native manager.
    gameObject().setName(kObjectName);
    const std::string receiver = gameObject().name();
    // The handlers capture this, so their registrations are kept in messages_ and dropped in
    // OnDestroy; they must not outlive the component.
    messages_.push_back(vanta::SendMessage::Register(
        receiver, "OnMoreGameDownloadImagesFinished", [this](const std::string& p) { OnMoreGameDownloadImagesFinished(p); }));
    messages_.push_back(vanta::SendMessage::Register(
        receiver, "OnMoreGameDidAppear", [this](const std::string& p) { OnMoreGameDidAppear(p); }));
    messages_.push_back(vanta::SendMessage::Register(
        receiver, "OnMoreGameDidDisappear", [this](const std::string& p) { OnMoreGameDidDisappear(p); }));
}

void MoreGameButton::Start() {
    PluginManager::Instance().analyticsPlugin().SendEvent("moregame_show", AnalyticsEventParameters{{"show", "yes"}});

    if ((m_bgImage = ImageOfChild(transform(), "BgImage"))) {
        m_bgImage->material = material;
        m_bgImage->color = kClear;
    }
    if ((m_Image = ImageOfChild(transform(), "FrontImage"))) {
        m_Image->raycastTarget = false;
        m_Image->color = kClear;
        // Stays inactive until SetFrontSprite has a picture for it.
        m_Image->gameObject().SetActive(false);
    }

    // Comes after the registrations in Awake, so a callback that follows finds its handler.
    MoreGames().setGameObjectNameForMGM(gameObject().name());

    if (auto* iconButton = transform().Find("IconButton")) {
        auto& icon = iconButton->gameObject();
        m_childImage = icon.GetComponent<Image>();
        if (auto* button = icon.GetComponent<vanta::Button>()) {
            // Bound here and not in ShowMoreGameButton, which runs many times; binding there would
            // make one click fire repeatedly.
            button->onClick.Add(vanta::Delegate<>::Bind(this, &MoreGameButton::OnMoreGameButtonClick));
        }
        if (auto* image = m_childImage.get()) {
            // Off while there is no picture; ShowIcon turns it on with the first sprite.
            image->raycastTarget = false;
            image->material = material;
        }
        iconButton->setLocalScale(glm::vec3(1.0f));
        iconButton->setLocalPosition(glm::vec3(0.0f));
        if (auto* rect = icon.GetComponent<vanta::RectTransform>()) rect->setAnchoredPosition({0.0f, 0.0f});
    } else {
        vanta::Log::Warning("MoreGameButton: child \"IconButton\" is missing");
    }

    // Set once the children are looked up. An OnEnable that comes before Start does nothing,
    // because Start itself makes the first ShowMoreGameButton call.
    started_ = true;
    ShowMoreGameButton();
}

void MoreGameButton::OnEnable() {
    if (started_) ShowMoreGameButton();
}

// Stops both rotations and forgets the position, so the next enable starts afresh; -1 means that
// no icon is on show. The loaded sprites in iconSprites are kept and need no second load.
void MoreGameButton::OnDisable() {
    StopRotations();
    m_iconIndex = 0;
    m_showingIconIndex = -1;
}

void MoreGameButton::OnDestroy() {
    // The routines go first, since PreviewRotation reads m_AppClass, which is released below.
    StopAllRoutines();
    messages_.clear();
    m_AppClass.reset();
}

void MoreGameButton::StopRotations() {
    m_rotation.Stop();
    m_previewRotation.Stop();
}

// --- Show -------------------------------------------------------------------------------------

void MoreGameButton::ShowMoreGameButton() {
    vanta::Log::Info(">>>>>>Show More Games");
    // Done before the branch, so the native button image is tried in the preview too; there
    // RunPreview may replace it with the one from configFile.
    UpdateButtonImage();
    if (LuaFramework::Util::IsEditor()) {
        RunPreview();
        return;
    }
    // This method runs again on every enable and finished download. Without the stop, two
    // rotations would change the same image and index.
    m_rotation.Stop();
    m_iconIndex = 0;
    m_showingIconIndex = -1;
    // Asked for again each time, as a finished download may have changed the list.
    icons = MoreGames().getIconsPath();
    m_rotation = StartRoutine(IconRotation());
}

void MoreGameButton::SetFrontSprite(std::shared_ptr<Sprite> sprite) {
    // No sprite means no change: the earlier front image stays, or the image stays hidden if there
    // was none.
    if (!sprite) return;
    if (auto* front = m_Image.get()) {
        front->sprite = std::move(sprite);
        front->gameObject().SetActive(true);
        front->color = kWhite;
    }
    if (auto* background = m_bgImage.get()) background->color = kWhite;
}

void MoreGameButton::UpdateButtonImage() {
    // The answer may be a file path or the name of a packaged texture. A file that cannot be read
    // or decoded is not looked up as a packaged name; the sprite stays null and the front image is
    // left as it is.
    const std::string path = MoreGames().getButtonImagePath();
    std::shared_ptr<Sprite> sprite;
    if (IsFile(path)) {
        // The size comes from the image; 2 by 2 is only where decoding starts.
        auto texture = std::make_shared<Texture2D>(2, 2);
        auto bytes = D3GM_Utils::ReadWholeFile(path);
        if (bytes && texture->LoadImage(*bytes)) sprite = Sprite::CreateWhole(texture, kButtonImagePivot);
    } else {
        sprite = PackagedSprite(path, {0.5f, 0.5f});
    }
    SetFrontSprite(std::move(sprite));
}

// --- Icon rotation ----------------------------------------------------------------------------

int MoreGameButton::NextRandomIndex(int count) const {
    if (count <= 1) return 0;
    // Nothing is on show yet (-1), or the index is from a longer list than this one, so there is
    // no icon to avoid and the full range is open.
    if (m_showingIconIndex < 0 || m_showingIconIndex >= count) return LuaFramework::Util::RandomInt(0, count);
    // One draw among the others: skip over the index on show.
    const int drawn = LuaFramework::Util::RandomInt(0, count - 1);
    // With 4 icons and index 1 on show, the draw gives 0, 1 or 2, which becomes 0, 2 or 3. The
    // same icon never comes twice in a row and the others keep equal chances.
    return drawn >= m_showingIconIndex ? drawn + 1 : drawn;
}

// Looks up by the exact path string. The pointer leads into iconSprites, so use it at once and do
// not hold it across a co_await, during which LoadIconByWWW may add an entry.
const IconSprite* MoreGameButton::CachedIcon(const std::string& path) const {
    for (const auto& cached : iconSprites) {
        if (cached.path == path) return &cached;
    }
    return nullptr;
}

// Without an image or a sprite nothing changes, neither picture, colour nor clickability.
void MoreGameButton::ShowIcon(std::shared_ptr<Sprite> sprite, bool fade) {
    auto* icon = m_childImage.get();
    if (!icon || !sprite) return;
    icon->sprite = std::move(sprite);
    if (fade) {
        // White, fading in from where the fade-out left it.
        icon->color = glm::vec4(1.0f, 1.0f, 1.0f, icon->color.a);
        Fade(*icon, 1.0f);
    } else {
        icon->color = kWhite;
    }
    icon->raycastTarget = true;
}

// One turn picks an index, reports it to the native side, fades the old icon out, finds the new
// sprite and holds it for kIconSeconds. An absent or empty list ends the routine at once; a single
// icon is shown without fades and ends it after one turn.
vanta::Routine MoreGameButton::IconRotation() {
    // A copy in the coroutine's own frame: a later ShowMoreGameButton can replace icons without
    // touching this loop, and the path reference below stays valid across the waits.
    const auto list = icons;
    for (;;) {
        if (!list || list->empty()) co_return;
        const int count = static_cast<int>(list->size());
        const bool fades = count >= 2;
        const int index = NextRandomIndex(count);
        // Set before the fade and the load, so a click during either already counts for the
        // incoming icon.
        m_showingIconIndex = index;
        vanta::Log::Info(">>>>>>The random index is: " + std::to_string(index));
        MoreGames().moreGameIconChanged(index);

        auto* front = m_Image.get();
        if (front && front->sprite && fades) {
            if (auto* icon = m_childImage.get()) Fade(*icon, 0.0f);
            co_await vanta::WaitRealSeconds(kFadeSeconds);
        }

        const std::string& path = (*list)[static_cast<std::size_t>(index)];
        if (IsFile(path)) {
            // The loader returns nothing and only fills the cache, hence the second lookup. After
            // a failed load that lookup finds nothing, no new icon is shown this turn, and a later
            // draw of the path tries again.
            if (!CachedIcon(path)) co_await LoadIconByWWW(path);
            if (const auto* cached = CachedIcon(path)) ShowIcon(cached->sprite, fades);
        } else {
            auto sprite = PackagedSprite(path, kPackagedIconPivot);
            if (!sprite) {
                vanta::Log::Warning("MoreGameButton: no icon file or packaged texture \"" + path +
                                    "\"; showing the packaged default icon");
                sprite = PackagedSprite(kDefaultIcon, kPackagedIconPivot);
            }
            ShowIcon(std::move(sprite), fades);
        }

        co_await vanta::WaitSeconds(kIconSeconds);
        if (!fades) co_return;
    }
}

// The path is taken by value because the coroutine needs it after its waits, when a caller's
// string might be gone.
vanta::Routine MoreGameButton::LoadIconByWWW(std::string path) {
    // The exact file that was checked: a "%", "?" or "#" in the native side's path is not read as
    // URL syntax, and links are followed before the URL is made.
    std::error_code error;
    // If the path cannot be resolved, the path as given is used and the request reports the
    // failure.
    const fs::path file = fs::canonical(path, error);
    auto request = vanta::WebRequest::Get(vanta::FileUrl(error ? fs::path(path) : file));
    request->Send();
    auto finished = [request] { return request->isDone(); };
    co_await vanta::WaitUntil(finished);
    auto download = vanta::TextureFromRequest(*request);
    // A failed download is logged and not cached, so the path remains open for another try.
    if (!download) {
        vanta::Log::Info("####LoadIconByWWW, error:" + download.error);
        co_return;
    }
    auto sprite = Sprite::CreateWhole(std::move(download.texture), {0.5f, 0.5f});
    if (!sprite) co_return;
    co_await vanta::NextFrame{};
    vanta::Log::Info("####LoadIconByWWW: 成功加载Icon精灵");
    currentIconSprite = sprite;
    // Stored under the path as given, not the resolved one, because CachedIcon compares with the
    // native side's string.
    iconSprites.push_back(IconSprite{std::move(path), std::move(sprite)});
}

// --- Click ------------------------------------------------------------------------------------

void MoreGameButton::OnMoreGameButtonClick() {
    const bool editor = LuaFramework::Util::IsEditor();
    if (editor) {
        const int index = std::max(m_iconIndex - 1, 0);
        vanta::Log::Info(">>>>>>>>>>>>>>Clicked More Game Button, index:" + std::to_string(index));
    } else {
        // Before any icon is on show the index is -1, which is reported as 0.
        const int index = std::max(m_showingIconIndex, 0);
        vanta::Log::Info(">>>>>>>>>>>>>>Clicked More Game Button, index2:" + std::to_string(index));
        // A listener for the indexed event takes the click over: the plain event, the native call
        // and the click sound below are all skipped.
        if (OnMoreGameButtonClickedWithIndex.HasListeners()) {
            OnMoreGameButtonClickedWithIndex.Invoke(index);
            return;
        }
        OnMoreGameButtonClicked.Invoke();
        MoreGames().clickedMoreGameButton(index);
    }
    auto* camera = vanta::Camera::main();
    // Played at the main camera's position; without a clip or a main camera the click is silent.
    if (clickSound && camera) vanta::AudioSource::PlayClipAtPoint(clickSound, camera->transform().position());
}

// --- Desktop preview --------------------------------------------------------------------------

void MoreGameButton::RunPreview() {
    // Reads configFile anew on each show. Text that does not parse clears m_AppClass, so the
    // rotation started below ends at once; a missing or empty file leaves the settings of an
    // earlier run in place.
    if (configFile && configFile->IsAlive()) {
        const std::string text = configFile->text();
        if (!text.empty()) {
            try {
                m_AppClass = ParseAppClass(text);
            } catch (const std::exception& error) {
                vanta::Log::Error("MoreGameButton: configFile " + configFile->name() + " is not an AppClass: " + error.what());
                m_AppClass.reset();
            }
            if (m_AppClass && !m_AppClass->btn_img.empty()) SetFrontSprite(PackagedSprite(m_AppClass->btn_img, kButtonImagePivot));
        }
    }
    // Stopped before the index is reset and a new routine starts, so only one preview advances
    // m_iconIndex.
    m_previewRotation.Stop();
    m_iconIndex = 0;
    m_previewRotation = StartRoutine(PreviewRotation());
}

// Shows the packaged icons of the configured apps in list order, not at random. No settings or no
// apps ends it, and a single app is shown once without fades.
vanta::Routine MoreGameButton::PreviewRotation() {
    for (;;) {
        if (!m_AppClass || m_AppClass->apps.empty()) co_return;
        const int count = static_cast<int>(m_AppClass->apps.size());
        const bool fades = count >= 2;
        // Brings an index outside the current list back to the first app before it is used.
        if (m_iconIndex < 0 || m_iconIndex >= count) m_iconIndex = 0;
        auto* icon = m_childImage.get();
        // The first turn has no sprite to fade out unless the image came with one, so it goes
        // straight to loading.
        if (icon && icon->sprite && fades) {
            Fade(*icon, 0.0f);
            co_await vanta::WaitRealSeconds(kFadeSeconds);
        }
        auto sprite = PackagedSprite(m_AppClass->apps[static_cast<std::size_t>(m_iconIndex)].icon, kPackagedIconPivot);
        co_await vanta::WaitRealSeconds(kPreviewApplyDelay);
        ShowIcon(std::move(sprite), fades);
        // Advances even when the app's texture was not found, so one bad entry cannot hold up the
        // rest. With 3 apps the order is 0, 1, 2, 0.
        m_iconIndex = (m_iconIndex + 1) % count;
        if (!fades) co_return;
        co_await vanta::WaitSeconds(kIconSeconds);
    }
}

// --- Native callbacks -------------------------------------------------------------------------

void MoreGameButton::OnMoreGameDownloadImagesFinished(const std::string&) { ShowMoreGameButton(); }
// Hands the native page's appearance on to the component's listeners; the message text is not
// used.
void MoreGameButton::OnMoreGameDidAppear(const std::string&) { OnMoreGameAppear.Invoke(); }
void MoreGameButton::OnMoreGameDidDisappear(const std::string&) { OnMoreGameDisappear.Invoke(); }

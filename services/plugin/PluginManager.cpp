/*
 * Connects the game to its native services in both directions. Outgoing requests go through
 * facades that are built on first use, and most of them then tell the native side this game
 * object's name. Incoming messages are addressed to that name, matched against a table and passed
 * to a member function, which updates a flag or runs a stored callback. Awake must therefore
 * register the table before the first facade announces the name. The same class also loads the
 * localised texts used for alerts.
 */
#include "services/plugin/PluginManager.h"

#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/image/Texture2D.h"
#include "services/ads/AdsManagerScript.h"
#include "services/facades/AnalyticsSDKScript.h"
#include "services/facades/InternalSDKManagerScript.h"
#include "services/facades/NativeCall.h"
#include "services/facades/NewsBlastScript.h"
#include "services/facades/RateToolScript.h"
#include "services/facades/RuntimePermissionScript.h"
#include "services/facades/ShareControllerScript.h"
#include "services/native/AndroidHelper.h"

namespace {

using Handler = void (PluginManager::*)(const std::string&);

// Pairs a message name with a member function. All handlers take the payload as a string, even
// those that ignore it, so one pointer type fits the whole table.
struct MessageEntry {
    const char* name;
    Handler handler;
};

// The native side addresses these by name; "OnWillOpenWebview" / "OnWillCloseWebview" have no
// handler on purpose.
const MessageEntry kMessages[] = {
    {"OnNetworkIsReady", &PluginManager::OnNetworkIsReady},
    {"OnUserDataIsReady", &PluginManager::OnUserDataIsReady},
    {"OnRestoreUserDataSuccessfully", &PluginManager::OnRestoreUserDataSuccessfully},
    {"OnRestoreUserDataFailed", &PluginManager::OnRestoreUserDataFailed},
    {"MicrophoneStatusInfo", &PluginManager::MicrophoneStatusInfo},
    {"OnAdsLoaded", &PluginManager::OnAdsLoaded},
    {"OnAdsFailed", &PluginManager::OnAdsFailed},
    {"OnAdsWillCollapse", &PluginManager::OnAdsWillCollapse},
    {"OnAdsCollapsed", &PluginManager::OnAdsCollapsed},
    {"OnAdsExpanded", &PluginManager::OnAdsExpanded},
    {"OnAdsClicked", &PluginManager::OnAdsClicked},
    {"OnRewarded", &PluginManager::OnRewarded},
    {"OnShareSuccessed", &PluginManager::OnShareSuccessed},
    {"OnShareFailed", &PluginManager::OnShareFailed},
    {"OnSaveImageSuccessed", &PluginManager::OnSaveImageSuccessed},
    {"OnSaveImageFailed", &PluginManager::OnSaveImageFailed},
    {"OnPickImageFinished", &PluginManager::OnPickImageFinished},
    {"onPermissionGranted", &PluginManager::onPermissionGranted},
    {"onPermissionDenied", &PluginManager::onPermissionDenied},
    {"OnNeedUpgradeVersion", &PluginManager::OnNeedUpgradeVersion},
    {"NBViewDidShow", &PluginManager::NBViewDidShow},
    {"NBViewDidNotShow", &PluginManager::NBViewDidNotShow},
    {"NBViewDidClickCancel", &PluginManager::NBViewDidClickCancel},
    {"viewDidClickOK", &PluginManager::viewDidClickOK},
    {"willShowStoreProductViewController", &PluginManager::willShowStoreProductViewController},
    {"dismissedStoreProductViewController", &PluginManager::dismissedStoreProductViewController},
};

template <class T>
T Field(const nlohmann::json& record, const char* key, T fallback) {
    // A missing key gives the fallback, but a key that is present with an incompatible type makes
    // the json library throw, as does a record that is not an object. T comes from the fallback,
    // so the struct member's type decides the conversion.
    return record.value(key, std::move(fallback));
}

// Replaces each "//" from left to right, as a plain text replace does ("///" becomes "//").
std::string CollapseDoubleSlashes(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '/' && i + 1 < path.size() && path[i + 1] == '/') {
            out += '/';
            // Stepping over the second slash keeps it from starting another pair, so "////"
            // becomes "//" and not "/".
            ++i;
        } else {
            out += path[i];
        }
    }
    return out;
}

// Null stands for a file that cannot be opened, a read error and bytes that LoadImage rejects; the
// caller cannot tell them apart.
std::shared_ptr<vanta::Texture2D> DecodePickedImage(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return nullptr;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return nullptr;
    auto texture = std::make_shared<vanta::Texture2D>(2, 2, vanta::TextureFormat::ARGB32, false);
    if (!texture->LoadImage(bytes)) return nullptr;
    return texture;
}

}  // namespace

// Nothing is returned when the file cannot be opened; an empty file gives an empty string, which
// counts as found.
std::optional<std::string> ReadPackagedText(const std::string& name) {
    std::ifstream file(vanta::App().dataPath / "Resources" / (name + ".txt"), std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

PluginManager::PluginManager() = default;
// Defined here, where the facade headers are included, because destroying a unique_ptr needs the
// complete type it points to.
PluginManager::~PluginManager() = default;

std::vector<std::string> PluginManager::MessageNames() {
    std::vector<std::string> names;
    for (const auto& entry : kMessages) names.emplace_back(entry.name);
    return names;
}

void PluginManager::Awake() {
    Singleton::Awake();
    // The base Awake has to run first so that this answer is settled. A duplicate stops here and
    // registers nothing; otherwise one message could be handled by two objects.
    if (isDuplicate()) return;
    RegisterMessages();
    if (autoShowBanner) StartRoutine(AutoShowBanner());
    // Number and date formatting stay the same whatever the phone's region.
    std::locale::global(std::locale::classic());
    // Called for its side effect: the first access builds the facade and gives the native side
    // this object's name. The handlers are already registered by then.
    if (vanta::App().IsMobile()) internalSDk();
}

void PluginManager::OnDestroy() {
    // The registered lambdas hold a bare `this`, so the registrations are let go before the base
    // class tears down.
    messageRegistrations_.clear();
    Singleton::OnDestroy();
}

void PluginManager::RegisterMessages() {
    // The name is copied once, while the facades read it again when they are built. Renaming the
    // game object in between would make the native side address a receiver with no handlers.
    const std::string receiver = gameObject().name();
    for (const auto& entry : kMessages) {
        Handler handler = entry.handler;
        messageRegistrations_.push_back(vanta::SendMessage::Register(
            receiver, entry.name, [this, handler](const std::string& payload) { (this->*handler)(payload); }));
    }
}

// --- Facades ---------------------------------------------------------------------------------

InternalSDKManagerScript& PluginManager::internalSDk() {
    // The other facades follow the same pattern: the name is sent just once, when the object is
    // created, and later calls simply return it.
    if (!m_internalSDk) {
        m_internalSDk = std::make_unique<InternalSDKManagerScript>();
        m_internalSDk->setGameObjectNameForInternal(gameObject().name());
    }
    return *m_internalSDk;
}

AdsManagerScript& PluginManager::adsPlugin() {
    if (!m_adsPlugin) {
        m_adsPlugin = std::make_unique<AdsManagerScript>();
        m_adsPlugin->SetGameObjectName(gameObject().name());
    }
    return *m_adsPlugin;
}

AnalyticsSDKScript& PluginManager::analyticsPlugin() {
    // No name is announced for analytics, unlike the other facades here.
    if (!m_analyticsPlugin) m_analyticsPlugin = std::make_unique<AnalyticsSDKScript>();
    return *m_analyticsPlugin;
}

NewsBlastScript& PluginManager::newsBlast() {
    if (!m_newsBlast) {
        m_newsBlast = std::make_unique<NewsBlastScript>();
        m_newsBlast->SetGameObjectNameForNB(gameObject().name());
    }
    return *m_newsBlast;
}

RateToolScript& PluginManager::rateTool() {
    if (!m_rateTool) {
        m_rateTool = std::make_unique<RateToolScript>();
        m_rateTool->SetGameObjectNameForRT(gameObject().name());
    }
    return *m_rateTool;
}

ShareControllerScript& PluginManager::sharePlugin() {
    if (!m_sharePlugin) {
        m_sharePlugin = std::make_unique<ShareControllerScript>();
        m_sharePlugin->SetGameObjectNameForShare(gameObject().name());
    }
    return *m_sharePlugin;
}

RuntimePermissionScript& PluginManager::permissiom() {
    if (!m_permissiom) {
        m_permissiom = std::make_unique<RuntimePermissionScript>();
        m_permissiom->setGameObjectName(gameObject().name());
    }
    return *m_permissiom;
}

// --- Operations ------------------------------------------------------------------------------

bool PluginManager::netAvailable() { return vanta::App().internetReachability != vanta::Reachability::NotReachable; }

bool PluginManager::isWifi() {
    return vanta::App().internetReachability == vanta::Reachability::ViaLocalAreaNetwork;
}

void PluginManager::AddNetworkCheckCallBack(vanta::Callback<const std::string&> callback) {
    // Stored before the notification goes out, so that an early reply finds it. A callback still
    // waiting from an earlier call is replaced.
    OnNetworkSuccess = std::move(callback);
    NotifyVantaIsReady();
}

void PluginManager::AddUserDataCallBack(vanta::Callback<const std::string&> callback) {
    // This stores the callback and starts no request; it runs when the next OnUserDataIsReady
    // message arrives.
    OnUserSuccess = std::move(callback);
}

void PluginManager::NotifyVantaIsReady() {
    try {
        // The ads facade is created first so that it has announced the receiver name before the
        // native side hears that the game is ready.
        adsPlugin();
        if (!native_call::HasNativeLayer()) {
            // No native layer to answer (iOS in this build, the desktop): the network counts as
            // ready, and the answer comes on the next frame as a phone's would.
            vanta::SendMessage::Post(gameObject().name(), "OnNetworkIsReady", "true");
            return;
        }
        auto bridge = vanta::GetJavaBridge();
        if (!bridge) throw NativeCallError("no Java bridge is installed");
        auto jxSdk = AndroidHelper::getJxSDKObject();
        if (!jxSdk.ok()) throw NativeCallError(jxSdk.error());
        native_call::Check(
            vanta::ResultAsStatus(bridge->CallMethod(jxSdk.value(), "vantaIsReady", {}, vanta::JavaResultKind::None)));
    } catch (const std::exception& error) {
        // A failure ends as a log line, and the stored network callback is not run from here.
        vanta::Log::Error(std::string("Something is wrong while atempt to notify vanta is ready ") + error.what());
    }
}

void PluginManager::RateUs() { internalSDk().rateUs(); }
bool PluginManager::HasRated() { return rateTool().HasRated(); }
void PluginManager::StartToCheckMicrophone() { internalSDk().startToCheckMicrophone(); }
void PluginManager::StopCheckingMicrophone() { internalSDk().stopCheckingMicrophone(); }
void PluginManager::RequestPermission() { permissiom().requestRuntimePermissions(100, kWriteExternalStorage); }

void PluginManager::QuitGame() {
    if (vanta::App().platform != vanta::PlatformKind::Android) return;
    // There is no try block as in NotifyVantaIsReady, so an exception raised by the check reaches
    // the caller.
    native_call::Check(vanta::ResultAsStatus(
        AndroidHelper::Call(AndroidHelper::getObj(), "quitGame", {}, vanta::JavaResultKind::None)));
}

// --- Localisation ----------------------------------------------------------------------------

void PluginManager::LoadLocalization(const vanta::Ref<vanta::TextAsset>& asset, const std::string& fileName) {
    std::optional<std::string> text;
    // An assigned asset wins, and the packaged file is read just when there is none.
    if (auto* source = asset.get()) {
        text = source->text();
    } else {
        text = ReadPackagedText(fileName);
    }
    // With neither source the map stays as it was, which after SetLanguage means empty.
    if (!text) return;
    std::size_t start = 0;
    while (start <= text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        const std::string line = text->substr(start, end - start);
        start = end + 1;
        // Besides empty lines this drops one holding a lone carriage return, since the text is
        // split at line feeds alone.
        if (line.size() <= 1) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // The value ends at a second "=". For "ok=Yes=x" the signs are at 2 and 6, so the key is
        // "ok" and the value is the 3 characters "Yes". A key that occurs twice keeps its last
        // value.
        const std::size_t next = line.find('=', equals + 1);
        localization[line.substr(0, equals)] =
            line.substr(equals + 1, next == std::string::npos ? std::string::npos : next - equals - 1);
    }
}

void PluginManager::SetLanguage(const std::string& lang) {
    // Asking for the current language again costs nothing and keeps the loaded texts. An empty
    // name is not caught here and goes on to the English branch.
    if (!lang.empty() && lang == currentLang) return;
    currentLang = lang;
    localization.clear();
    // These three names share one set of texts; any other name, "French" for example, gets
    // English.
    if (lang == "ChineseSimplified" || lang == "ChineseTraditional" || lang == "Chinese") {
        internalSDk().setLanguage("zh");
        LoadLocalization(chinese, "pluginmanager_zh");
    } else {
        internalSDk().setLanguage("en");
        LoadLocalization(english, "pluginmanager_en");
    }
}

std::string PluginManager::GetLocalization(const std::string& key) {
    // An empty map is taken as "no language loaded yet", so the first lookup loads one without an
    // explicit SetLanguage call.
    if (localization.empty()) SetLanguage(supportLocalization ? vanta::App().systemLanguage : "English");
    auto found = localization.find(key);
    // An unknown key gives an empty string and not the key itself.
    return found == localization.end() ? std::string() : found->second;
}

void PluginManager::ShowAlert(const std::string& key) { internalSDk().popAlertDialog(GetLocalization(key)); }

// --- Messages --------------------------------------------------------------------------------

void PluginManager::OnNetworkIsReady(const std::string& payload) {
    // The callback serves one message. It is moved out and the member cleared before the call, so
    // a callback that registers a new one does not have it wiped afterwards.
    auto callback = std::move(OnNetworkSuccess);
    OnNetworkSuccess.Clear();
    callback(payload);
}

void PluginManager::OnUserDataIsReady(const std::string& payload) {
    auto callback = std::move(OnUserSuccess);
    OnUserSuccess.Clear();
    callback(payload);
}

// The restore callbacks are not cleared after use, unlike the two above, so they run again on
// later messages.
void PluginManager::OnRestoreUserDataSuccessfully(const std::string& payload) { OnRestoreUserSuccess(payload); }
void PluginManager::OnRestoreUserDataFailed(const std::string& payload) { OnRestoreUserFail(payload); }

void PluginManager::MicrophoneStatusInfo(const std::string& payload) {
    vanta::Log::Info("PluginManager>>MicrophoneStatusInfo: " + payload);
    // Malformed text, an empty payload included, makes parse throw before any callback has run.
    const auto record = nlohmann::json::parse(payload);
    // Fields missing from the message keep the defaults of this struct.
    MicrophoneStatus info;
    info.volume = Field(record, "volume", info.volume);
    info.error = Field(record, "error", info.error);
    info.state = Field(record, "state", info.state);
    vanta::Log::Info("PluginManager>>info.volume: " + std::to_string(info.volume));
    // Without a state there is nothing to decide, so no callback runs.
    if (info.state.empty()) return;
    vanta::Log::Info("PluginManager>>info.state: " + info.state);
    // "OK" reports a running volume and can come repeatedly, "BLOWED" reports success, and any
    // other text counts as a failure.
    if (info.state == "OK") {
        OnBlowing(info.volume);
    } else if (info.state == "BLOWED") {
        OnBlowSuccessfully();
    } else {
        vanta::Log::Info("PluginManager>>info.error: " + info.error);
        // Stopping comes before the failure callback, so a new check started inside that callback
        // is not stopped straight away.
        StopCheckingMicrophone();
        OnBlowFailed(info.error);
    }
}

void PluginManager::OnShareSuccessed(const std::string&) { OnShareDidSuccessed.Raise(); }
void PluginManager::OnShareFailed(const std::string&) { OnShareDidFailed.Raise(); }
void PluginManager::OnSaveImageSuccessed(const std::string&) { OnImageSaveSuccessed.Raise(); }
void PluginManager::OnSaveImageFailed(const std::string&) { OnImageSaveFailed.Raise(); }

void PluginManager::OnPickImageFinished(const std::string& payload) {
    // An empty payload means no picture: the texture callback gets null and the path callback is
    // not run.
    if (payload.empty()) {
        OnPickTextureFromAlbum(nullptr);
        return;
    }
    const auto record = nlohmann::json::parse(payload);
    PickImageFinished picked;
    picked.path = CollapseDoubleSlashes(Field(record, "path", picked.path));
    OnPickImageFromAlbum(picked.path);
    // The path has been delivered by now; without a texture listener the file is neither read nor
    // decoded.
    if (!OnPickTextureFromAlbum) return;
    std::shared_ptr<vanta::Texture2D> texture;
    try {
        texture = DecodePickedImage(picked.path);
    } catch (const std::exception&) {
        // An exception while decoding ends like an unreadable file, so the listener still gets an
        // answer, a null texture.
        texture = nullptr;
    }
    OnPickTextureFromAlbum(std::move(texture));
}

void PluginManager::onPermissionGranted(const std::string& payload) { OnPermissionAction(true, payload); }
void PluginManager::onPermissionDenied(const std::string& payload) { OnPermissionAction(false, payload); }
// Just the exact text "true" counts as yes; "True" or "1" gives false.
void PluginManager::OnNeedUpgradeVersion(const std::string& payload) { OnUpgradeAction(payload == "true"); }
// This flag is set by one message and cleared by the three that follow: not shown, cancelled or
// confirmed.
void PluginManager::NBViewDidShow(const std::string&) { m_newsblastIsShow = true; }
void PluginManager::NBViewDidNotShow(const std::string&) { m_newsblastIsShow = false; }
void PluginManager::NBViewDidClickCancel(const std::string&) { m_newsblastIsShow = false; }
void PluginManager::viewDidClickOK(const std::string&) { m_newsblastIsShow = false; }
// Raised when the store page is about to open and lowered when it is dismissed, so it stays true
// until that second message arrives.
void PluginManager::willShowStoreProductViewController(const std::string&) { m_isShowRate = true; }
void PluginManager::dismissedStoreProductViewController(const std::string&) { m_isShowRate = false; }

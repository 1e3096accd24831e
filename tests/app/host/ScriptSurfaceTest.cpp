// Every name the built subsystems make visible to Lua content, looked up from Lua in the host as the
// app assembles it (its component and binder registration, the Lua host's start), so a binding
// that goes missing or changes kind fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/host/ComponentRegistration.h"
#include "engine/bundle/AssetBundleWriter.h"
#include "engine/core/Application.h"
#include "engine/scene/SceneObject.h"
#include "runtime/lua/LuaBehaviour.h"
#include "runtime/lua/LuaFileLoader.h"
#include "runtime/lua/LuaManager.h"
#include "runtime/pool/PoolManager.h"
#include "runtime/store/SQLite.h"
#include "script/LuaCall.h"
#include "shell/messenger/D3GM_Messenger.h"
#include "tests/support/EngineHarness.h"

namespace {

namespace fs = std::filesystem;

// How a name must read from Lua.
enum class Kind {
    Function,  // a function (static, or a method looked up on the object)
    Value,     // a value that is not nil and not a function
    ReadWrite, // reads, and takes back what it read
    ReadOnly,  // reads; writing raises "read-only"
    Callback,  // a single-slot callback: takes a Lua function and then reads as set
    WriteOnly, // takes a boolean
    Event,     // offers Add and Remove
};

struct Names {
    const char* owner;  // a Lua expression for the class table or the object
    Kind kind;
    const char* members;  // separated by spaces
};

// Interfaces of the built Parts: the shell, delivery, the runtime and the platform services.
const Names kScriptVisible[] = {
    // Constants, global settings, module entry, message bus, device tier.
    {"LuaFramework.AppConst", Kind::Function, "getAndroidLocalPro getIosLocalPro SetConfig Is64bit New"},
    {"LuaFramework.AppConst", Kind::Value,
     "appKey LuaTempDir ExtName AssetDir UpdateMode DebugMode config wrapVersion resVersion isPrelaunch LuaBundleMode"},
    {"LuaFramework.AppConst", Kind::ReadWrite, "UpdateMode DebugMode"},
    {"GlobalManager", Kind::Value, "Instance"},
    {"GlobalManager.Instance", Kind::ReadWrite, "frameRate multiTouchEnabled resumeShowAd"},
    {"GlobalManager.Instance", Kind::Event, "onAppResume onInterstitialWillShow"},
    {"ModuleManager", Kind::Value, "Instance"},
    {"ModuleManager.Instance", Kind::Function, "EnterModule"},
    {"D3GM_Messenger", Kind::Function,
     "MarkAsPermanent Cleanup PrintEventTable OnListenerAdding OnListenerRemoving OnListenerRemoved OnBroadcasting "
     "HasEventListener CreateBroadcastSignatureException AddListener RemoveListener DispatchEvent"},
    {"D3GM_Messenger", Kind::ReadWrite, "eventTable permanentMessages"},
    {"D3GM_MessengerBehaviour", Kind::Function,
     "AddListener RemoveListener RemoveAllListeners DispatchEvent HasEventListener"},
    {"DevicePerformanceUtil", Kind::Function, "GetDevicePerformanceLevel"},
    // The content updater and sub-apps.
    {"AppUpdateAndDownloader", Kind::Value, "Instance"},
    {"AppUpdateAndDownloader", Kind::Function, "IsInited"},
    {"AppUpdateAndDownloader.Instance", Kind::Function,
     "InitGame InitSubApp UpdateGame DownloadSonApp CancelDownload DownloadAFile BGDDownloadSonApp BGDCancelDownload "
     "IsAppIsInstalled DeleteApp"},
    {"AppUpdateAndDownloader.Instance", Kind::Callback, "OnProgress OnComplete OnFail OnNoUpdate"},
    {"AppUpdateAndDownloader.Instance", Kind::ReadWrite, "hasUpdate startTime"},
    {"AppUpdateAndDownloader.Instance", Kind::WriteOnly, "allowMultiThreadDownload"},
    // The Lua host and the script components.
    {"LuaFramework.LuaManager", Kind::Value, "Instance IsInited"},
    {"LuaFramework.LuaManager.Instance", Kind::Value, "Lua"},
    {"LuaFramework.LuaManager.Instance", Kind::Function,
     "DoFile RequireFile DoLuaString CallFunction LuaGC Close OpenLibs OpenCJson AttachProfiler DetachProfiler"},
    {"LuaFramework.LuaBehaviour", Kind::Function, "CallLuaFun CSCallLuaFun"},
    {"Surface.behaviour", Kind::ReadWrite, "assetsRef useRequireLua luaPath"},
    {"LuaFramework.LuaComponent", Kind::Function, "Get CallLuaFun CSCallLuaFun"},
    {"Surface.component", Kind::ReadWrite, "assetsRef useRequireLua luaPath"},
    {"Surface.component", Kind::ReadOnly, "luaTable"},
    {"LuaFramework.LuaAnimatorComponent", Kind::Function, "AnimationFun AddAnimationEvent ClearEvent"},
    {"Surface.animator", Kind::ReadWrite, "animator"},
    {"LuaFramework.LuaUGUIComponent", Kind::Function, "OnPointerUp OnPointerDown OnPointerEnter OnPointerClick OnPointerExit"},
    {"LuaFramework.LuaUGUIDragerComponent", Kind::Function, "OnBeginDrag OnDrag OnEndDrag"},
    {"LuaFramework.AssetsRef", Kind::Function, "New"},
    {"LuaFramework.AssetsRef.New()", Kind::ReadWrite,
     "luaComps gameObjects textures materials sprites audioClips textAssets values uobjects"},
    // Bundles, loose resources, atlases.
    {"LuaFramework.AssetBundleManager", Kind::Value, "Instance IsInited"},
    {"LuaFramework.AssetBundleManager.Instance", Kind::Function,
     "LoadAsset GetAssetBundle GetDependBundles LoadAssetBundleManifest DisposeAsset DisposeAll"},
    {"LuaFramework.AssetBundleManager.Instance", Kind::ReadWrite, "disposeAssetsOnSceneLoad maxLoadingCount debug"},
    {"D3GM_Utils.ResManager", Kind::Value, "Instance IsInited"},
    {"D3GM_Utils.ResManager", Kind::Function, "ReverseBytes"},
    {"D3GM_Utils.ResManager.Instance", Kind::Function,
     "LoadAsset LoadGroup GetAsset DisposeAsset RemoveAssetDontDispose RemoveFailedAsset ClearFailedAssets DisposeAll "
     "LoadSpriteFromStreamingAsset LoadTexture2DFromStreamingAsset"},
    {"D3GM_Utils.ResManager.Instance", Kind::ReadWrite,
     "searchPath disposeAssetsOnSceneLoad priorityLoadEncrypted maxLoadingCount debug"},
    {"D3GM_Utils.ResManager.Instance", Kind::ReadOnly, "streamingAssetPath persistentDataPath temporaryCachePath"},
    {"D3GM_Utils.ResManager.AssetType", Kind::Value, "Sprite Texture2D Sprites AudioClip Text Bytes"},
    {"D3GM_Utils.ResManager.AssetPath", Kind::Value, "StreamingAssets Resources PersistentData TemporaryCache"},
    {"D3GM_Utils.ResManager.Asset", Kind::Function, "New"},
    {"D3GM_Utils.ResManager.Asset.New('a.png')", Kind::ReadWrite,
     "url type path sprite texture audioClip text bytes meshType textureReadonly warpMode useSearchPath cached"},
    {"D3GM_Utils.ResManager.Asset.New('a.png')", Kind::ReadOnly, "pathName sprites"},
    {"D3GM_Utils.ResManager.Asset.New('a.png')", Kind::Function, "CreateSprite Dispose"},
    // Pool, audio, store, utilities.
    {"PoolManager", Kind::ReadWrite, "Instance"},
    {"PoolManager.Instance", Kind::Function, "Init Get BackToPool ClearList"},
    {"D3GM_Utils.AudioManager", Kind::Value, "Instance"},
    {"D3GM_Utils.AudioManager.Instance", Kind::ReadOnly, "BgmAudioSource"},
    {"D3GM_Utils.AudioManager.Instance", Kind::ReadWrite, "loadPath searchPath volume bgMusicVolume"},
    {"D3GM_Utils.AudioManager.Instance", Kind::Function,
     "PlaySoundEffect StopSoundEffect PlayMusic StopMusicByGUID StopMusicByPath GetMusicByGUID GetMusicByPath "
     "PlayBgMusic StopBgMusic StopAll"},
    {"D3GM_Utils.AudioManager.LoadPath", Kind::Value, "Resources StreamingAssets"},
    {"SQLiteExtension.SQLite", Kind::Value, "Instance"},
    {"SQLiteExtension.SQLite.Instance", Kind::Function, "Open CreateTable DeleteTable SetValue ContainKey Delete GetValue CloseDB"},
    {"LuaFramework.Util", Kind::Function,
     "Int Long Float RandomInt Random Uid GUID GetTimeString md5 md5file SetConfig CheckEnvironment "
     "HaveDirectory DeleteDirectory DeleteFile GetFileText WriteBytes GetRelativePath AppContentPath LoadTexture2D "
     "CheckRuntimeFile Child Peer Enable ClearChild ClearMemory GetBuildInFont RenderTextureToTexture2D "
     "SaveRenderTexture SaveTexture2D DrawRay DrawLine DOVlaue HexToColor IsMobile IsAndroid IsIOS IsEditor "
     "Log LogWarning LogError CallMethod ClearAllEvents ClearEvents SendEventMap SendCanShowInterstitialAd "
     "HasVibrator Vibrate"},
    {"LuaFramework.Util", Kind::Value, "DataPath"},
    {"D3GM_Utils.CSV", Kind::Function, "Decode"},
    // The plug-in manager and its facades (the more-games facade is not built yet).
    {"PluginManager", Kind::Value, "Instance netAvailable isWifi AdUnlockNoNetwork AdLoadProblem"},
    {"PluginManager.Instance", Kind::Value, "internalSDk adsPlugin analyticsPlugin newsBlast rateTool sharePlugin permissiom"},
    {"PluginManager.Instance", Kind::Function,
     "AddNetworkCheckCallBack AddUserDataCallBack SetLanguage RateUs HasRated StartToCheckMicrophone "
     "StopCheckingMicrophone RequestPermission QuitGame CanShowAdOnResume ShowRewardAdOrShowCrossIfRewardNotReady "
     "ShowInterstitialRewardAd CheckScreenAdIsShowed CheckAdIsShowed RemoveAllAds"},
    {"PluginManager.Instance", Kind::ReadOnly, "newsblastIsShow isShowRate"},
    {"PluginManager.Instance", Kind::ReadWrite,
     "supportLocalization currentLang autoShowBanner showBannerSceneIdx isCanRequestingReward requestingRewardAdStatus"},
    {"PluginManager.Instance", Kind::Callback,
     "OnBlowFailed OnBlowing OnBlowSuccessfully OnNetworkSuccess OnUserSuccess OnRestoreUserSuccess OnRestoreUserFail "
     "OnPickImageFromAlbum OnPickTextureFromAlbum OnPermissionAction OnUpgradeAction OnAdsRewardAction "
     "OnInterstitialRewardAction"},
    {"PluginManager.Instance", Kind::Event,
     "OnImageSaveSuccessed OnImageSaveFailed OnShareDidSuccessed OnShareDidFailed OnAdsShowHandler "
     "OnAdsShowWithAdIdHandler OnAdsWillRemoveHandler OnAdsRemoveHandler OnAdsRewardHandler OnAdsShowTimeoutHandler"},
    {"PluginManager.Instance.adsPlugin", Kind::Function,
     "SetGameObjectName ShowAd RemoveAd SetPosition GetBannerSize StartAdsRequests StopAdsRequests VantaIsReady "
     "CanShowAdOnResume"},
    {"PluginManager.Instance.analyticsPlugin", Kind::Function,
     "StartSession StartAllSessions EndSession SendEvent SendScreenEvent SendSubAppName SetDebugMode GetDebugMode "
     "SetUserProperty"},
    {"PluginManager.Instance.internalSDk", Kind::Function,
     "setGameObjectNameForInternal popAlertDialog showNetworkAlert checkNetworkAvailable isTablet showMoreGames "
     "doNewsBlast refreshDCIM getSDCardPath getAppIconPath getAppName makeToast listAssetFiles densityScale rateUs "
     "sendEmail sendEmailAndFilePic endSession showLoadingView removeLoadingView getUserData setUserData "
     "dataSyncForAndroid dataSyncByUserid isAccountAvailable getUserID goAccountSetting goNetworkSetting "
     "isSysNotificationEnabled isUserNotificationEnabled switchNotificationStatus getFreeSpaceSize openUrlInApp "
     "isTestMode startAutoRateUs goToNotificationSettings checkVersion goToAppStore RecordCustomException isInCN "
     "getAppStoreCode getAppStoreName getPrivacyUrl getTermOfUseUrl getContactUsUrl pickImageFromAlbum "
     "getMainAppUrls messageTriggerEvent getCommonValue getCommonValueByIndex getCountryCode startToCheckMicrophone "
     "stopCheckingMicrophone saveToAlbum hasNotch startToCheckNetwork registerNotification setLanguage "
     "SignInWithApple SignInWithFacebook SignInWithWeChat OpenStore IsSignedIn IsFinishedSignIn HasInstalledApp OpenApp"},
    {"PluginManager.Instance.rateTool", Kind::Function, "SetGameObjectNameForRT RateForID HasRated OpenUrl"},
    {"PluginManager.Instance.sharePlugin", Kind::Function,
     "SetGameObjectNameForShare ShareToAll ShareToEmail ShareToFacebook ShareToTwitter SaveImage"},
    {"PluginManager.Instance.newsBlast", Kind::Function, "SetGameObjectNameForNB StartNews CancelShowNewsBlast"},
    {"PluginManager.Instance.permissiom", Kind::Function, "setGameObjectName requestRuntimePermissions"},
};

// Checks one name; nil when it reads as its kind, else why not.
constexpr const char* kChecker = R"lua(
function CheckName(ownerExpression, member, kind)
  local found, owner = pcall(assert(loadstring('return ' .. ownerExpression)))
  if not found or owner == nil then return ownerExpression .. ' is missing' end
  local read, value = pcall(function() return owner[member] end)
  if not read then return 'reading it raised ' .. tostring(value) end
  local isClassTable = type(owner) == 'table'
  local function set(v) return pcall(function() owner[member] = v end) end
  if kind == 'Function' then
    if type(value) ~= 'function' then return 'is a ' .. type(value) .. ', not a function' end
  elseif kind == 'Value' then
    if value == nil or type(value) == 'function' then return 'is a ' .. type(value) .. ', not a value' end
  elseif kind == 'ReadWrite' then
    -- A class table would take an unknown name as a new field; there the value must exist.
    if isClassTable and value == nil then return 'is missing' end
    if type(value) == 'function' then return 'is a function, not a field' end
    local ok, why = set(value)
    if not ok then return 'does not take a value back: ' .. tostring(why) end
  elseif kind == 'ReadOnly' then
    if type(value) == 'function' then return 'is a function, not a property' end
    local ok, why = set(value)
    if ok or not tostring(why):find('read%-only') then return 'is not a read-only property: ' .. tostring(why) end
  elseif kind == 'Callback' then
    -- The binding layer reads a set callback as true (the Lua function is not handed back).
    if type(value) == 'function' then return 'is a method, not a callback slot' end
    local ok, why = set(function() end)
    if not ok then return 'takes no function: ' .. tostring(why) end
    local back = owner[member]
    set(nil)
    if not back then return 'reads as unset after a function was assigned' end
    if owner[member] ~= nil then return 'does not clear with nil' end
  elseif kind == 'WriteOnly' then
    local ok, why = set(true)
    if not ok then return 'takes no value: ' .. tostring(why) end
  elseif kind == 'Event' then
    if value == nil or type(value.Add) ~= 'function' or type(value.Remove) ~= 'function' then
      return 'is no event with Add and Remove'
    end
  end
  return nil
end
)lua";

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Function: return "Function";
        case Kind::Value: return "Value";
        case Kind::ReadWrite: return "ReadWrite";
        case Kind::ReadOnly: return "ReadOnly";
        case Kind::Callback: return "Callback";
        case Kind::WriteOnly: return "WriteOnly";
        case Kind::Event: return "Event";
    }
    return "?";
}

std::vector<std::string> Split(const char* members) {
    std::istringstream in(members);
    std::vector<std::string> names;
    for (std::string name; in >> name;) names.push_back(name);
    return names;
}

// A temporary writable data folder holding the demo content's Lua library as Lua bundles, with a
// main script that does nothing, so the host starts as it does on a phone.
class ScriptSurfaceTest : public vanta::test::EngineHarness {
protected:
    ScriptSurfaceTest() {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("vanta-surface-" + std::to_string(random()) + std::to_string(random()));
        saved_ = vanta::App();
        vanta::App().persistentDataPath = root_ / "persistent";
        vanta::App().streamingAssetsPath = root_ / "streaming";
        vanta::App().temporaryCachePath = root_ / "cache";
        fs::create_directories(root_ / "streaming");
        SQLiteExtension::SQLite::ResetInstance();
        WriteLuaBundles();
    }
    ~ScriptSurfaceTest() override {
        if (auto* host = LuaFramework::LuaManager::InstanceOrNull()) vanta::DestroyImmediate(&host->gameObject());
        SQLiteExtension::SQLite::ResetInstance();
        vanta::App() = saved_;
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    void WriteLuaBundles() {
        const fs::path demo = fs::path(VANTA_SOURCE_DIR) / "content/demo/lua";
        std::map<std::string, vanta::AssetBundleWriter> writers;
        auto add = [&](const std::string& script, const std::string& source) {
            auto location = LuaFramework::LuaFileLoader::Locate(script);
            auto [it, added] = writers.try_emplace(location.bundle, location.bundle);
            ASSERT_TRUE(it->second.AddText(location.asset, vanta::AssetKind::Text, source)) << script;
        };
        for (auto& entry : fs::recursive_directory_iterator(demo)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".lua") continue;
            const std::string script = fs::relative(entry.path(), demo).generic_string();
            if (script == "Comm/Main.lua") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            add(script, text.str());
        }
        add("Comm/Main.lua", "function Main() end");
        fs::create_directories(root_ / "persistent" / "lua");
        for (auto& [bundle, writer] : writers) {
            ASSERT_TRUE(writer.WriteTo(root_ / "persistent" / "lua" / (bundle + ".vanta3d"))) << bundle;
        }
    }

    fs::path root_;
    vanta::Application saved_;
};

TEST_F(ScriptSurfaceTest, EveryScriptVisibleNameReadsFromLuaAsItsKind) {
    vanta::host::RegisterHostComponents();
    // Objects of the script components for their instance members, as scenes place them.
    auto& holder = vanta::SceneObject::Create("SurfaceComponents");
    holder.AddComponent<LuaFramework::LuaBehaviour>();
    holder.AddComponent<LuaFramework::LuaComponent>();
    holder.AddComponent<LuaFramework::LuaAnimatorComponent>();
    vanta::SceneObject::Create("Pool").AddComponent<PoolManager>();

    auto& host = LuaFramework::LuaManager::Instance();
    ASSERT_TRUE(host.hasLooper()) << "the host did not start";
    auto& lua = *host.Lua();
    ASSERT_TRUE(vanta::script::DoString(lua, kChecker).ok);
    ASSERT_TRUE(vanta::script::DoString(lua, R"(
        local holder = VantaEngine.SceneObject.Find('SurfaceComponents')
        Surface = {
          behaviour = holder:GetComponent('LuaFramework.LuaBehaviour'),
          component = holder:GetComponent('LuaFramework.LuaComponent'),
          animator = holder:GetComponent('LuaFramework.LuaAnimatorComponent'),
        })").ok);

    for (const Names& names : kScriptVisible) {
        for (const std::string& member : Split(names.members)) {
            auto result = vanta::script::Call(lua, "CheckName", std::string(names.owner), member,
                                              std::string(KindName(names.kind)));
            ASSERT_TRUE(result.ok) << result.error;
            if (!result[0].IsNil()) {
                ADD_FAILURE() << names.owner << "." << member << " (" << KindName(names.kind)
                              << "): " << result[0].AsString();
            }
        }
    }
}

}  // namespace

// The plug-in manager over the fake native layer: its message table, the one-shot callbacks, the
// start notice, localisation, the microphone and picked-image messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "engine/core/SendMessage.h"
#include "engine/image/Texture2D.h"
#include "engine/scene/SceneManager.h"
#include "services/facades/InternalSDKManagerScript.h"
#include "services/plugin/ServiceComponents.h"
#include "tests/services/ServicesFixture.h"

using namespace services_test;

// Posts messages to the manager's object by name, as the native side would, and checks which
// callbacks, flags and log lines result. Callbacks append short strings to a shared list, so a
// test can compare both what fired and in what order. Calls in the other direction are read back
// from the fake Java layer, which can also be told to answer or to fail. A test that needs a
// failure during creation must arrange it before the manager is first requested.
class PluginManagerTest : public ServicesTest {
protected:
    std::vector<std::string> seen;
    void Record(std::string what) { seen.push_back(std::move(what)); }

    // Steps one frame after posting, so a handler's effects are in place when this returns.
    void Post(const std::string& method, const std::string& payload) {
        vanta::SendMessage::Post("[PluginManager]", method, payload);
        Step();
    }
};

TEST_F(PluginManagerTest, CreationNamesTheObjectRegistersWithTheNativeSideAndRejectsASecondInstance) {
    auto& manager = PluginManager::Instance();
    EXPECT_EQ(manager.gameObject().name(), "[PluginManager]");
    EXPECT_EQ(Calls("setGameObjectName"), std::vector<std::string>{"setGameObjectName(\"[PluginManager]\")"});
    EXPECT_EQ(manager.gameObject().sceneHandle(), vanta::SceneManager::kDontDestroyHandle);

    auto& second = vanta::SceneObject::Create("other");
    // The duplicate takes its whole object with it: after one frame "other" can no longer be
    // found, while the first instance keeps its address.
    second.AddComponent<PluginManager>();
    Step();
    EXPECT_EQ(&PluginManager::Instance(), &manager);
    EXPECT_EQ(vanta::SceneObject::Find("other"), nullptr);
    for (const auto& method : PluginManager::MessageNames()) {
        EXPECT_TRUE(vanta::SendMessage::HasReceiver("[PluginManager]", method)) << method;
    }
    // A name outside the manager's table must have no receiver, which shows that the loop above is
    // not passing for just any string.
    EXPECT_FALSE(vanta::SendMessage::HasReceiver("[PluginManager]", "OnWillOpenWebview"));
}

TEST_F(PluginManagerTest, EachMessageReachesItsCallback) {
    auto& manager = Manager();
    manager.OnNetworkSuccess = [&](const std::string& p) { Record("network:" + p); };
    manager.OnUserSuccess = [&](const std::string& p) { Record("user:" + p); };
    manager.OnRestoreUserSuccess = [&](const std::string& p) { Record("restored:" + p); };
    manager.OnRestoreUserFail = [&](const std::string& p) { Record("restoreFailed:" + p); };
    // These events take several listeners, so each delegate carries an identity: the shared target
    // plus a number that differs per event. The callbacks around them are single slots set by
    // assignment.
    manager.OnShareDidSuccessed.Add(vanta::Delegate<>({&seen, {1, 0}}, [&] { Record("shared"); }));
    manager.OnShareDidFailed.Add(vanta::Delegate<>({&seen, {2, 0}}, [&] { Record("shareFailed"); }));
    manager.OnImageSaveSuccessed.Add(vanta::Delegate<>({&seen, {3, 0}}, [&] { Record("saved"); }));
    manager.OnImageSaveFailed.Add(vanta::Delegate<>({&seen, {4, 0}}, [&] { Record("saveFailed"); }));
    manager.OnPermissionAction = [&](bool granted, const std::string& code) {
        Record(std::string(granted ? "granted:" : "denied:") + code);
    };
    manager.OnUpgradeAction = [&](bool upgrade) { Record(upgrade ? "upgrade" : "noUpgrade"); };

    struct Case {
        const char* method;
        const char* payload;
        std::vector<std::string> expected;
    };
    // The rows share one manager and depend on their order: the second OnNetworkIsReady is silent
    // because the first used up the callback. Only the exact text "true" means upgrade, so "True"
    // and an empty payload both report false.
    const std::vector<Case> cases = {
        {"OnNetworkIsReady", "wifi", {"network:wifi"}},
        {"OnNetworkIsReady", "again", {}},  // one-shot
        {"OnUserDataIsReady", "{}", {"user:{}"}},
        {"OnUserDataIsReady", "{}", {}},
        {"OnRestoreUserDataSuccessfully", "u1", {"restored:u1"}},
        {"OnRestoreUserDataSuccessfully", "u2", {"restored:u2"}},  // kept
        {"OnRestoreUserDataFailed", "why", {"restoreFailed:why"}},
        {"OnShareSuccessed", "ignored", {"shared"}},
        {"OnShareFailed", "", {"shareFailed"}},
        {"OnSaveImageSuccessed", "saved successfully", {"saved"}},
        {"OnSaveImageFailed", "saved failed", {"saveFailed"}},
        {"onPermissionGranted", "100", {"granted:100"}},
        {"onPermissionDenied", "7", {"denied:7"}},
        {"OnNeedUpgradeVersion", "true", {"upgrade"}},
        {"OnNeedUpgradeVersion", "True", {"noUpgrade"}},
        {"OnNeedUpgradeVersion", "", {"noUpgrade"}},
        {"OnAdsClicked", "{}", {}},
    };
    for (const auto& row : cases) {
        // Clearing per row makes an empty expectation meaningful: it proves that this message
        // fired none of the recording callbacks.
        seen.clear();
        Post(row.method, row.payload);
        EXPECT_EQ(seen, row.expected) << row.method << "(" << row.payload << ")";
    }
}

TEST_F(PluginManagerTest, ViewMessagesSetTheViewFlags) {
    auto& manager = Manager();
    struct Case {
        const char* method;
        bool newsShown, rateShown;
    };
    // State carries over between rows. Each message expected to clear the news flag follows one
    // that set it, so a handler that did nothing would be caught.
    const Case cases[] = {
        {"NBViewDidShow", true, false},        {"NBViewDidNotShow", false, false},
        {"NBViewDidShow", true, false},        {"NBViewDidClickCancel", false, false},
        {"NBViewDidShow", true, false},        {"viewDidClickOK", false, false},
        {"willShowStoreProductViewController", false, true},
        {"dismissedStoreProductViewController", false, false},
    };
    for (const auto& row : cases) {
        Post(row.method, "");
        EXPECT_EQ(manager.newsblastIsShow(), row.newsShown) << row.method;
        EXPECT_EQ(manager.isShowRate(), row.rateShown) << row.method;
    }
}

TEST_F(PluginManagerTest, UnsetCallbacksAreSkipped) {
    Manager();
    for (const auto& method : PluginManager::MessageNames()) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test for the ads messages.
        if (method == "MicrophoneStatusInfo" || method == "OnPickImageFinished" || method.rfind("OnAds", 0) == 0 ||
            method == "OnRewarded") {
            continue;  // these read a JSON record
        }
        Post(method, "1");
    }
    Post("MicrophoneStatusInfo", R"({"state":"OK","volume":3})");
    Post("OnPickImageFinished", "");
    // The file does not exist, so this takes the handler through a failed image load with no
    // callback set.
    Post("OnPickImageFinished", R"({"path":"/missing.png"})");
    EXPECT_FALSE(log.Contains(vanta::LogType::Exception, ""));
}

TEST_F(PluginManagerTest, TheStartNoticeRegistersTheAdsReceiverAndCallsJxSdkEachTime) {
    auto& manager = Manager();
    // Two registrations followed by one message show that the slot holds a single callback: the
    // second replaces the first, so the counts end at 0 and 1. The ads receiver is registered
    // once, while the ready call goes out for each registration.
    int first = 0, second = 0;
    manager.AddNetworkCheckCallBack([&](const std::string&) { ++first; });
    manager.AddNetworkCheckCallBack([&](const std::string&) { ++second; });
    EXPECT_EQ(Calls("setGameObjName"), std::vector<std::string>{"setGameObjName(\"[PluginManager]\")"});
    EXPECT_EQ(fake->CallsTo("vantaIsReady").size(), 2u);
    Post("OnNetworkIsReady", "true");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(PluginManagerTest, WithoutANativeLayerTheNetworkIsReadyOnTheNextFrame) {
    for (auto platform : {vanta::PlatformKind::Desktop, vanta::PlatformKind::IOS}) {
        vanta::App().platform = platform;
        vanta::SetJavaBridge(nullptr);  // an iOS build has no Java side to fall back on
        auto& manager = PluginManager::Instance();
        int answers = 0;
        manager.AddNetworkCheckCallBack([&](const std::string&) { ++answers; });
        EXPECT_EQ(answers, 0) << "the answer comes as a message, as a phone's does";
        Step();
        EXPECT_EQ(answers, 1) << vanta::ToString(platform);
        // A further frame must not repeat the answer, so the count stays at 1.
        Step();
        EXPECT_EQ(answers, 1);
        // The manager has to go before the next pass; otherwise Instance() would return the one
        // created under the previous platform.
        vanta::DestroyImmediate(&manager.gameObject());
    }
    EXPECT_FALSE(log.Contains(vanta::LogType::Error, ""));
    EXPECT_FALSE(log.Contains(vanta::LogType::Exception, ""));
}

TEST_F(PluginManagerTest, AFailingCreationNamesTheComponentAsRegistered) {
    RegisterServiceComponents();
    // Creation itself makes this call, so the failure must be in place before Instance() runs. The
    // exception ends up in the log instead of reaching the caller.
    fake->Fail(kInternal, "setGameObjectName", "java.lang.NoSuchMethodError: setGameObjectName");
    PluginManager::Instance();
    EXPECT_TRUE(log.Contains(vanta::LogType::Exception, "Awake of PluginManager on [PluginManager] failed"))
        << (log.lines().empty() ? std::string() : log.lines().back().text);
}

TEST_F(PluginManagerTest, AFailedStartNoticeIsLoggedAndSwallowed) {
    auto& manager = Manager();
    // Set after the manager exists, so creation succeeds and only the notice sent by
    // AddNetworkCheckCallBack fails.
    fake->Fail("com.common.android.utils.JxSDK", "vantaIsReady", "java.lang.IllegalStateException: not yet");
    manager.AddNetworkCheckCallBack([](const std::string&) {});
    // The text is matched exactly, including its spelling and trailing space; the second check
    // shows that the Java exception's own message is logged as well.
    EXPECT_TRUE(log.Contains("Something is wrong while atempt to notify vanta is ready "));
    EXPECT_TRUE(log.Contains("not yet"));
}

TEST_F(PluginManagerTest, AnInvalidJsonPayloadEndsTheHandlerWithALoggedError) {
    auto& manager = Manager();
    bool called = false;
    manager.OnBlowing = [&](int) { called = true; };
    // Parsing fails before any field is read, so the callback stays untouched and the logged
    // exception names the message that caused it.
    Post("MicrophoneStatusInfo", "{not json");
    EXPECT_FALSE(called);
    EXPECT_TRUE(log.Contains(vanta::LogType::Exception, "MicrophoneStatusInfo"));
}

TEST_F(PluginManagerTest, MicrophoneStatesLeadToTheirCallbacks) {
    auto& manager = Manager();
    manager.OnBlowing = [&](int volume) { Record("blowing:" + std::to_string(volume)); };
    manager.OnBlowSuccessfully = [&] { Record("blowed"); };
    manager.OnBlowFailed = [&](const std::string& error) {
        // Records how many stop calls had been made when the callback ran. "after stop=1"
        // therefore proves that checking stops before the failure is reported, and that none of
        // the earlier rows stopped it.
        Record("failed:" + error + " after stop=" + std::to_string(fake->CallsTo("stopCheckingMicrophone").size()));
    };
    struct Case {
        const char* payload;
        std::vector<std::string> expected;
        int logLines;
    };
    // An empty or absent state reaches no callback, even with a volume given, and logs two lines.
    // The handled states log a third, and NO_PERMISSION a fourth.
    const std::vector<Case> cases = {
        {R"({"volume": 12, "state": "OK"})", {"blowing:12"}, 3},
        {R"({"state": "BLOWED"})", {"blowed"}, 3},
        {R"({"volume": 5, "state": ""})", {}, 2},
        {R"({})", {}, 2},
        {R"({"state": "NO_PERMISSION", "error": "denied"})", {"failed:denied after stop=1"}, 4},
    };
    for (const auto& row : cases) {
        seen.clear();
        log.Clear();
        Post("MicrophoneStatusInfo", row.payload);
        EXPECT_EQ(seen, row.expected) << row.payload;
        EXPECT_EQ(log.Count("PluginManager>>"), row.logLines) << row.payload;
    }
    log.Clear();
    Post("MicrophoneStatusInfo", R"({"state": ""})");
    // A record without a volume is read as -100, which keeps a missing value apart from a reported
    // 0.
    EXPECT_TRUE(log.Contains("PluginManager>>info.volume: -100"));
}

TEST_F(PluginManagerTest, APickedImageGivesItsPathAndTheDecodedTextureOrNone) {
    auto& manager = Manager();
    // The starting value tells "never called" apart from "called with an empty path".
    std::string path = "unset";
    std::vector<bool> textures;
    std::shared_ptr<vanta::Texture2D> last;
    manager.OnPickImageFromAlbum = [&](const std::string& p) { path = p; };
    manager.OnPickTextureFromAlbum = [&](std::shared_ptr<vanta::Texture2D> t) {
        textures.push_back(t != nullptr);
        last = t;
    };

    // An empty payload skips the path callback but still calls the texture callback, with null, so
    // whoever waits for a texture gets an answer.
    Post("OnPickImageFinished", "");
    EXPECT_EQ(path, "unset");
    EXPECT_EQ(textures, std::vector<bool>{false});

    // Slash pairs are replaced in a single pass from left to right: "//" becomes "/", while "///"
    // becomes "//" because the result is not scanned again. The path is reported even though no
    // such file exists, and the texture is null.
    Post("OnPickImageFinished", R"({"path": "/no//such///file.png"})");
    EXPECT_EQ(path, "/no/such//file.png");
    EXPECT_EQ(textures, (std::vector<bool>{false, false}));

    // A real 3x1 PNG: the texture takes the image's size.
    vanta::Texture2D source(3, 1);
    const auto dir = std::filesystem::temp_directory_path() / ("vanta-pick-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "picked.png";
    {
        const auto png = source.EncodeToPNG();
        // The enclosing block closes the stream, so the whole PNG is on disk before the message
        // makes the manager read it.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    const std::string doubled = std::string("/") + file.string();  // "//tmp/..."
    Post("OnPickImageFinished", nlohmann::json{{"path", doubled}}.dump());
    // The added leading slash is collapsed again, so the reported path equals the real one.
    EXPECT_EQ(path, file.string());
    // One texture callback per message so far: two null, then this one. The assertions stop the
    // test here because the lines below dereference the texture.
    ASSERT_EQ(textures.size(), 3u);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->width(), 3);
    EXPECT_EQ(last->height(), 1);
    EXPECT_EQ(last->format(), vanta::TextureFormat::ARGB32);
    EXPECT_FALSE(last->mipmap());
    std::filesystem::remove_all(dir);
}

TEST_F(PluginManagerTest, OperationsForwardToTheirFacades) {
    auto& manager = Manager();
    // The scripted answer makes HasRated() return true, which shows that its result comes from the
    // Java side.
    fake->Answer(kInternal, "isRate", true);
    manager.RequestPermission();
    manager.RateUs();
    EXPECT_TRUE(manager.HasRated());
    manager.StartToCheckMicrophone();
    manager.QuitGame();
    // The recorded text includes the arguments, and the L suffix marks the second as a Java long,
    // so a change of argument type would show here too.
    EXPECT_EQ(Calls("requestRuntimePermissionsForVanta3D"),
              std::vector<std::string>{"requestRuntimePermissionsForVanta3D(100, 8388608L)"});
    EXPECT_EQ(Calls("setGameObjectName").size(), 3u);  // internal services, rating, permissions
    EXPECT_EQ(fake->CallsTo("rateUs").size(), 1u);
    EXPECT_EQ(fake->CallsTo("startToCheckMicrophone").size(), 1u);
    EXPECT_EQ(fake->CallsTo("quitGame").size(), 1u);
}

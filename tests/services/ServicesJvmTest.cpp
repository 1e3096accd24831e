// The services over the reference native layer in a real JVM: the start notice and its answer
// through send-message, a Java failure during the notice, and one operation of each facade.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "runtime/Util.h"
#include "services/ads/AdsManagerScript.h"
#include "services/facades/NativeCall.h"
#include "services/facades/AnalyticsSDKScript.h"
#include "services/facades/InternalSDKManagerScript.h"
#include "services/facades/NewsBlastScript.h"
#include "services/facades/RateToolScript.h"
#include "services/facades/RuntimePermissionScript.h"
#include "services/facades/ShareControllerScript.h"
#include "services/plugin/PluginManager.h"
#include "tests/native/JvmTestSupport.h"
#include "tests/support/EngineHarness.h"

// Every test gets its own engine and log recorder on top of the JVM that the base fixture
// prepares. The app settings are global, so they are copied before the test and put back after it.
class ServicesJvmTest : public vanta::test::JvmTest {
protected:
    void SetUp() override {
        JvmTest::SetUp();
        // The copy has to come before the platform is overwritten, or TearDown would restore
        // Android instead of the earlier value.
        savedApp = vanta::App();
        vanta::App().platform = vanta::PlatformKind::Android;
        // Each Step advances engine time by a fixed 1/60 second, however long the Java side takes
        // in real time.
        auto clock = std::make_unique<vanta::ManualClock>(1.0 / 60.0);
        engine = std::make_unique<vanta::Engine>(std::move(clock));
        log = std::make_unique<vanta::test::LogRecorder>();
    }
    void TearDown() override {
        // Tear down in the reverse order of SetUp: the recorder and the engine go while the JVM
        // support is still up, and the base class comes last.
        log.reset();
        engine.reset();
        vanta::App() = savedApp;
        JvmTest::TearDown();
    }
    // Steps frames (with a little real time for the Java side's threads) until the condition holds.
    bool StepUntil(const std::function<bool()>& condition) {
        // The limit is five seconds of real time, because the engine's manual clock says nothing
        // about how far the Java threads have got.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            engine->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // The object stays inactive while the component is added, so autoShowBanner is already false
    // when the manager wakes.
    PluginManager& Manager() {
        auto& object = vanta::SceneObject::Create("manager");
        object.SetActive(false);
        auto& manager = object.AddComponent<PluginManager>();
        manager.autoShowBanner = false;
        object.SetActive(true);
        return manager;
    }

    vanta::Application savedApp;
    std::unique_ptr<vanta::Engine> engine;
    std::unique_ptr<vanta::test::LogRecorder> log;
};

TEST_F(ServicesJvmTest, TheStartNoticeIsAnsweredWithNetworkReadyOnTheMainThread) {
    LoadScenario(R"({"networkReadyDelayMs": 20, "networkReadyPayload": "wifi"})");
    auto& manager = Manager();
    std::string payload;
    std::thread::id deliveredOn;
    // Adding the callback is what sends the start notice, so the recorded calls can be checked
    // right after it.
    manager.AddNetworkCheckCallBack([&](const std::string& text) {
        payload = text;
        deliveredOn = std::this_thread::get_id();
    });
    // Both Java managers must know the object name by the time the notice goes out, since the
    // answer is addressed to that name. LastCall confirms that the notice is the latest call.
    const std::string calls = AllCalls();
    EXPECT_NE(calls.find("InternalInterfaceManager.setGameObjectName(\"[PluginManager]\")"), std::string::npos) << calls;
    EXPECT_NE(calls.find("AdsManager.setGameObjName(\"[PluginManager]\")"), std::string::npos) << calls;
    EXPECT_EQ(LastCall(), "JxSDK.vantaIsReady()");

    ASSERT_TRUE(StepUntil([&] { return !payload.empty(); }));
    EXPECT_EQ(payload, "wifi");
    // StepUntil steps the engine on the test's own thread, so equal ids mean the answer was
    // delivered from a frame and not from a Java thread.
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    // The callback is dropped once it has been answered.
    EXPECT_FALSE(manager.OnNetworkSuccess);
}

TEST_F(ServicesJvmTest, AJavaFailureDuringTheStartNoticeIsLoggedAndNoAnswerFollows) {
    // The scenario makes the Java method throw. The failure has to end up in the log, because
    // AddNetworkCheckCallBack itself returns normally here.
    LoadScenario(R"({"failOn": ["vantaIsReady"]})");
    auto& manager = Manager();
    bool answered = false;
    manager.AddNetworkCheckCallBack([&](const std::string&) { answered = true; });
    EXPECT_TRUE(log->Contains(vanta::LogType::Error, "Something is wrong while atempt to notify vanta is ready "));
    EXPECT_TRUE(log->Contains("scenario makes JxSDK.vantaIsReady fail"));
    engine->Step(5);
    EXPECT_FALSE(answered);
    EXPECT_EQ(SentMessages(), "");
}

TEST_F(ServicesJvmTest, EachFacadeReachesItsJavaService) {
    LoadScenario(R"({"region": "CN"})");
    AnalyticsSDKScript analytics;
    InternalSDKManagerScript internal;
    AdsManagerScript ads;
    RateToolScript rate;
    ShareControllerScript share;
    NewsBlastScript news;
    RuntimePermissionScript permission;
    struct Case {
        std::function<void()> call;
        std::string expected;
    };
    // The lambdas hold references to the facades above, which must outlive this table. The
    // expected text also pins the argument types: the L in 8388608L and 250L marks a Java long,
    // and the event parameters arrive as a HashMap.
    const std::vector<Case> cases = {
        {[&] { analytics.SendEvent("exception", AnalyticsEventParameters{{"stackTrace", "at x"}}); },
         "AnalyticsManager.sendEventByMap(\"exception\", java.util.HashMap{stackTrace=at x})"},
        {[&] { internal.makeToast("hello"); }, "InternalInterfaceManager.makeToast(\"hello\")"},
        {[&] { ads.ShowAd(AdTypeInterstitialAds); }, "AdsManager.showAd(2722)"},
        {[&] { rate.HasRated(); }, "InternalInterfaceManager.isRate()"},
        {[&] { share.ShareToAll("look", "/img.png"); },
         "InternalInterfaceManager.sendEmailAndFilePic(\"\", \"look\", \"/img.png\")"},
        {[&] { news.StartNews(true); }, "InternalInterfaceManager.doNewsBlast()"},
        {[&] { permission.requestRuntimePermissions(100, kWriteExternalStorage); },
         "PermissionHelper.requestRuntimePermissionsForVanta3D(100, 8388608L)"},
        {[&] { LuaFramework::Util::SendCanShowInterstitialAd(false); }, "VantaPlayerActivity.setCanShowAd(false)"},
        {[&] { LuaFramework::Util::HasVibrator(); }, "VantaPlayerActivity.GetHasVibrator()"},
        {[&] { LuaFramework::Util::Vibrate(250); }, "VantaPlayerActivity.VibrateCall(250L)"},
    };
    // LastCall is read straight after each call, before the next row replaces it.
    for (const auto& row : cases) {
        row.call();
        EXPECT_EQ(LastCall(), row.expected);
    }
    EXPECT_TRUE(internal.isInCN());
}

TEST_F(ServicesJvmTest, AJavaFailureOfAFacadeCallReachesTheCaller) {
    // Unlike the start notice, which logs its failure, a facade call passes the Java failure on as
    // a NativeCallError.
    LoadScenario(R"({"failOn": ["makeToast"]})");
    InternalSDKManagerScript internal;
    EXPECT_THROW(internal.makeToast("x"), NativeCallError);
}

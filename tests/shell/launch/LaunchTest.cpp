/*
 * Runs the launch page against a local content server and a fake native layer, from the network
 * answer through the content update to the finish event. The page counts down a time budget while
 * it updates, and whichever way it ends, it wakes the Lua object and reports a reason: normal,
 * fail or timeout. The remaining tests cover the progress bar, the list of bundles kept by the
 * loading page and the reading of the configuration. Page tests step a frame before the network
 * answer, because the page sends its start notice in that frame.
 */
#include <gtest/gtest.h>

#include "shell/launch/NativeTestMode.h"
#include "delivery/updater/AppUpdateAndDownloader.h"
#include "engine/core/Application.h"
#include "engine/core/SendMessage.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Selectable.h"
#include "runtime/Util.h"
#include "services/plugin/PluginManager.h"
#include "config/AppConst.h"
#include "shell/launch/MainAppLaunchController.h"
#include "shell/launch/MainAppLaunchPageManager.h"
#include "shell/launch/MainAppLoadingPage.h"
#include "tests/delivery/support/DeliveryFixture.h"

namespace {

using LuaFramework::AppConst;
using delivery::test::Files;
namespace fs = std::filesystem;

const std::string kInternal = "com.common.android.InternalInterfaceManager";

// The launch page without its bundle: the controller, an inactive Lua object, and the content
// server of the fixture answering for "mainapp" version 12.
class LaunchTest : public delivery::test::DeliveryFixture {
protected:
    // The version matches the content that the tests publish under RootPath(12). The Lua object
    // starts inactive, so finding it active later shows that the page handed over.
    LaunchTest() {
        AppConst::config.wrapVersion = 12;
        native->Answer(kInternal, "isDebug", false);
        lua = &vanta::SceneObject::Create("Lua");
        lua->SetActive(false);
    }

    // Puts up the page as if the app had started markMillisAgo milliseconds earlier. The object
    // stays inactive until the Lua object and the start mark are set, so the page finds both when
    // it wakes.
    MainAppLaunchController& PutUpPage(long long markMillisAgo = 0) {
        auto& page = vanta::SceneObject::Create("Launch");
        page.SetActive(false);
        auto& controller = page.AddComponent<MainAppLaunchController>();
        controller.luaCom = lua;
        long long now = std::stoll(LuaFramework::Util::GetTimeString());
        controller._markTime = std::to_string(now - markMillisAgo);
        page.SetActive(true);
        return controller;
    }
    // Addressed by object name, the way the native side delivers its answer.
    void NetworkIsReady() { vanta::SendMessage::Post("[PluginManager]", "OnNetworkIsReady", "{}"); }
    // The reason of the one "home_loading_finish" event, or "" when none was sent.
    std::string FinishReason() {
        auto calls = native->CallsTo("sendEventByMap");
        std::string reason;
        int count = 0;
        for (auto& call : calls) {
            if (std::get<std::string>(call.args[0]) != "home_loading_finish") continue;
            ++count;
            for (auto& [key, value] : std::get<vanta::JavaStringMap>(call.args[1]).entries) {
                if (key == "reason") reason = value;
            }
        }
        // A repeated finish comes back as "sent 2 times", so a comparison with the expected reason
        // fails instead of hiding the second event.
        return count == 1 ? reason : (count == 0 ? "" : "sent " + std::to_string(count) + " times");
    }
    // Also true for a repeated finish, so that waiting ends and the check of the reason then
    // reports it.
    bool Finished() { return !FinishReason().empty(); }

    vanta::SceneObject* lua = nullptr;
};

TEST_F(LaunchTest, ANormalLaunchFetchesFilesAndFinishesNormalAfterTheSecondCheck) {
    Publish("mainapp", 12, {{"mainapp/a.vanta3d", "new a"}});
    auto& controller = PutUpPage();
    Step();
    EXPECT_TRUE(native->CallsTo("vantaIsReady").size() == 1u) << "the start notice goes out with the callback";
    NetworkIsReady();
    ASSERT_TRUE(RunUntil([this] { return Finished(); }));
    EXPECT_EQ(FinishReason(), "normal");
    EXPECT_TRUE(lua->activeSelf());
    EXPECT_EQ(ReadText(Writable("mainapp/a.vanta3d")), "new a");
    EXPECT_EQ(server.RequestCount("/" + RootPath(12) + "mainapp.txt"), 2u) << "a download is followed by a fresh check";
    EXPECT_TRUE(AppConst::UpdateMode);
    EXPECT_FALSE(AppConst::DebugMode);
    EXPECT_TRUE(controller._isOverUpdateStep);
}

TEST_F(LaunchTest, AFailingTestModeQuestionCountsAsAReleaseBuildAndTheLaunchGoesOn) {
    Publish("mainapp", 12, {{"mainapp/a.vanta3d", "a"}});
    // Replaces the plain "no" from the constructor with a Java failure.
    native->Fail(kInternal, "isDebug", "java.lang.NoSuchMethodError: isDebug");
    PutUpPage();
    Step();
    NetworkIsReady();
    ASSERT_TRUE(RunUntil([this] { return Finished(); }));
    EXPECT_EQ(FinishReason(), "normal");
    EXPECT_FALSE(AppConst::DebugMode);
    EXPECT_TRUE(log.Contains(vanta::LogType::Error, "isTestMode failed"));
}

TEST_F(LaunchTest, NoNetworkFinishesWithFailAtOnce) {
    // Set before the page goes up. The page then has to finish without a single request reaching
    // the server.
    vanta::App().internetReachability = vanta::Reachability::NotReachable;
    PutUpPage();
    Step();
    NetworkIsReady();
    Step();
    EXPECT_EQ(FinishReason(), "fail");
    EXPECT_TRUE(lua->activeSelf());
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(LaunchTest, AServerThatNeverAnswersTimesOutAndCancelsEveryTransfer) {
    vanta::test::ServerFault hang;
    hang.neverAnswer = true;
    // Both entries of the built-in list hang: the probes alone would take longer than the budget.
    server.SetFault("/" + RootPath(12) + "mainapp.zip.txt", hang);
    server.SetFault("/global/android/production/12/mainapp.zip.txt", hang);
    PutUpPage();
    Step();
    NetworkIsReady();
    ASSERT_TRUE(RunUntil([this] { return Finished(); }, 2000));
    EXPECT_EQ(FinishReason(), "timeout");
    // The hung requests would never end by themselves, so a count of zero means the timeout
    // cancelled them.
    EXPECT_EQ(vanta::WebRequest::activeCount(), 0u);
    EXPECT_TRUE(lua->activeSelf());
}

TEST_F(LaunchTest, ThirtySecondsSpentBeforeThePageEndItAtTheFirstCountdownFrame) {
    // The 30 seconds are deducted when the page starts and use up the budget, so the first
    // countdown frame ends the launch although no network answer has come.
    auto& controller = PutUpPage(30000);
    Step();
    EXPECT_EQ(FinishReason(), "timeout");
    NetworkIsReady();
    Step(3);
    EXPECT_EQ(FinishReason(), "timeout") << "a network callback after the finish is ignored";
    EXPECT_TRUE(controller._isOverUpdateStep);
}

TEST_F(LaunchTest, WholeSecondsAreDeductedFromTheBudget) {
    // 4900 ms counts as 4 whole seconds and the other 900 ms are dropped. With the first countdown
    // frame that makes 4 + 1/60, about 4.017 seconds.
    auto& controller = PutUpPage(4900);
    float before = controller._waitTimeOut;
    Step();  // Start deducts, then the first countdown frame subtracts one frame
    EXPECT_NEAR(before - controller._waitTimeOut, 4.0f + 1.0f / 60.0f, 1e-3f);
}

TEST_F(LaunchTest, ProgressMovesTheBarFromAFifthToThreeFifths) {
    // The server holds the check open, so the update stays in flight with the page's callbacks set.
    vanta::test::ServerFault hang;
    hang.neverAnswer = true;
    server.SetFault("/" + RootPath(12) + "mainapp.zip.txt", hang);
    auto& bar = vanta::SceneObject::Create("Bar").AddComponent<vanta::Slider>();
    auto& controller = PutUpPage();
    controller.loadingslider = &bar;
    // Outside the range of 0.2 to 0.6, so that even a progress of 0 has to move the bar.
    bar.setValue(0.9f);
    Step();
    NetworkIsReady();
    Step();
    auto& updater = AppUpdateAndDownloader::Instance();
    // The callback is called directly below, so the test must stop here if it is empty.
    ASSERT_TRUE(updater.OnProgress) << "the launch page listens to the update's progress";

    struct Case {
        float progress;
        float bar;
    };
    // The bar's target is 0.2 + 0.4 x progress, so 0.5 gives 0.4. The order goes up and then back
    // down, which shows that the bar follows a lower value too.
    for (const Case& c : {Case{0.0f, 0.2f}, Case{1.0f, 0.6f}, Case{0.5f, 0.4f}}) {
        const float from = bar.value();
        updater.OnProgress(c.progress);
        // After 0.05 seconds the bar must have left its old place without having arrived; after
        // 0.2 seconds in total it must be there.
        StepSeconds(0.05);
        EXPECT_GT(std::abs(bar.value() - from), 0.0f) << "the bar moves over time, not at once";
        EXPECT_GT(std::abs(bar.value() - c.bar), 1e-3f) << c.progress;
        StepSeconds(0.15);
        EXPECT_NEAR(bar.value(), c.bar, 1e-4f) << c.progress;
    }
    // Full progress moves the bar but does not finish the launch while the check is still open.
    EXPECT_FALSE(Finished());
}

TEST(LoadingPageKeepList, GirlStaysOnlyForTheGameScene) {
    struct Case {
        std::string next;
        bool keepsGirl;
    };
    // The name has to match exactly: "gamescene" and an empty name do not keep the bundle.
    for (const Case& c : {Case{"GameScene", true}, Case{"MainPage", false}, Case{"", false}, Case{"gamescene", false}}) {
        auto keep = MainAppLoadingPage::KeepList(c.next);
        EXPECT_EQ(std::find(keep.begin(), keep.end(), "mainapp/girl.vanta3d") != keep.end(), c.keepsGirl) << c.next;
        EXPECT_EQ(keep.front(), "mainapp/comm.vanta3d");
    }
}

class ConfigTest : public delivery::test::DeliveryFixture {};

TEST_F(ConfigTest, ABrokenConfigJsonKeepsTheDefaultsAndTheLaunchGoesOn) {
    vanta::App().platform = vanta::PlatformKind::Editor;  // nothing to extract
    // The closing brace is missing, so parsing fails as a whole and the 7 must not be taken over.
    WriteText(Streaming("config.json"), "{\"wrapVersion\": 7,");
    vanta::SceneObject::Create("LaunchPageManager").AddComponent<MainAppLaunchPageManager>();
    ASSERT_TRUE(RunUntil([this] { return log.Contains("======Enter Game========AllSubApp"); }, 600));
    EXPECT_EQ(AppConst::config.wrapVersion, 0) << "the default configuration stays";
    EXPECT_TRUE(log.Contains(vanta::LogType::Error, "config.json"));
}

TEST_F(ConfigTest, APrelaunchBuildInTestModeGetsContentVersionZero) {
    struct Case {
        bool testMode;
        bool prelaunch;
        int expected;
    };
    for (const Case& c : {Case{true, true, 0}, Case{false, true, 9}, Case{true, false, 9}}) {
        // Set before SetConfig, which asks the native side for the test mode through the function
        // it is given.
        native->Answer(kInternal, "isDebug", c.testMode);
        // Just the first row, with both flags true, turns the 9 into 0; resVersion stays 3
        // throughout. The key "unknown" must be ignored, even though it holds an array.
        AppConst::SetConfig(std::string(R"({"wrapVersion": 9, "resVersion": 3, "prelaunch": )") +
                            (c.prelaunch ? "true" : "false") + R"(, "unknown": [1]})",
                            LuaFramework::NativeTestMode);
        EXPECT_EQ(AppConst::config.wrapVersion, c.expected);
        EXPECT_EQ(AppConst::config.resVersion, 3);
    }
    EXPECT_TRUE(log.Contains("wrapVersion:9     resVersion:3   isPrelaunch:False   testLocalUrl:False"));
}

TEST_F(ConfigTest, ABrokenConfigurationRaisesAndKeepsTheOldOne) {
    // With no test mode question given, the version is taken as written. The 5 is the value that
    // both failures below must leave in place.
    AppConst::SetConfig(R"({"wrapVersion": 5})", nullptr);
    EXPECT_THROW(AppConst::SetConfig("{broken", nullptr), std::runtime_error);
    // Well-formed JSON with the wrong type for the version: it must raise just like the broken
    // text, without leaving a half-applied configuration.
    EXPECT_THROW(AppConst::SetConfig(R"({"wrapVersion": "five"})", nullptr), std::runtime_error);
    EXPECT_EQ(AppConst::config.wrapVersion, 5);
}

}  // namespace

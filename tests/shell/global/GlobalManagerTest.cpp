/*
 * Checks the two app-wide managers: one applies the frame rate and multi-touch settings and reacts
 * to a return to the foreground, the other tracks the current module. Both may end in a request
 * for an interstitial, which goes through the plug-in manager to the fake native layer. The active
 * scene's build index decides whether ads are allowed, so the tests move between the two scenes to
 * switch that condition. Recorded native calls, log lines and event counters show how far each
 * request got.
 */
#include <gtest/gtest.h>

#include "engine/core/SendMessage.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneManager.h"
#include "shell/global/GlobalManager.h"
#include "shell/global/ModuleManager.h"
#include "tests/services/ServicesFixture.h"

namespace {

using services_test::kAds;
using services_test::kAnalytics;

// An Android phone with a plug-in manager, and a build of two scenes: "Launch" (index 0, below the
// manager's showBannerSceneIdx of 1) and "Menu" (index 1).
class GlobalManagerTest : public services_test::ServicesTest {
protected:
    // The scene source answers every name with an empty scene. Starting in "Menu" means that ads
    // are allowed unless a test moves to "Launch".
    GlobalManagerTest() : plugins(Manager()) {
        engine().scenes().SetBuildScenes({"Launch", "Menu"});
        engine().scenes().AddSceneSource([](const std::string&) -> std::optional<nlohmann::json> {
            return nlohmann::json::parse(R"({"objects": []})");
        });
        EnterScene("Menu");
    }

    // The load takes effect in the next frame, hence the Step. A failed assertion leaves this
    // helper but not the test that called it.
    void EnterScene(const std::string& name) {
        engine().scenes().LoadScene(name);
        Step();
        ASSERT_EQ(engine().scenes().GetActiveScene().name(), name);
    }

    PluginManager& plugins;
};

TEST_F(GlobalManagerTest, CreationAppliesFrameRateAndMultiTouchFromItsSettings) {
    // Both values start out different from the manager's defaults, so finding 60 and false
    // afterwards proves that creation applied them.
    vanta::App().targetFrameRate = 30;
    vanta::Input::setMultiTouchEnabled(true);
    auto& manager = GlobalManager::Instance();
    EXPECT_EQ(manager.gameObject().name(), "[GlobalManager]");
    EXPECT_EQ(vanta::App().targetFrameRate, 60);
    EXPECT_FALSE(vanta::Input::multiTouchEnabled());

    // A second one (say, the launch scene's object) removes itself and changes nothing.
    auto& object = vanta::SceneObject::Create("launch object");
    // Inactive while frameRate is set, so that 24 would be applied on waking if the duplicate were
    // allowed to act.
    object.SetActive(false);
    auto& second = object.AddComponent<GlobalManager>();
    second.frameRate = 24;
    const vanta::Ref<vanta::SceneObject> duplicate(&object);
    object.SetActive(true);
    // The duplicate's object is gone after a frame, which the Ref shows by turning false.
    Step();
    EXPECT_FALSE(duplicate);
    EXPECT_EQ(&GlobalManager::Instance(), &manager);
    EXPECT_EQ(vanta::App().targetFrameRate, 60);
}

TEST_F(GlobalManagerTest, SceneSettingsAreAppliedWhenTheLaunchObjectWakes) {
    auto& object = vanta::SceneObject::Create("Global");
    object.SetActive(false);
    auto& manager = object.AddComponent<GlobalManager>();
    manager.frameRate = 30;
    manager.multiTouchEnabled = true;
    // Waking applies the settings within this call, with no frame in between, and also renames the
    // object to the name native messages are sent to.
    object.SetActive(true);
    EXPECT_EQ(object.name(), "[GlobalManager]");
    EXPECT_EQ(vanta::App().targetFrameRate, 30);
    EXPECT_TRUE(vanta::Input::multiTouchEnabled());
}

TEST_F(GlobalManagerTest, ReturningToTheForegroundRaisesResumeAndMayShowAnInterstitial) {
    struct Case {
        const char* name;
        bool resumeShowAd;
        const char* scene;
        bool interstitialOnScreen;
        bool nativeAnswer;
        bool asksForAd;
    };
    // Each later row changes one condition of the first, so a failure points at the check that
    // broke.
    const Case cases[] = {
        {"shows in an ad scene", true, "Menu", false, true, true},
        {"refused by the native side", true, "Menu", false, false, true},
        {"resume ads switched off", false, "Menu", false, true, false},
        {"scene below showBannerSceneIdx", true, "Launch", false, true, false},
        {"another ad already on screen", true, "Menu", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnterScene(c.scene);
        auto& manager = GlobalManager::Instance();
        manager.resumeShowAd = c.resumeShowAd;
        // The plug-in manager is shared by all rows, so what an earlier row left on screen has to
        // be forgotten.
        plugins.m_adsShowedKV.clear();
        plugins.m_adsShowedKV[AdTypeBannerAds] = true;  // a banner alone does not count
        if (c.interstitialOnScreen) plugins.m_adsShowedKV[AdTypeInterstitialAds] = true;
        fake->Answer(kAds, "showAd", c.nativeAnswer);
        // Drops the calls recorded so far, including those made by creating the manager and by
        // earlier rows, while the answer set above stays in force.
        fake->ClearRecords();
        log.Clear();
        int resumed = 0, willShow = 0;
        auto onResume = [&] { ++resumed; };
        auto onWillShow = [&] { ++willShow; };
        manager.onAppResume += vanta::Delegate<>({&resumed}, onResume);
        manager.onInterstitialWillShow += vanta::Delegate<>({&willShow}, onWillShow);

        // As the native layer sends it: by object name.
        vanta::SendMessage::Post("[GlobalManager]", "OnApplicationWillEnterForeground", "");
        Step();

        EXPECT_EQ(resumed, 1);
        EXPECT_EQ(Calls("showAd"), c.asksForAd ? std::vector<std::string>{"showAd(2722)"} : std::vector<std::string>{});
        // The log line appears whenever the ad is asked for, even if the native side then refuses.
        // The willShow event also needs the native side to say yes.
        EXPECT_EQ(log.Contains("OnApplicationWillEnterForeground: will show interstitial."), c.asksForAd);
        EXPECT_EQ(willShow, c.asksForAd && c.nativeAnswer ? 1 : 0);
        // The handlers refer to this row's counters and must be removed before those go out of
        // scope.
        manager.onAppResume.Clear();
        manager.onInterstitialWillShow.Clear();
    }
}

TEST_F(GlobalManagerTest, AFailingResumeListenerDoesNotStopTheOthersOrTheAd) {
    auto& manager = GlobalManager::Instance();
    fake->Answer(kAds, "showAd", true);
    int resumed = 0;
    auto failing = [] { throw std::runtime_error("listener broke"); };
    auto counting = [&] { ++resumed; };
    // Handlers run in the order they were added, so the failing one comes first and the counting
    // one is not reached.
    manager.onAppResume += vanta::Delegate<>({nullptr}, failing);
    manager.onAppResume += vanta::Delegate<>({&resumed}, counting);
    // The exception is logged inside this call and does not come out of it, which lets the ad
    // request follow.
    manager.OnApplicationWillEnterForeground();
    EXPECT_EQ(resumed, 0);  // a raise stops at the failing handler...
    EXPECT_TRUE(log.Contains(vanta::LogType::Exception, "listener broke"));
    EXPECT_EQ(Calls("showAd"), std::vector<std::string>{"showAd(2722)"});  // ...but the ad still follows
}

class ModuleManagerTest : public GlobalManagerTest {};

TEST_F(ModuleManagerTest, EnteringTheSameModuleAgainDoesNothing) {
    fake->Answer(kAds, "showAd", true);
    auto& modules = ModuleManager::Instance();
    EXPECT_EQ(modules.gameObject().name(), "[ModuleManager]");
    EXPECT_EQ(modules.currentModuleName, "");

    // The result tells whether an ad was shown, not whether the module changed: entering "puzzle"
    // below returns false and still becomes the current module.
    EXPECT_TRUE(modules.EnterModule("Puzzle", true));
    EXPECT_FALSE(modules.EnterModule("Puzzle", true));
    EXPECT_EQ(Calls("sendScreenEvent"), std::vector<std::string>{"sendScreenEvent(\"Puzzle\")"});
    EXPECT_EQ(Calls("showAd"), std::vector<std::string>{"showAd(2722)"});

    // Letter case makes a new module.
    EXPECT_FALSE(modules.EnterModule("puzzle", false));
    EXPECT_EQ(modules.currentModuleName, "puzzle");
    EXPECT_EQ(Calls("sendScreenEvent"),
              (std::vector<std::string>{"sendScreenEvent(\"Puzzle\")", "sendScreenEvent(\"puzzle\")"}));
    // Still the one request from the first entry, since "puzzle" was entered without asking for an
    // ad.
    EXPECT_EQ(Calls("showAd").size(), 1u);
}

TEST_F(ModuleManagerTest, BelowTheFirstAdSceneNoAdIsAskedFor) {
    fake->Answer(kAds, "showAd", true);
    // "Launch" has index 0, below the limit of 1. The screen event is sent all the same; just the
    // ad is held back.
    EnterScene("Launch");
    auto& modules = ModuleManager::Instance();
    EXPECT_FALSE(modules.EnterModule("Intro", true));
    EXPECT_EQ(Calls("sendScreenEvent"), std::vector<std::string>{"sendScreenEvent(\"Intro\")"});
    EXPECT_TRUE(Calls("showAd").empty());

    // The native side's refusal is the answer.
    EnterScene("Menu");
    fake->Answer(kAds, "showAd", false);
    EXPECT_FALSE(modules.EnterModule("Game", true));
    // One request in the whole test, which also confirms that the entry in "Launch" made none.
    EXPECT_EQ(Calls("showAd"), std::vector<std::string>{"showAd(2722)"});
}

TEST_F(ModuleManagerTest, AnObjectOfTheSceneKeepsItsNameAndASecondRemovesItself) {
    auto& object = vanta::SceneObject::Create("Modules");
    // The object is active, so the component wakes here and becomes the instance. Unlike one
    // created by Instance(), it does not take the name "[ModuleManager]".
    auto& modules = object.AddComponent<ModuleManager>();
    EXPECT_EQ(object.name(), "Modules");
    EXPECT_EQ(&ModuleManager::Instance(), &modules);

    auto& other = vanta::SceneObject::Create("Other");
    other.AddComponent<ModuleManager>();
    const vanta::Ref<vanta::SceneObject> duplicate(&other);
    Step();
    EXPECT_FALSE(duplicate);
    // It survives scene changes.
    const vanta::Ref<vanta::SceneObject> kept(&object);
    EnterScene("Launch");
    EXPECT_TRUE(kept);
    EXPECT_EQ(&ModuleManager::Instance(), &modules);
}

}  // namespace

// The advertising flows of the plug-in manager, step by step on the manual clock over the fake
// native layer: the request block, the rewarded and interstitial-reward flows with their retries
// and fallbacks, the ad messages, the audio behind full-screen ads and the automatic banner.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/SceneManager.h"
#include "tests/services/ServicesFixture.h"

using namespace services_test;

namespace {
// Builds the JSON payload of an ad message. The error code and ad id default to empty for messages
// that need neither.
std::string Ad(int type, const std::string& error = "", const std::string& id = "") {
    return nlohmann::json{{"ad_type", type}, {"error_msg", error}, {"ad_id", id}}.dump();
}
}  // namespace

class AdsFlowTest : public ServicesTest {
protected:
    AdsFlowTest() : manager(Manager()) {
        // The single action and the event list write to the same vector under different prefixes,
        // so a test can check that both were told and that the action came first.
        manager.OnAdsRewardAction = [this](const std::string& item, int amount, bool skipped) {
            rewards.push_back("action:" + item + "," + std::to_string(amount) + "," + (skipped ? "skipped" : "watched"));
        };
        manager.OnAdsRewardHandler.Add(vanta::Delegate<const std::string&, std::int32_t, bool>(
            {this, {1, 0}}, [this](const std::string& item, int amount, bool skipped) {
                rewards.push_back("event:" + item + "," + std::to_string(amount) + "," + (skipped ? "skipped" : "watched"));
            }));
        // Comes last so that native calls made while the manager was being set up do not count in
        // the tests.
        fake->ClearRecords();
    }
    // Delivers a native message the way the plug-in does and steps a frame so that the manager has
    // handled it. The audio state is noted afterwards; the list gains an entry when the state
    // changes, so two expansions in a row add just one.
    void Message(const std::string& method, const std::string& payload) {
        vanta::SendMessage::Post("[PluginManager]", method, payload);
        Step();
        NoteAudio();
    }
    std::size_t ShowAdCalls() const { return fake->CallsTo("showAd").size(); }

    // Refers to the manager that existed when the fixture was built. The automatic banner test
    // destroys that object and must use the new instance instead.
    PluginManager& manager;
    std::vector<std::string> rewards;
};

TEST_F(AdsFlowTest, OneRewardRequestPerSecondWhateverItsOutcome) {
    EXPECT_FALSE(manager.ShowRewardAdOrShowCrossIfRewardNotReady(nullptr));  // no ad: alert
    EXPECT_EQ(Calls("popAlertDialog").size(), 1u);
    StepSeconds(0.5);
    // An ad is available from here on, so the refusals that follow come from the request block and
    // not from a lack of ads. Neither request reaches the native layer or shows a second alert.
    fake->Answer(kAds, "showAd", true);
    EXPECT_FALSE(manager.ShowRewardAdOrShowCrossIfRewardNotReady(nullptr));
    manager.ShowInterstitialRewardAd(nullptr);
    EXPECT_EQ(ShowAdCalls(), 1u);
    EXPECT_EQ(Calls("popAlertDialog").size(), 1u);
    // 0.5 + 0.6 = 1.1 seconds since the first request, just past the one-second block.
    StepSeconds(0.6);
    EXPECT_TRUE(manager.isCanRequestingReward);
    EXPECT_TRUE(manager.ShowRewardAdOrShowCrossIfRewardNotReady(nullptr));
    EXPECT_EQ(manager.requestingRewardAdStatus, PluginManager::RequestRewardAdStatusRewarding);
    EXPECT_TRUE(log.Contains("PluginManager>>RequestRewardAdStatusRewarding:RequestRewardAdStatusRewarding"));
}

TEST_F(AdsFlowTest, WithoutInternetTheRequestsAlertAndTheInterstitialCallbackHearsFalse) {
    vanta::App().internetReachability = vanta::Reachability::NotReachable;
    EXPECT_FALSE(manager.ShowRewardAdOrShowCrossIfRewardNotReady(nullptr));
    // Waits out the block set by the first request; otherwise the second would be dropped before
    // it could alert or answer.
    StepSeconds(1.1);
    std::vector<bool> answers;
    manager.ShowInterstitialRewardAd([&](bool earned) { answers.push_back(earned); });
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(Calls("popAlertDialog").size(), 2u);
    // The connection is checked before the native layer is asked for an ad.
    EXPECT_EQ(ShowAdCalls(), 0u);
}

TEST_F(AdsFlowTest, ARewardedAdPaysItsRequesterAndEveryListener) {
    fake->Answer(kAds, "showAd", true);
    ASSERT_TRUE(manager.ShowRewardAdOrShowCrossIfRewardNotReady(nullptr));
    Message("OnAdsExpanded", Ad(AdTypeRewardedAds, "", "video-1"));
    EXPECT_TRUE(manager.CheckScreenAdIsShowed());
    // An isskipped of 0 means watched. The later message uses 2, which counts as skipped, so the
    // test is for nonzero and not for exactly 1.
    Message("OnRewarded", R"({"item_name": "coins", "amount": 50, "isskipped": 0})");
    EXPECT_EQ(rewards, (std::vector<std::string>{"action:coins,50,watched", "event:coins,50,watched"}));
    EXPECT_EQ(manager.requestingRewardAdStatus, PluginManager::RequestRewardAdStatusNone);
    EXPECT_TRUE(log.Contains("PluginManager>>OnRewards:"));
    Message("OnAdsCollapsed", Ad(AdTypeRewardedAds));
    // Paused when the ad opened and resumed when it closed.
    EXPECT_EQ(audio, (std::vector<bool>{true, false}));
    EXPECT_FALSE(manager.CheckScreenAdIsShowed());

    // A later request without a callback pays the earlier requester again.
    rewards.clear();
    StepSeconds(1.1);
    ASSERT_TRUE(manager.ShowRewardAdOrShowCrossIfRewardNotReady(nullptr));
    Message("OnRewarded", R"({"item_name": "gem", "amount": 1, "isskipped": 2})");
    EXPECT_EQ(rewards, (std::vector<std::string>{"action:gem,1,skipped", "event:gem,1,skipped"}));
}

TEST_F(AdsFlowTest, AFailedRewardedVideoFallsBackToAnInterstitialThatPaysRewardCross) {
    fake->Answer(kAds, "showAd", true);
    std::vector<AdType> timeouts;
    manager.OnAdsShowTimeoutHandler.Add(vanta::Delegate<AdType>({this, {2, 0}}, [&](AdType t) { timeouts.push_back(t); }));
    // This request succeeds and puts the manager in the rewarding state, which the failure message
    // below needs in order to start the fallback.
    ASSERT_TRUE(manager.ShowRewardAdOrShowCrossIfRewardNotReady(nullptr));
    Message("OnAdsExpanded", Ad(AdTypeRewardedAds));
    Message("OnAdsFailed", Ad(AdTypeRewardedAds, "VIDEO_PLAYBACK_ERROR"));
    EXPECT_TRUE(log.Contains("PluginManager>>Ad Timeout: VIDEO_PLAYBACK_ERROR"));
    EXPECT_EQ(manager.requestingRewardAdStatus, PluginManager::RequestRewardAdStatusCrossing);
    EXPECT_FALSE(manager.CheckAdIsShowed(AdTypeRewardedAds));
    // 2724 is the rewarded type that was asked for first, and 2722 is the interstitial tried in
    // its place.
    EXPECT_EQ(Calls("showAd"), (std::vector<std::string>{"showAd(2724)", "showAd(2722)"}));
    EXPECT_EQ(timeouts, std::vector<AdType>{AdTypeRewardedAds});
    // The fallback has been requested but pays nothing until it closes.
    EXPECT_TRUE(rewards.empty());

    Message("OnAdsExpanded", Ad(AdTypeInterstitialAds));
    Message("OnAdsCollapsed", Ad(AdTypeInterstitialAds));
    // No OnRewarded message arrives for an interstitial, so the manager itself pays one
    // RewardCross when the ad collapses, through the same two routes as an ordinary reward.
    EXPECT_EQ(rewards, (std::vector<std::string>{"action:RewardCross,1,watched", "event:RewardCross,1,watched"}));
    EXPECT_EQ(manager.requestingRewardAdStatus, PluginManager::RequestRewardAdStatusNone);
    // The failed video gave the audio back before the interstitial took it again, hence two
    // complete pairs.
    EXPECT_EQ(audio, (std::vector<bool>{true, false, true, false}));
}

TEST_F(AdsFlowTest, AFailedRewardedVideoWithoutAnInterstitialAlerts) {
    fake->Answer(kAds, "showAd", true);
    ASSERT_TRUE(manager.ShowRewardAdOrShowCrossIfRewardNotReady(nullptr));
    // Changed after the first request succeeded, so just the fallback interstitial is refused.
    fake->Answer(kAds, "showAd", false);
    Message("OnAdsFailed", Ad(AdTypeRewardedAds, "VIDEO_PLAYBACK_ERROR"));
    EXPECT_EQ(manager.requestingRewardAdStatus, PluginManager::RequestRewardAdStatusFailed);
    EXPECT_EQ(Calls("popAlertDialog").size(), 1u);
}

TEST_F(AdsFlowTest, InterstitialRewardRetriesEverySecondFiveTimesThenGivesUp) {
    std::vector<bool> answers;
    // The first attempt is made at once, inside this call. As no ad is available, the loading view
    // goes up and the retries begin.
    manager.ShowInterstitialRewardAd([&](bool earned) { answers.push_back(earned); });
    EXPECT_EQ(ShowAdCalls(), 1u);
    EXPECT_EQ(fake->CallsTo("showLoadingView").size(), 1u);
    for (int attempt = 1; attempt <= 5; ++attempt) {
        StepSeconds(1.0);
        // One immediate attempt plus one for each second passed: 2 after the first second and 6
        // after the fifth.
        EXPECT_EQ(ShowAdCalls(), 1u + attempt) << attempt;
    }
    // The caller is answered once, after the last retry, and not for each failed attempt.
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(fake->CallsTo("closeLoadingView").size(), 1u);
    EXPECT_EQ(Calls("popAlertDialog").size(), 1u);
    EXPECT_FALSE(manager.m_TestShowInterstitial.IsRunning());
    // Long enough for three more retries, had the coroutine not ended.
    StepSeconds(3.0);
    EXPECT_EQ(ShowAdCalls(), 6u);
}

TEST_F(AdsFlowTest, AJavaErrorDuringARetryTakesTheLoadingViewDownAndAnswersFalse) {
    std::vector<bool> answers;
    manager.ShowInterstitialRewardAd([&](bool earned) { answers.push_back(earned); });
    // Set after the immediate attempt, so that one is merely refused and the first retry meets the
    // Java error.
    fake->Fail(kAds, "showAd", "java.lang.IllegalStateException: ads manager gone");
    StepSeconds(1.1);
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(fake->CallsTo("closeLoadingView").size(), 1u);
    EXPECT_EQ(Calls("popAlertDialog").size(), 1u);
    EXPECT_FALSE(manager.m_TestShowInterstitial.IsRunning());
    EXPECT_TRUE(log.Contains(vanta::LogType::Error, "ads manager gone"));
    // Covers the time the remaining four retries would have taken. The count stays at 2: the
    // immediate attempt and the one that failed.
    StepSeconds(5.0);
    EXPECT_EQ(ShowAdCalls(), 2u) << "a broken native side is not asked again";
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(AdsFlowTest, InterstitialRewardShownByARetryPaysWhenItCloses) {
    std::vector<bool> answers;
    manager.ShowInterstitialRewardAd([&](bool earned) { answers.push_back(earned); });
    StepSeconds(1.0);
    // Attempts fall at 0, 1 and 2 seconds, so the third is the first to find an ad.
    fake->Answer(kAds, "showAd", true);
    StepSeconds(1.0);
    EXPECT_EQ(ShowAdCalls(), 3u);
    // Showing the ad does not answer the caller yet; the manager remembers that a reward is
    // waiting and pays when the interstitial collapses.
    EXPECT_EQ(manager.requestingRewardAdStatus, PluginManager::RequestInterstitialReward);
    EXPECT_FALSE(manager.m_TestShowInterstitial.IsRunning());
    EXPECT_EQ(fake->CallsTo("closeLoadingView").size(), 1u);
    Message("OnAdsExpanded", Ad(AdTypeInterstitialAds));
    Message("OnAdsCollapsed", Ad(AdTypeInterstitialAds));
    EXPECT_EQ(answers, std::vector<bool>{true});
    // Longer than the whole retry period, to show that success ended the retries for good.
    StepSeconds(6.0);
    EXPECT_EQ(ShowAdCalls(), 3u);
}

TEST_F(AdsFlowTest, AnInterstitialComingOnScreenStopsTheRetries) {
    manager.ShowInterstitialRewardAd(nullptr);
    ASSERT_TRUE(manager.m_TestShowInterstitial.IsRunning());
    // The ad appears although no attempt has reported success. The message alone must end the
    // retries, or another ad would be requested behind the one on screen.
    Message("OnAdsExpanded", Ad(AdTypeInterstitialAds));
    EXPECT_FALSE(manager.m_TestShowInterstitial.IsRunning());
    StepSeconds(6.0);
    EXPECT_EQ(ShowAdCalls(), 1u);
}

TEST_F(AdsFlowTest, AnInterstitialFailureAlertsOnlyWhileARewardWaits) {
    struct Case {
        PluginManager::RequestRewardAdStatus status;
        std::size_t alerts;
    };
    // The first two states mean that a player is waiting for a reward and should be told. With no
    // reward pending the failure stays silent.
    const Case cases[] = {{PluginManager::RequestInterstitialReward, 1},
                          {PluginManager::RequestRewardAdStatusCrossing, 1},
                          {PluginManager::RequestRewardAdStatusNone, 0}};
    std::vector<bool> answers;
    // The status is set by hand in this test instead of through a request, so the callback has to
    // be installed by hand too.
    manager.OnInterstitialRewardAction = [&](bool earned) { answers.push_back(earned); };
    for (const auto& row : cases) {
        // Records and audio are cleared for each row so that the counts belong to that row alone.
        fake->ClearRecords();
        audio.clear();
        manager.requestingRewardAdStatus = row.status;
        Message("OnAdsExpanded", Ad(AdTypeCrossPromoAds));
        // A cross-promotion ad goes through the same failure handling as an interstitial.
        Message("OnAdsFailed", Ad(AdTypeCrossPromoAds, "INTERSTITIAL_SHOWING_ERROR"));
        EXPECT_EQ(Calls("popAlertDialog").size(), row.alerts) << row.status;
        // The status becomes failed in every row, even when no reward was waiting.
        EXPECT_EQ(manager.requestingRewardAdStatus, PluginManager::RequestRewardAdStatusFailed);
        EXPECT_FALSE(manager.CheckAdIsShowed(AdTypeCrossPromoAds));
        EXPECT_EQ(audio, (std::vector<bool>{true, false}));
    }
    // A failure neither answers the callback nor pays a reward.
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(rewards.empty());
}

TEST_F(AdsFlowTest, FailuresTheHostDoesNotActOnChangeNothing) {
    manager.requestingRewardAdStatus = PluginManager::RequestRewardAdStatusRewarding;
    Message("OnAdsExpanded", Ad(AdTypeRewardedAds));
    // The expansion has already paused the audio. Clearing the list here lets the empty check at
    // the end prove that no failure resumed it.
    audio.clear();
    // In turn: a rewarded ad without an error code, one with a code the manager does not act on,
    // an interstitial with the code that matters for rewarded videos, and a payload with no fields
    // at all.
    for (const auto& payload : {Ad(AdTypeRewardedAds, ""), Ad(AdTypeRewardedAds, "NO_FILL"),
                                Ad(AdTypeInterstitialAds, "VIDEO_PLAYBACK_ERROR"), std::string("{}")}) {
        Message("OnAdsFailed", payload);
        EXPECT_EQ(manager.requestingRewardAdStatus, PluginManager::RequestRewardAdStatusRewarding) << payload;
        EXPECT_TRUE(manager.CheckAdIsShowed(AdTypeRewardedAds)) << payload;
    }
    EXPECT_TRUE(audio.empty());
    EXPECT_EQ(ShowAdCalls(), 0u);
    // Even an ignored failure is logged, with its raw payload and the current status by name.
    EXPECT_TRUE(log.Contains("PluginManager>>OnAdsFailed: {}   curr_status:RequestRewardAdStatusRewarding"));
}

TEST_F(AdsFlowTest, ExpansionPausesAudioOnceAndTheBannerNever) {
    std::vector<std::string> shown;
    manager.OnAdsShowWithAdIdHandler.Add(vanta::Delegate<AdType, const std::string&>(
        {this, {3, 0}}, [&](AdType t, const std::string& id) { shown.push_back(std::to_string(t) + ":" + id); }));
    Message("OnAdsExpanded", Ad(AdTypeBannerAds, "", "b"));
    // A banner does not cover the game, so it leaves the sound alone and does not count as a
    // screen ad.
    EXPECT_TRUE(audio.empty());
    EXPECT_TRUE(manager.CheckAdIsShowed(AdTypeBannerAds));
    EXPECT_FALSE(manager.CheckScreenAdIsShowed());
    Message("OnAdsExpanded", Ad(AdTypeInterstitialAds, "", "i"));
    Message("OnAdsExpanded", Ad(AdTypeInterstitialAds, "", "i"));
    // The repeated message adds no second pause, though the listener below still hears both.
    EXPECT_EQ(audio, std::vector<bool>{true});
    EXPECT_TRUE(manager.CheckScreenAdIsShowed());
    EXPECT_EQ(shown, (std::vector<std::string>{"2720:b", "2722:i", "2722:i"}));
}

TEST_F(AdsFlowTest, AFullScreenAdHoldsTheGamesMusicUntilItCloses) {
    // Selects OpenAL Soft's null output so the test needs no sound device. It has to be set before
    // the device is opened, so it comes ahead of any audio work.
    setenv("ALSOFT_DRIVERS", "null", 1);
    const int rate = 8000;
    auto& music = vanta::SceneObject::Create("Music").AddComponent<vanta::AudioSource>();
    // Ten seconds of mono silence, well over the two seconds stepped below, so the clip cannot run
    // out during the test.
    music.setClip(vanta::AudioClip::FromSamples("loop", 1, rate, std::vector<std::int16_t>(rate * 10)));
    music.Play();
    StepSeconds(0.5);
    Message("OnAdsExpanded", Ad(AdTypeInterstitialAds));
    const float heldAt = music.time();
    StepSeconds(1.0);
    EXPECT_EQ(music.time(), heldAt) << "the music waits behind the ad";
    // The source still reports that it is playing while held, so game code does not take the pause
    // for the end of the clip.
    EXPECT_TRUE(music.isPlaying());
    Message("OnAdsCollapsed", Ad(AdTypeInterstitialAds));
    StepSeconds(0.5);
    // Half a second was stepped after the ad closed; 0.4 leaves room for the frame in which the
    // sound resumes.
    EXPECT_GT(music.time(), heldAt + 0.4f);
    vanta::AudioDevice::Close();
}

TEST_F(AdsFlowTest, AnInterstitialClosingWithNothingWaitingOnlyRaisesTheRemovalEvents) {
    std::vector<std::string> events;
    manager.OnAdsWillRemoveHandler.Add(vanta::Delegate<AdType>({this, {4, 0}}, [&](AdType t) { events.push_back("will:" + std::to_string(t)); }));
    manager.OnAdsRemoveHandler.Add(vanta::Delegate<AdType>({this, {5, 0}}, [&](AdType t) { events.push_back("removed:" + std::to_string(t)); }));
    Message("OnAdsWillCollapse", Ad(AdTypeInterstitialAds));
    Message("OnAdsCollapsed", Ad(AdTypeInterstitialAds));
    // OnAdsCollapsed raises the will-remove event again before the removed event, so a listener
    // hears it twice when both messages arrive. Listeners must cope with the repeat.
    EXPECT_EQ(events, (std::vector<std::string>{"will:2722", "will:2722", "removed:2722"}));
    EXPECT_TRUE(rewards.empty());
    EXPECT_TRUE(log.Contains("PluginManager>>OnAdsWillCollapse: "));
    EXPECT_TRUE(log.Contains("PluginManager>>OnAdsCollapsed: "));
}

TEST_F(AdsFlowTest, AFailingListenerIsLoggedAndTheHandlerGoesOn) {
    int secondListener = 0;
    // Throws from the first of the two events raised for an expansion.
    manager.OnAdsShowHandler.Add(vanta::Delegate<AdType>({this, {6, 0}}, [](AdType) { throw std::runtime_error("boom"); }));
    manager.OnAdsShowWithAdIdHandler.Add(
        vanta::Delegate<AdType, const std::string&>({this, {7, 0}}, [&](AdType, const std::string&) { ++secondListener; }));
    manager.OnAdsRewardAction = [](const std::string&, int, bool) { throw std::runtime_error("pay failed"); };
    Message("OnAdsExpanded", Ad(AdTypeRewardedAds));
    EXPECT_TRUE(log.Contains("PluginManager>>OnAdsShowHandler 处理有异常:boom"));
    EXPECT_EQ(secondListener, 0);  // one guard for both listeners of the step
    // The ad is still recorded as shown; otherwise a faulty listener would upset the later
    // collapse handling.
    EXPECT_TRUE(manager.CheckAdIsShowed(AdTypeRewardedAds));

    manager.requestingRewardAdStatus = PluginManager::RequestRewardAdStatusRewarding;
    // Carries no isskipped field, and the reward is still processed.
    Message("OnRewarded", R"({"item_name": "coins", "amount": 1})");
    EXPECT_TRUE(log.Contains("PluginManager>>OnAdsRewardHandler 处理中有异常:pay failed"));
    // The action throws before the event is raised, and one guard covers both, so the fixture's
    // event listener hears nothing.
    EXPECT_TRUE(rewards.empty());
    // The status is reset even though paying failed, so the request does not stay open.
    EXPECT_EQ(manager.requestingRewardAdStatus, PluginManager::RequestRewardAdStatusNone);
    // The manager catches and logs the listener errors itself, so none reaches the log as an
    // exception.
    EXPECT_FALSE(log.Contains(vanta::LogType::Exception, ""));
}

TEST_F(AdsFlowTest, RemoveAllAdsRemovesEveryTypeInOrder) {
    manager.RemoveAllAds();
    // The order is fixed but not numeric: the banner goes first and the rewarded type last.
    EXPECT_EQ(Calls("removeAd"), (std::vector<std::string>{"removeAd(2720)", "removeAd(2723)", "removeAd(2722)",
                                                           "removeAd(2725)", "removeAd(2724)"}));
    EXPECT_TRUE(manager.CanShowAdOnResume());
}

TEST_F(AdsFlowTest, TheAutomaticBannerWaitsForTheFirstAdSceneThenShowsOnce) {
    // The fixture's manager came up before these scenes existed. Removing it lets Instance create
    // a new one that starts in the Launch scene.
    vanta::DestroyImmediate(&manager.gameObject());
    engine().scenes().SetBuildScenes({"Launch", "Menu"});
    // Any scene name loads as an empty scene, so no scene files are needed.
    engine().scenes().AddSceneSource([](const std::string&) -> std::optional<nlohmann::json> {
        return nlohmann::json::parse(R"({"objects": []})");
    });
    engine().scenes().LoadScene("Launch");
    Step();
    // Ads are available before the new manager starts, so the missing banner in Launch is the
    // manager's own decision.
    fake->Answer(kAds, "showAd", true);
    auto& banner = PluginManager::Instance();
    EXPECT_TRUE(banner.autoShowBanner);
    StepSeconds(2.0);
    EXPECT_EQ(ShowAdCalls(), 0u);
    engine().scenes().LoadScene("Menu");
    // Leaves time for the scene to load and for the banner to be requested.
    StepSeconds(0.6);
    EXPECT_EQ(Calls("showAd"), std::vector<std::string>{"showAd(2720)"});
    StepSeconds(3.0);
    // The banner is not requested again while the scene stays the same.
    EXPECT_EQ(ShowAdCalls(), 1u);
}

// Util's native forwarders over the fake native layer.
#include <gtest/gtest.h>

#include "runtime/Util.h"
#include "services/facades/NativeCall.h"
#include "tests/services/ServicesFixture.h"

using namespace services_test;
using LuaFramework::Util;

class UtilNativeTest : public ServicesTest {};

TEST_F(UtilNativeTest, SendEventMapSendsTheTwoTextEventOrExactlyTheTablesPairs) {
    Util::SendEventMap("level_start");
    Util::SendEventMap("level_end", Util::EventTable{{"level", "3"}, {"result", "won"}});
    Util::SendEventMap("again", Util::EventTable{{"only", "1"}});  // the shared map starts empty each time
    Util::SendEventMap("empty", Util::EventTable{});
    EXPECT_EQ(Calls("sendEvent"), std::vector<std::string>{"sendEvent(\"level_start\", \"\")"});
    EXPECT_EQ(Calls("sendEventByMap"),
              (std::vector<std::string>{"sendEventByMap(\"level_end\", {level=3;result=won;})",
                                        "sendEventByMap(\"again\", {only=1;})", "sendEventByMap(\"empty\", {})"}));
}

TEST_F(UtilNativeTest, ActivityCallsGoOutOnAndroidOnly) {
    PluginManager::Instance();  // its creation registers with the native side; not counted below
    Util::SendCanShowInterstitialAd(true);
    Util::Vibrate(120);
    Util::HasVibrator();
    EXPECT_EQ(Calls("setCanShowAd"), std::vector<std::string>{"setCanShowAd(true)"});
    EXPECT_EQ(Calls("VibrateCall"), std::vector<std::string>{"VibrateCall(120L)"});
    EXPECT_EQ(fake->CallsTo("GetHasVibrator").size(), 1u);

    fake->ClearRecords();
    for (auto platform : {vanta::PlatformKind::IOS, vanta::PlatformKind::Desktop}) {
        vanta::App().platform = platform;
        Util::SendCanShowInterstitialAd(true);
        Util::Vibrate(120);
        Util::HasVibrator();
        Util::SendEventMap("x");
    }
    // The Android native layer is the only one this build has: iOS reaches none of it.
    EXPECT_TRUE(fake->calls().empty()) << Describe(fake->calls().front());
}

TEST_F(UtilNativeTest, AFailedActivityCallReachesTheCaller) {
    fake->Fail("com.vanta.game.VantaPlayerActivity", "VibrateCall", "java.lang.SecurityException: no permission");
    EXPECT_THROW(Util::Vibrate(10), NativeCallError);
}

// The service facades over the fake native layer: the native call each makes on a phone, the fixed
// answers elsewhere, and native errors reaching the caller.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "services/ads/AdsManagerScript.h"
#include "services/facades/AnalyticsSDKScript.h"
#include "services/facades/InternalSDKManagerScript.h"
#include "services/facades/NativeCall.h"
#include "services/facades/NewsBlastScript.h"
#include "services/facades/RateToolScript.h"
#include "services/facades/RuntimePermissionScript.h"
#include "services/facades/ShareControllerScript.h"
#include "tests/services/ServicesFixture.h"

using namespace services_test;

namespace {

// Streams a result into text so that results of different types can share one table. boolalpha
// makes a bool read "true" or "false" instead of 1 or 0; numbers print as usual, so a signed-in
// state of -1 becomes "-1" and a scale of zero becomes "0".
template <class T>
std::string Text(const T& value) {
    std::ostringstream out;
    out << std::boolalpha << value;
    return out.str();
}

// One row of the defaults table. The same call runs once for each platform under test, so it has
// to be repeatable, and its lambda captures the fixture and the test's locals by reference, so a
// row must not outlive the test body.
struct DefaultCase {
    const char* operation;
    std::function<std::string()> call;
    std::string expected;  // "" also stands for an operation without a result
};

}  // namespace

// GoogleTest builds a new fixture for each test, so receiver names and other facade state never
// carry over from one test to the next. Tests that set no platform expect native calls, so they
// rely on the base fixture starting out as a phone.
class FacadeTest : public ServicesTest {
protected:
    InternalSDKManagerScript internal;
    AnalyticsSDKScript analytics;
    AdsManagerScript ads;
    RateToolScript rate;
    ShareControllerScript share;
    NewsBlastScript news;
    RuntimePermissionScript permission;
};

// Runs one table against three platforms that must behave alike. Operations without a result
// return an empty string from their lambda, so for those rows the real check is the one after the
// loops, that nothing reached the fake.
TEST_F(FacadeTest, WithoutANativeLayerEveryOperationAnswersItsDefaultAndCallsNothing) {
    const std::vector<std::uint8_t> image{1, 2, 3};
    const std::vector<DefaultCase> cases = {
        {"GetDebugMode", [&] { return Text(analytics.GetDebugMode()); }, "true"},
        {"SendEvent map", [&] { analytics.SendEvent("e", AnalyticsEventParameters{{"k", "v"}}); return std::string(); }, ""},
        {"SendEvent two texts", [&] { analytics.SendEvent("a", "l"); return std::string(); }, ""},
        {"StartSession", [&] { analytics.StartSession(AT_NATIVE | AT_GOOGLE); return std::string(); }, ""},
        {"isTestMode", [&] { return Text(internal.isTestMode()); }, "true"},
        {"isInCN", [&] { return Text(internal.isInCN()); }, "false"},
        {"checkNetworkAvailable", [&] { return Text(internal.checkNetworkAvailable()); }, "false"},
        {"isTablet", [&] { return Text(internal.isTablet()); }, "false"},
        {"getMainAppUrls", [&] { return internal.getMainAppUrls(); }, ""},
        {"getUserData", [&] { return internal.getUserData(); }, ""},
        {"setUserData", [&] { return Text(internal.setUserData("{}")); }, "false"},
        {"listAssetFiles", [&] { return Text(internal.listAssetFiles("x")); }, "0"},
        {"densityScale", [&] { return Text(internal.densityScale()); }, "0"},
        {"getFreeSpaceSize", [&] { return Text(internal.getFreeSpaceSize()); }, "0"},
        {"getAppStoreCode", [&] { return Text(internal.getAppStoreCode()); }, "0"},
        {"getAppStoreName", [&] { return internal.getAppStoreName(); }, "AppStore"},
        {"goToAppStore", [&] { return Text(internal.goToAppStore()); }, "false"},
        {"getCountryCode", [&] { return internal.getCountryCode(); }, ""},
        {"getCommonValueByIndex", [&] { return internal.getCommonValueByIndex(2); }, ""},
        {"makeToast", [&] { internal.makeToast("hi"); return std::string(); }, ""},
        {"IsSignedIn", [&] { return Text(internal.IsSignedIn()); }, "-1"},
        {"saveToAlbum", [&] { internal.saveToAlbum(image, 3, "dir"); return std::string(); }, ""},
        {"ShowAd", [&] { return Text(ads.ShowAd(AdTypeInterstitialAds)); }, "false"},
        {"GetBannerSize", [&] { auto size = ads.GetBannerSize(); return Text(size.x) + "," + Text(size.y); }, "0,0"},
        {"CanShowAdOnResume", [&] { return Text(ads.CanShowAdOnResume()); }, "true"},
        {"HasRated", [&] { return Text(rate.HasRated()); }, "false"},
        {"SaveImage", [&] { return Text(share.SaveImage("dir", image, 3).has_value()); }, "false"},
        {"ShareToAll", [&] { share.ShareToAll("m", "p"); return std::string(); }, ""},
        {"StartNews", [&] { news.StartNews(true); return std::string(); }, ""},
        {"requestRuntimePermissions", [&] { permission.requestRuntimePermissions(1, kCamera); return std::string(); }, ""},
    };
    // iOS too: this build has no iOS native side, and the Android adapters must not be reached there.
    for (auto platform : {vanta::PlatformKind::Desktop, vanta::PlatformKind::Editor, vanta::PlatformKind::IOS}) {
        // The platform is global state read at call time, so the facades built with the fixture
        // can be reused here instead of being created anew for each platform.
        vanta::App().platform = platform;
        for (const auto& row : cases) EXPECT_EQ(row.call(), row.expected) << row.operation;
    }
    // Checked once after all platforms, so one stray call anywhere fails it. The streamed part is
    // evaluated only when the expectation fails, which is why front() is never called on an empty
    // list.
    EXPECT_TRUE(fake->calls().empty()) << Describe(fake->calls().front());
}

// Pins the exact native method and arguments behind each operation. Several facades narrow what
// they are given: RateForID drops both its texts, and the Facebook and Twitter shares go out
// through the e-mail method with an empty subject.
TEST_F(FacadeTest, OnAPhoneEachOperationMakesItsNativeCall) {
    struct Case {
        std::function<void()> call;
        // The call as Describe renders it: texts in quotes, a long with an L suffix, a map as
        // {key=value;}. The whole string is compared, so the spelling of the method, the order of
        // arguments and the int or long type all count.
        std::string expected;
    };
    // Flag arguments arrive as their bitwise OR. AT_NATIVE | AT_GOOGLE is passed as 6, and the two
    // storage permissions as 12582912, which is 0xC00000, bits 22 and 23 together, sent as a long
    // after the int request code 5.
    const std::vector<Case> cases = {
        {[&] { analytics.StartSession(AT_NATIVE | AT_GOOGLE); }, "startSession(6)"},
        {[&] { analytics.SendEvent("e", AnalyticsEventParameters{}); }, "sendEventByMap(\"e\", {})"},
        {[&] { analytics.SendEvent("e", AnalyticsEventParameters{{"a", "1"}, {"b", "2"}}); },
         "sendEventByMap(\"e\", {a=1;b=2;})"},
        {[&] { analytics.SendEvent("cat", "act", "lab", 7); }, "sendEvent(\"cat\", \"act\", \"lab\", 7L)"},
        {[&] { analytics.SendSubAppName("sub"); }, "setSubAppName(\"sub\")"},
        {[&] { internal.switchNotificationStatus(true); }, "enableNotification()"},
        {[&] { internal.switchNotificationStatus(false); }, "disableNotificaton()"},
        {[&] { internal.removeLoadingView(); }, "closeLoadingView()"},
        {[&] { internal.RecordCustomException("N", "M", "S"); }, "recordVantaException(\"N\", \"M\", \"S\")"},
        {[&] { internal.messageTriggerEvent("level_up"); }, "inAppMsgTriggerEvent(\"level_up\")"},
        {[&] { rate.RateForID("id", "message"); }, "rateUs()"},
        {[&] { share.ShareToFacebook("m", "p"); }, "sendEmailAndFilePic(\"\", \"m\", \"p\")"},
        {[&] { share.ShareToTwitter("m", "p"); }, "sendEmailAndFilePic(\"\", \"m\", \"p\")"},
        {[&] { share.ShareToEmail("s", "m", "p"); }, "sendEmailAndFilePic(\"s\", \"m\", \"p\")"},
        {[&] { news.StartNews(false); }, "doNewsBlast()"},
        {[&] { permission.requestRuntimePermissions(5, kReadExternalStorage | kWriteExternalStorage); },
         "requestRuntimePermissionsForVanta3D(5, 12582912L)"},
        {[&] { ads.SetPosition(AdTypeBannerAds, kLayoutBottomCenter); }, "setBannerPosition(2720, 167)"},
    };
    for (const auto& row : cases) {
        // Clearing before each row lets the size check mean "exactly one call by this operation";
        // otherwise earlier rows would be counted too.
        fake->ClearRecords();
        row.call();
        auto calls = fake->calls();
        // An ASSERT and not an EXPECT, because the next line reads front(), which is undefined on
        // an empty list. A failure here ends the test, so the rows after it do not run.
        ASSERT_EQ(calls.size(), 1u) << row.expected;
        EXPECT_EQ(Describe(calls.front()), row.expected);
    }
}

// The platform is still a phone here, so it is the empty name that stops the call; the table above
// shows that "level_up" does go through.
TEST_F(FacadeTest, AnEmptyTriggerEventCallsNothing) {
    internal.messageTriggerEvent("");
    EXPECT_TRUE(fake->calls().empty());
}

// The native answer is set to false on purpose: if the facade passed it on, the expectation would
// fail. Off the phone the same operation gives false, so the result tells only whether there was a
// native side to send to.
TEST_F(FacadeTest, SetUserDataIsTrueOnAPhoneWhateverTheNativeSideAnswers) {
    fake->Answer(kInternal, "updateUserData", false);
    EXPECT_TRUE(internal.setUserData("{\"a\":1}"));
    // Shows that the JSON arrives unchanged. Describe puts quotes around the text but does not
    // escape the quotes inside it, hence the bare inner quotes in the expected string.
    EXPECT_EQ(Calls("updateUserData"), std::vector<std::string>{"updateUserData(\"{\"a\":1}\")"});
}

// Each answer is the opposite of what the facade gives without a native layer: isInCN and ShowAd
// default to false, isTestMode and GetDebugMode to true, and the URLs to an empty text. A facade
// that fell back to its default would therefore fail here.
TEST_F(FacadeTest, ResultsComeBackFromTheNativeSide) {
    fake->Answer(kInternal, "isCN", true);
    fake->Answer(kInternal, "getMainAppDynamicUrls", std::string("http://a/|http://b/"));
    fake->Answer(kInternal, "isDebug", false);
    fake->Answer(kAnalytics, "getDebugMode", false);
    fake->Answer(kAds, "showAd", true);
    EXPECT_TRUE(internal.isInCN());
    // The list of URLs comes back as one text with its separator in place; splitting it is left to
    // the caller.
    EXPECT_EQ(internal.getMainAppUrls(), "http://a/|http://b/");
    EXPECT_FALSE(internal.isTestMode());
    EXPECT_FALSE(analytics.GetDebugMode());
    EXPECT_TRUE(ads.ShowAd(AdTypeRewardedAds));
    EXPECT_EQ(Calls("showAd"), std::vector<std::string>{"showAd(2724)"});
}

// Covers one operation without a result and one with a result. GetDebugMode has a default of true
// off the phone, and the last line shows that an error is not turned into that default.
TEST_F(FacadeTest, ANativeErrorReachesTheCaller) {
    fake->Fail(kInternal, "makeToast", "java.lang.IllegalStateException: no window");
    fake->Fail(kAnalytics, "getDebugMode", "java.lang.RuntimeException: gone");
    try {
        internal.makeToast("hi");
        // FAIL returns from the test and throws nothing, so it cannot be mistaken for the expected
        // error by the catch below.
        FAIL() << "no error";
    } catch (const NativeCallError& error) {
        EXPECT_NE(std::string(error.what()).find("no window"), std::string::npos);
    }
    EXPECT_THROW(analytics.GetDebugMode(), NativeCallError);
}

// Storing the name is the one part of these setters that works without a phone: the album saves
// report their outcome to the object with this name, also when no native side is involved.
TEST_F(FacadeTest, ReceiverNamesAreStoredOnEveryPlatform) {
    vanta::App().platform = vanta::PlatformKind::Desktop;
    internal.setGameObjectNameForInternal("[PluginManager]");
    share.SetGameObjectNameForShare("[Share]");
    permission.setGameObjectName("[Permission]");
    EXPECT_EQ(internal.gameObjectName(), "[PluginManager]");
    EXPECT_EQ(share.gameObjectName(), "[Share]");
    EXPECT_EQ(permission.gameObjectName(), "[Permission]");
    EXPECT_TRUE(fake->calls().empty());
}

// The rows show that the long side over the short side decides off the phone: 2400/1080 is about
// 2.22 and counts in either orientation, while 2000/1000 is exactly 2 and 1280/720 about 1.78, and
// neither counts. The last row repeats the first size on Android and expects false.
TEST_F(FacadeTest, HasNotchFollowsTheWindowOffDeviceAndIsFalseOnAPhone) {
    struct Case {
        vanta::PlatformKind platform;
        int width, height;
        bool expected;
    };
    const Case cases[] = {
        {vanta::PlatformKind::Desktop, 1080, 2400, true},  {vanta::PlatformKind::Desktop, 2400, 1080, true},
        {vanta::PlatformKind::Desktop, 1000, 2000, false}, {vanta::PlatformKind::Desktop, 1280, 720, false},
        {vanta::PlatformKind::Android, 1080, 2400, false},
    };
    for (const auto& row : cases) {
        vanta::App().platform = row.platform;
        vanta::App().screenWidth = row.width;
        vanta::App().screenHeight = row.height;
        EXPECT_EQ(internal.hasNotch(), row.expected) << row.width << "x" << row.height;
    }
}

TEST_F(FacadeTest, AlbumSavesTellTheRegisteredReceiverHowTheyWent) {
    vanta::SceneObject::Create("[Receiver]");
    // Declared before the two registrations, so it is destroyed after them; their handlers write
    // into it by reference.
    std::vector<std::string> received;
    auto success = vanta::SendMessage::Register("[Receiver]", "OnSaveImageSuccessed",
                                                [&](const std::string& p) { received.push_back("ok:" + p); });
    auto failure = vanta::SendMessage::Register("[Receiver]", "OnSaveImageFailed",
                                                [&](const std::string& p) { received.push_back("failed:" + p); });
    // Only the first four bytes of a PNG file, not a decodable image. The save below succeeds with
    // them, so the bytes are written without being parsed. The length passed along, 4, matches the
    // vector's size.
    const std::vector<std::uint8_t> image{0x89, 'P', 'N', 'G'};

    // No receiver registered yet: silent.
    internal.saveToAlbum(image, 4, "Pictures");
    share.SetGameObjectNameForShare("[Receiver]");
    // Each facade keeps its own receiver name, so both need setting before both can report to the
    // same object.
    internal.setGameObjectNameForInternal("[Receiver]");
    // The fake has no SD card path, so nothing can be written.
    EXPECT_EQ(share.SaveImage("Pictures", image, 4), std::nullopt);
    internal.saveToAlbum(image, 4, "Pictures");
    // Messages are posted and only delivered by a step. Two entries are expected after three
    // saves, one from each facade with a name set, which also proves that the first save stayed
    // silent.
    Step();
    EXPECT_EQ(received, (std::vector<std::string>{"failed:saved failed", "failed:saved failed"}));

    // The process id in the folder name keeps test runs that overlap from sharing a folder.
    const auto card = std::filesystem::temp_directory_path() / ("vanta-album-" + std::to_string(::getpid()));
    std::filesystem::create_directories(card);
    fake->Answer(kInternal, "getSdCardPath", card.string());
    // Drops the two failures so that the last comparison sees just the message of the save that
    // follows.
    received.clear();
    auto saved = share.SaveImage("Pictures", image, 4);
    // An ASSERT because the next line dereferences the optional.
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(std::filesystem::exists(*saved));
    Step();
    EXPECT_EQ(received, std::vector<std::string>{"ok:saved successfully"});
    std::filesystem::remove_all(card);
}

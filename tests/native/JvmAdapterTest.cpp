// The native adapters against the reference native layer in a real JVM: each operation reaches
// its Java method with its arguments, answers come back as the operation's type, and the
// reference layer's callbacks come back through SendMessage.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/core/SendMessage.h"
#include "services/native/AndroidHelper.h"
#include "services/native/QVXAdsVantaAdapter.h"
#include "services/native/QVXAnalyticsAdapter.h"
#include "services/native/QVXInternalAdapter.h"
#include "services/native/QVXMoreGamesAdapter.h"
#include "services/native/QVXPermissionAdapter.h"
#include "tests/native/JvmTestSupport.h"

namespace vanta::test {
namespace {

using AdapterTest = JvmTest;

// Flattens results of different types to one string, so operations returning bool, float, string
// or nothing can share a table. An empty string stands for success, which is why the tests compare
// it with "".
template <class T>
std::string ErrorOf(const JavaResult<T>& result) {
    return result.ok() ? std::string() : result.error();
}

// One row of the table. The call is stored as a lambda so that it runs inside the loop, right
// before LastCall() is read, and not while the table is being built. expectedCall is the text form
// of the Java call: simple class name, method, then the arguments, with strings in quotes and a
// Java long marked by a trailing L.
struct OperationCase {
    const char* operation;
    std::function<std::string()> call;  // returns the error text, empty on success
    std::string expectedCall;
};

// Goes through the adapters' singletons into the JVM and compares the last call the Java side saw.
// This pins three things for each row: the Java class, the Java method name and the argument list.
TEST_F(AdapterTest, EveryOperationCallsItsJavaMethodWithItsArgumentsInOrder) {
    // The adapter name and the Java name often differ: isRated reaches isRate, refresh reaches
    // MoreGames.init, and disableNotification reaches disableNotificaton. The right-hand text must
    // keep the Java spelling exactly, or the row fails. Arguments such as "subject1" and
    // "message2" carry their position, so swapped parameters show up. The value 5000000000 is
    // above the 32-bit limit of 2147483647, so a long cut down to an int on the way would show
    // too.
    const std::vector<OperationCase> cases = {
        {"doNewsBlast", [] { return ErrorOf(QVXInternalAdapter::getInstance().doNewsBlast()); }, "InternalInterfaceManager.doNewsBlast()"},
        {"setGameObjName", [] { return ErrorOf(QVXInternalAdapter::getInstance().setGameObjName("name1")); }, "InternalInterfaceManager.setGameObjectName(\"name1\")"},
        {"rateUs", [] { return ErrorOf(QVXInternalAdapter::getInstance().rateUs()); }, "InternalInterfaceManager.rateUs()"},
        {"rateUsInApp", [] { return ErrorOf(QVXInternalAdapter::getInstance().rateUsInApp()); }, "InternalInterfaceManager.rateUsInApp()"},
        {"dissmissRateUs", [] { return ErrorOf(QVXInternalAdapter::getInstance().dissmissRateUs()); }, "InternalInterfaceManager.dissmissRateUs()"},
        {"isRated", [] { return ErrorOf(QVXInternalAdapter::getInstance().isRated()); }, "InternalInterfaceManager.isRate()"},
        {"openUrl", [] { return ErrorOf(QVXInternalAdapter::getInstance().openUrl("url1")); }, "InternalInterfaceManager.openUrl(\"url1\")"},
        {"refreshDCIM", [] { return ErrorOf(QVXInternalAdapter::getInstance().refreshDCIM("filePath1")); }, "InternalInterfaceManager.refreshDCIM(\"filePath1\")"},
        {"getSdcardPath", [] { return ErrorOf(QVXInternalAdapter::getInstance().getSdcardPath()); }, "InternalInterfaceManager.getSdCardPath()"},
        {"popAlertDialog", [] { return ErrorOf(QVXInternalAdapter::getInstance().popAlertDialog("message1")); }, "InternalInterfaceManager.popAlertDialog(\"message1\")"},
        {"sendEmail", [] { return ErrorOf(QVXInternalAdapter::getInstance().sendEmail("subject1", "message2")); }, "InternalInterfaceManager.sendMailByIntent(\"subject1\", \"message2\")"},
        {"sendEmailAndFilePic", [] { return ErrorOf(QVXInternalAdapter::getInstance().sendEmailAndFilePic("subject1", "message2", "imageFilePath3")); }, "InternalInterfaceManager.sendEmailAndFilePic(\"subject1\", \"message2\", \"imageFilePath3\")"},
        {"showMoreGames", [] { return ErrorOf(QVXInternalAdapter::getInstance().showMoreGames()); }, "InternalInterfaceManager.showMoreGame()"},
        {"makeToast", [] { return ErrorOf(QVXInternalAdapter::getInstance().makeToast("message1")); }, "InternalInterfaceManager.makeToast(\"message1\")"},
        {"checkNetworkAvailable", [] { return ErrorOf(QVXInternalAdapter::getInstance().checkNetworkAvailable()); }, "InternalInterfaceManager.checkNetworkAvailable()"},
        {"isTablet", [] { return ErrorOf(QVXInternalAdapter::getInstance().isTablet()); }, "InternalInterfaceManager.isTablet()"},
        {"densityScale", [] { return ErrorOf(QVXInternalAdapter::getInstance().densityScale()); }, "InternalInterfaceManager.densityScale()"},
        {"endSession", [] { return ErrorOf(QVXInternalAdapter::getInstance().endSession()); }, "InternalInterfaceManager.endSession()"},
        {"listAssetFiles", [] { return ErrorOf(QVXInternalAdapter::getInstance().listAssetFiles("path1")); }, "InternalInterfaceManager.listAssetFiles(\"path1\")"},
        {"showNetworkAlert", [] { return ErrorOf(QVXInternalAdapter::getInstance().showNetworkAlert()); }, "InternalInterfaceManager.showNetworkAlertDlg()"},
        {"showLoadingView", [] { return ErrorOf(QVXInternalAdapter::getInstance().showLoadingView()); }, "InternalInterfaceManager.showLoadingView()"},
        {"removeLoadingView", [] { return ErrorOf(QVXInternalAdapter::getInstance().removeLoadingView()); }, "InternalInterfaceManager.closeLoadingView()"},
        {"dataSync", [] { return ErrorOf(QVXInternalAdapter::getInstance().dataSync()); }, "InternalInterfaceManager.userDataSync()"},
        {"getUserData", [] { return ErrorOf(QVXInternalAdapter::getInstance().getUserData()); }, "InternalInterfaceManager.getUserData()"},
        {"updateUserData", [] { return ErrorOf(QVXInternalAdapter::getInstance().updateUserData("json1")); }, "InternalInterfaceManager.updateUserData(\"json1\")"},
        {"getUserID", [] { return ErrorOf(QVXInternalAdapter::getInstance().getUserID()); }, "InternalInterfaceManager.getUserId()"},
        {"isAccountAvailable", [] { return ErrorOf(QVXInternalAdapter::getInstance().isAccountAvailable()); }, "InternalInterfaceManager.isAccountLoggedin()"},
        {"dataSyncByUserid", [] { return ErrorOf(QVXInternalAdapter::getInstance().dataSyncByUserid("userid1")); }, "InternalInterfaceManager.dataManualRestore(\"userid1\")"},
        {"goAddAccount", [] { return ErrorOf(QVXInternalAdapter::getInstance().goAddAccount()); }, "InternalInterfaceManager.goAddAccountSetting()"},
        {"goNetworkSetting", [] { return ErrorOf(QVXInternalAdapter::getInstance().goNetworkSetting()); }, "InternalInterfaceManager.goNetworkSetting()"},
        {"openUrlInApp", [] { return ErrorOf(QVXInternalAdapter::getInstance().openUrlInApp("url1")); }, "InternalInterfaceManager.openUrlInAPP(\"url1\")"},
        {"getFreeSpace", [] { return ErrorOf(QVXInternalAdapter::getInstance().getFreeSpace()); }, "InternalInterfaceManager.getFreeSpace()"},
        {"isDebug", [] { return ErrorOf(QVXInternalAdapter::getInstance().isDebug()); }, "InternalInterfaceManager.isDebug()"},
        {"enableNotification", [] { return ErrorOf(QVXInternalAdapter::getInstance().enableNotification()); }, "InternalInterfaceManager.enableNotification()"},
        {"disableNotification", [] { return ErrorOf(QVXInternalAdapter::getInstance().disableNotification()); }, "InternalInterfaceManager.disableNotificaton()"},
        {"getUserNotificationStatus", [] { return ErrorOf(QVXInternalAdapter::getInstance().getUserNotificationStatus()); }, "InternalInterfaceManager.getUserNotificationStatus()"},
        {"goNotificationSetting", [] { return ErrorOf(QVXInternalAdapter::getInstance().goNotificationSetting()); }, "InternalInterfaceManager.goNotificationSetting()"},
        {"isSysNotificationEnable", [] { return ErrorOf(QVXInternalAdapter::getInstance().isSysNotificationEnable()); }, "InternalInterfaceManager.isSystemNotificationAvailable()"},
        {"checkAppVersion", [] { return ErrorOf(QVXInternalAdapter::getInstance().checkAppVersion()); }, "InternalInterfaceManager.checkAppVersion()"},
        {"goAppStore", [] { return ErrorOf(QVXInternalAdapter::getInstance().goAppStore()); }, "InternalInterfaceManager.go2MarketDetail()"},
        {"recordVantaException", [] { return ErrorOf(QVXInternalAdapter::getInstance().recordVantaException("name1", "message2", "stackTrace3")); }, "InternalInterfaceManager.recordVantaException(\"name1\", \"message2\", \"stackTrace3\")"},
        {"pickImageFromAlbum", [] { return ErrorOf(QVXInternalAdapter::getInstance().pickImageFromAlbum()); }, "InternalInterfaceManager.selectImageFromAlbum()"},
        {"getMainAppUrls", [] { return ErrorOf(QVXInternalAdapter::getInstance().getMainAppUrls()); }, "InternalInterfaceManager.getMainAppDynamicUrls()"},
        {"isCN", [] { return ErrorOf(QVXInternalAdapter::getInstance().isCN()); }, "InternalInterfaceManager.isCN()"},
        {"messageTriggerEvent", [] { return ErrorOf(QVXInternalAdapter::getInstance().messageTriggerEvent("eventName1")); }, "InternalInterfaceManager.inAppMsgTriggerEvent(\"eventName1\")"},
        {"getCommonValue", [] { return ErrorOf(QVXInternalAdapter::getInstance().getCommonValue()); }, "InternalInterfaceManager.getCommonKeyValue()"},
        {"getCommonValueByIndex", [] { return ErrorOf(QVXInternalAdapter::getInstance().getCommonValueByIndex(7)); }, "InternalInterfaceManager.getCommonKeyValueByIndex(7)"},
        {"getCountryCode", [] { return ErrorOf(QVXInternalAdapter::getInstance().getCountryCode()); }, "InternalInterfaceManager.getCountryCode()"},
        {"startToCheckMicrophone", [] { return ErrorOf(QVXInternalAdapter::getInstance().startToCheckMicrophone()); }, "InternalInterfaceManager.startToCheckMicrophone()"},
        {"stopCheckingMicrophone", [] { return ErrorOf(QVXInternalAdapter::getInstance().stopCheckingMicrophone()); }, "InternalInterfaceManager.stopCheckingMicrophone()"},
        {"getAppIconPath", [] { return ErrorOf(QVXInternalAdapter::getInstance().getAppIconPath()); }, "InternalInterfaceManager.getAppIconPath()"},
        {"getAppName", [] { return ErrorOf(QVXInternalAdapter::getInstance().getAppName()); }, "InternalInterfaceManager.getAppName()"},
        {"getAppStoreCode", [] { return ErrorOf(QVXInternalAdapter::getInstance().getAppStoreCode()); }, "InternalInterfaceManager.getAppStoreCode()"},
        {"getAppStoreName", [] { return ErrorOf(QVXInternalAdapter::getInstance().getAppStoreName()); }, "InternalInterfaceManager.getAppStoreName()"},
        {"getPrivacyUrl", [] { return ErrorOf(QVXInternalAdapter::getInstance().getPrivacyUrl()); }, "InternalInterfaceManager.getPrivacyUrl()"},
        {"getTermOfUseUrl", [] { return ErrorOf(QVXInternalAdapter::getInstance().getTermOfUseUrl()); }, "InternalInterfaceManager.getTermOfUseUrl()"},
        {"getContactUsUrl", [] { return ErrorOf(QVXInternalAdapter::getInstance().getContactUsUrl()); }, "InternalInterfaceManager.getContactUsUrl()"},
        {"showAd", [] { return ErrorOf(QVXAdsVantaAdapter::getInstance().showAd(2722)); }, "AdsManager.showAd(2722)"},
        {"removeAd", [] { return ErrorOf(QVXAdsVantaAdapter::getInstance().removeAd(2720)); }, "AdsManager.removeAd(2720)"},
        {"setPosition", [] { return ErrorOf(QVXAdsVantaAdapter::getInstance().setPosition(2720, 167)); }, "AdsManager.setBannerPosition(2720, 167)"},
        {"setGameObjName", [] { return ErrorOf(QVXAdsVantaAdapter::getInstance().setGameObjName("[PluginManager]")); }, "AdsManager.setGameObjName(\"[PluginManager]\")"},
        {"StopAdsRequests", [] { return ErrorOf(QVXAdsVantaAdapter::getInstance().StopAdsRequests()); }, "AdsManager.interruptAds()"},
        {"StartAdsRequests", [] { return ErrorOf(QVXAdsVantaAdapter::getInstance().StartAdsRequests()); }, "AdsManager.recoveryAds()"},
        {"getBannerSize", [] { return ErrorOf(QVXAdsVantaAdapter::getInstance().getBannerSize(2720)); }, "AdsManager.getAdBannerHeight(2720)"},
        {"startSession", [] { return ErrorOf(QVXAnalyticsAdapter::getInstance().startSession(3)); }, "AnalyticsManager.startSession(3)"},
        {"startAllSession", [] { return ErrorOf(QVXAnalyticsAdapter::getInstance().startAllSession()); }, "AnalyticsManager.startAllSessions()"},
        {"endSession", [] { return ErrorOf(QVXAnalyticsAdapter::getInstance().endSession()); }, "AnalyticsManager.endSession()"},
        {"sendEvent", [] { return ErrorOf(QVXAnalyticsAdapter::getInstance().sendEvent("action", "label")); }, "AnalyticsManager.sendEvent(\"action\", \"label\")"},
        {"sendEvent", [] { return ErrorOf(QVXAnalyticsAdapter::getInstance().sendEvent("category", "action", "label", std::int64_t{5000000000})); }, "AnalyticsManager.sendEvent(\"category\", \"action\", \"label\", 5000000000L)"},
        {"sendScreen", [] { return ErrorOf(QVXAnalyticsAdapter::getInstance().sendScreen("Home")); }, "AnalyticsManager.sendScreenEvent(\"Home\")"},
        {"setDebugMode", [] { return ErrorOf(QVXAnalyticsAdapter::getInstance().setDebugMode(true)); }, "AnalyticsManager.setDebugMode(true)"},
        {"getDebugMode", [] { return ErrorOf(QVXAnalyticsAdapter::getInstance().getDebugMode()); }, "AnalyticsManager.getDebugMode()"},
        {"setGameObjName", [] { return ErrorOf(QVXAnalyticsAdapter::getInstance().setGameObjName("[PluginManager]")); }, "AnalyticsManager.setGameObjName(\"[PluginManager]\")"},
        {"sendSubAppName", [] { return ErrorOf(QVXAnalyticsAdapter::getInstance().sendSubAppName("puzzle")); }, "AnalyticsManager.setSubAppName(\"puzzle\")"},
        {"setUserProperty", [] { return ErrorOf(QVXAnalyticsAdapter::getInstance().setUserProperty("tier", "gold")); }, "AnalyticsManager.setUserProperties(\"tier\", \"gold\")"},
        {"setGameObjectName", [] { return ErrorOf(QVXMoreGamesAdapter::getInstance().setGameObjectName("MoreGameButton")); }, "MoreGames.setGameObjName(\"MoreGameButton\")"},
        {"getButtonImagePath", [] { return ErrorOf(QVXMoreGamesAdapter::getInstance().getButtonImagePath()); }, "MoreGames.getButtonImagePath()"},
        {"getDefaultAppIconPath", [] { return ErrorOf(QVXMoreGamesAdapter::getInstance().getDefaultAppIconPath()); }, "MoreGames.getDefaultAppIconPath()"},
        {"getFirstAppIconPath", [] { return ErrorOf(QVXMoreGamesAdapter::getInstance().getFirstAppIconPath()); }, "MoreGames.getFirstAppIconPath()"},
        {"getSmallButtonImagePath", [] { return ErrorOf(QVXMoreGamesAdapter::getInstance().getSmallButtonImagePath()); }, "MoreGames.getSmallButtonImagePath()"},
        {"show", [] { return ErrorOf(QVXMoreGamesAdapter::getInstance().show(1)); }, "MoreGames.show(1)"},
        {"getIconsPath", [] { return ErrorOf(QVXMoreGamesAdapter::getInstance().getIconsPath()); }, "MoreGames.getIconsPathForVntaa3D()"},
        {"refresh", [] { return ErrorOf(QVXMoreGamesAdapter::getInstance().refresh()); }, "MoreGames.init()"},
        {"clickedMoreGameButton", [] { return ErrorOf(QVXMoreGamesAdapter::getInstance().clickedMoreGameButton(2)); }, "MoreGames.clickedMoreGameButton(2)"},
        {"moreGameIconChanged", [] { return ErrorOf(QVXMoreGamesAdapter::getInstance().moreGameIconChanged(4)); }, "MoreGames.moreGameIconChanged(4)"},
        {"requestRuntimePermissions", [] { return ErrorOf(QVXPermissionAdapter::getInstance().requestRuntimePermissions(100, std::int64_t{12582912})); }, "PermissionHelper.requestRuntimePermissionsForVanta3D(100, 12582912L)"},
        {"setGameObjectName", [] { return ErrorOf(QVXPermissionAdapter::getInstance().setGameObjectName("[PluginManager]")); }, "PermissionHelper.setGameObjectName(\"[PluginManager]\")"},
    };
    // The checks are EXPECT, so one failing row does not hide the rows after it. LastCall() has to
    // be read straight after the call, because the next row replaces it.
    for (const auto& operation : cases) {
        // Names such as setGameObjName, sendEvent and endSession occur in more than one row, so in
        // a failure the expected call text is what tells those rows apart.
        SCOPED_TRACE(operation.operation);
        EXPECT_EQ(operation.call(), "");
        EXPECT_EQ(LastCall(), operation.expectedCall);
    }
}

TEST_F(AdapterTest, AnswersComeBackAsTheOperationsTypes) {
    // The scenario is the JSON the Java layer answers from. Inside the raw string the backslashes
    // belong to the JSON, so mainAppUrls is a string that itself contains JSON, and it must come
    // back as text and not as a parsed object.
    LoadScenario(R"({"testMode": false, "region": "CN", "densityScale": 1.5, "freeSpace": 77,
        "assetFileCount": 3, "appStoreCode": 9, "mainAppUrls": "{\"urls\":[]}", "userId": "u-1",
        "commonValues": ["zero", "one"], "bannerWidth": 640, "bannerHeight": 100, "tablet": true,
        "moreGames": {"iconsPath": "/a.png,,/b.png,"}})");
    auto& internal = QVXInternalAdapter::getInstance();
    EXPECT_FALSE(internal.isDebug().value());
    // The single "region" entry feeds two operations: isCN gives true for "CN", and getCountryCode
    // further down returns the code itself.
    EXPECT_TRUE(internal.isCN().value());
    EXPECT_TRUE(internal.isTablet().value());
    EXPECT_FLOAT_EQ(internal.densityScale().value(), 1.5f);
    EXPECT_EQ(internal.getFreeSpace().value(), 77);
    EXPECT_EQ(internal.listAssetFiles("music").value(), 3);
    EXPECT_EQ(internal.getAppStoreCode().value(), 9);
    EXPECT_EQ(internal.getMainAppUrls().value(), R"({"urls":[]})");
    EXPECT_EQ(internal.getUserID().value(), "u-1");
    // The index counts from zero: of "zero" and "one", index 1 picks "one".
    EXPECT_EQ(internal.getCommonValueByIndex(1).value(), "one");
    EXPECT_EQ(internal.getCountryCode().value(), "CN");
    // The table test sees getAdBannerHeight as the last Java call of this operation, yet the
    // answer is a pair with the width 640 in x and the height 100 in y.
    EXPECT_EQ(QVXAdsVantaAdapter::getInstance().getBannerSize(2720).value(), glm::vec2(640.0f, 100.0f));
    // The Java side sends one comma-separated string. "/a.png,,/b.png," splits into four pieces,
    // of which the second and the last are empty; these are dropped, which leaves two paths.
    EXPECT_EQ(QVXMoreGamesAdapter::getInstance().getIconsPath().value(),
              (std::vector<std::string>{"/a.png", "/b.png"}));

    // With no icons in the scenario the call still succeeds, but holds nullopt. Callers can
    // therefore tell "no answer" from a list, and must check the inner optional as well as the
    // result.
    LoadScenario("{}");
    EXPECT_EQ(QVXMoreGamesAdapter::getInstance().getIconsPath().value(), std::nullopt);
}

// The JSON is written and then read back through a second call, so the text must survive both
// directions unchanged, quotes included.
TEST_F(AdapterTest, UpdateUserDataReportsTrueAndTheNativeSideKeepsTheData) {
    auto& internal = QVXInternalAdapter::getInstance();
    EXPECT_TRUE(internal.updateUserData(R"({"level":3})").value());
    EXPECT_EQ(internal.getUserData().value(), R"({"level":3})");
}

TEST_F(AdapterTest, EventMapBecomesAHashMapFilledInOrder) {
    auto& analytics = QVXAnalyticsAdapter::getInstance();
    // The three pairs hold two distinct keys. "level" is put first as 3 and later as 4, so the
    // Java map ends with two entries and level=4. Putting the pairs in reverse would leave
    // level=3.
    ASSERT_EQ(ErrorOf(analytics.sendEventByMap("level_end", {{"level", "3"}, {"result", "win"}, {"level", "4"}})), "");
    // A repeated key keeps its last value, so the puts ran in the host map's order.
    EXPECT_EQ(LastCall(), "AnalyticsManager.sendEventByMap(\"level_end\", java.util.HashMap{level=4, result=win})");

    // An empty list still reaches Java as an empty HashMap, not as null.
    ASSERT_EQ(ErrorOf(analytics.sendEventByMap("empty", {})), "");
    EXPECT_EQ(LastCall(), "AnalyticsManager.sendEventByMap(\"empty\", java.util.HashMap{})");
}

// Gives each test its own storage card: a path under the temporary directory that the Java layer
// reports as the SD card path. The directory is named here but not created, so its existence after
// a call shows that something was written.
class AlbumTest : public AdapterTest {
protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so the scenario and the card
        // directory live entirely within its lifetime.
        AdapterTest::SetUp();
        // The steady clock's tick count makes the name differ from one test to the next, so files
        // left by one do not show up in another.
        card = std::filesystem::temp_directory_path() /
               ("vanta-card-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        // The path is placed in the JSON as it is, without escaping, so it must not contain quotes
        // or backslashes.
        LoadScenario(R"({"sdCardPath": ")" + card.string() + R"("})");
    }
    void TearDown() override {
        // remove_all accepts a path that does not exist, which matters for the test that expects
        // the card never to be created.
        std::filesystem::remove_all(card);
        AdapterTest::TearDown();
    }
    std::filesystem::path card;
};

TEST_F(AlbumTest, SavedImageIsWrittenUnderTheCardAndAnnouncedToTheAlbum) {
    // The bytes include 0x89, which is above the ASCII range, and a zero. Code that treated the
    // image as text, or stopped at the first zero, would give a different file.
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0, 1, 2};
    auto saved = QVXInternalAdapter::getInstance().saveImageToAlbum("Pictures/Game", png);
    // There are two layers to open: the outer result tells whether the Java calls worked, the
    // inner optional whether a file was saved. Both are asserted before the path is dereferenced.
    ASSERT_TRUE(saved.ok()) << saved.error();
    ASSERT_TRUE(saved.value().has_value());
    const std::filesystem::path path = *saved.value();
    // Neither the card nor "Pictures/Game" exists beforehand, so the save has to create the whole
    // chain of folders.
    EXPECT_EQ(path.parent_path(), card / "Pictures/Game");
    EXPECT_EQ(path.extension(), ".png");
    // Four digits for the year and two for each of the other five fields make 4 + 5 * 2 = 14. Only
    // the length is checked, as the test does not know the exact second of the save.
    EXPECT_EQ(path.stem().string().size(), 14u);  // yyyyMMddHHmmss
    std::ifstream file(path, std::ios::binary);
    // Binary mode and istreambuf_iterator read the raw bytes, without newline translation or
    // skipped whitespace. The empty braces are the end-of-stream iterator.
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}), png);
    // The album is told the full path of the new file, and this is the last Java call of the
    // operation.
    EXPECT_EQ(LastCall(), "InternalInterfaceManager.refreshDCIM(\"" + path.string() + "\")");
}

// Joining with std::filesystem alone would not do: when the right side of "/" is absolute, the
// left side is discarded, so card / "/DCIM/Game" is just "/DCIM/Game". The leading slash has to be
// handled before such a join to stay under the card.
TEST_F(AlbumTest, AFolderWithALeadingSlashIsJoinedUnderTheCard) {
    const std::vector<std::uint8_t> png{1, 2, 3};
    auto saved = QVXInternalAdapter::getInstance().saveImageToAlbum("/DCIM/Game", png);
    ASSERT_TRUE(saved.ok()) << saved.error();
    ASSERT_TRUE(saved.value().has_value());
    // The returned path may keep a doubled separator from the join, so it is normalised before the
    // comparison; "card//DCIM/Game" and "card/DCIM/Game" then count as equal.
    EXPECT_EQ(std::filesystem::path(*saved.value()).parent_path().lexically_normal(), card / "DCIM/Game");
    // Looks the file up through a path built from the card itself, so the test does not rely on
    // the returned folder alone.
    EXPECT_TRUE(std::filesystem::exists(card / "DCIM/Game" / std::filesystem::path(*saved.value()).filename()));
}

TEST_F(AlbumTest, NothingIsWrittenForMissingDataOrAFolderOutsideTheCard) {
    const std::vector<std::uint8_t> png{1, 2, 3};
    struct Case {
        const char* name;
        std::string dir;
        std::vector<std::uint8_t> data;
    };
    // The first row has a good folder but no data; the others have data but a folder that climbs
    // out. "Pictures/../../outside" goes down one level and up two, so it ends beside the card
    // even though it starts with a normal folder name.
    const std::vector<Case> cases = {
        {"no bytes", "Pictures", {}},
        {"parent folder", "../outside", png},
        {"parent folder after a leading slash", "/../outside", png},
        {"parent folder deeper down", "Pictures/../../outside", png},
    };
    for (const auto& saveCase : cases) {
        SCOPED_TRACE(saveCase.name);
        auto saved = QVXInternalAdapter::getInstance().saveImageToAlbum(saveCase.dir, saveCase.data);
        // A refused save is not an error: the result is ok and the optional inside is empty. Only
        // a failed Java call would make it not ok.
        ASSERT_TRUE(saved.ok()) << saved.error();
        EXPECT_EQ(saved.value(), std::nullopt);
        // The card path is fetched even when there are no bytes, and refreshDCIM is not reached.
        // Moving the data check ahead of the path lookup would change the last call and break the
        // first row.
        EXPECT_EQ(LastCall(), "InternalInterfaceManager.getSdCardPath()");
    }
    // Checked after the loop, so it covers every row: not even the card folder may be created
    // before the input is accepted.
    EXPECT_FALSE(std::filesystem::exists(card));
}

// These calls go through the bridge directly, with an activity object from AndroidHelper, so
// method name, arguments and result kind are given by hand and must match the Java method.
TEST_F(AdapterTest, ActivityCallsReachTheCurrentActivityAndThePlayerActivity) {
    auto activity = AndroidHelper::getObj();
    ASSERT_TRUE(activity.ok()) << activity.error();
    ASSERT_TRUE(bridge().CallMethod(activity.value(), "setCanShowAd", {true}, JavaResultKind::None).ok());
    EXPECT_EQ(LastCall(), "VantaPlayerActivity.setCanShowAd(true)");
    ASSERT_TRUE(bridge().CallMethod(activity.value(), "quitGame", {}, JavaResultKind::None).ok());
    EXPECT_EQ(LastCall(), "VantaPlayerActivity.quitGame()");

    // A new scenario is loaded midway; the activity asked for afterwards must answer from it,
    // which gives false for GetHasVibrator.
    LoadScenario(R"({"hasVibrator": false})");
    auto player = AndroidHelper::getVantaPlayerActivity();
    ASSERT_TRUE(player.ok()) << player.error();
    EXPECT_FALSE(ResultAsBool(bridge().CallMethod(player.value(), "GetHasVibrator", {}, JavaResultKind::Boolean)).value());
    // The width is spelled out because the argument's type selects the Java signature:
    // std::int64_t gives J, where a plain int would look for a method taking I. The trailing L in
    // the expected text confirms that a long arrived.
    ASSERT_TRUE(bridge().CallMethod(player.value(), "VibrateCall", {std::int64_t{250}}, JavaResultKind::None).ok());
    EXPECT_EQ(LastCall(), "VantaPlayerActivity.VibrateCall(250L)");
}

TEST_F(AdapterTest, AnErrorOnTheJavaSideReachesTheCallerOfTheOperation) {
    // Entries in failOn are written as class and method, and make just that Java method throw.
    LoadScenario(R"({"failOn": ["AdsManager.showAd"]})");
    auto shown = QVXAdsVantaAdapter::getInstance().showAd(2724);
    ASSERT_FALSE(shown.ok());
    EXPECT_NE(shown.error().find("showAd(I)Z"), std::string::npos) << shown.error();
    EXPECT_NE(shown.error().find("java.lang.IllegalStateException"), std::string::npos) << shown.error();
    // With JNI, an exception left pending spoils the calls that follow. A different operation
    // succeeding right afterwards shows that the failure was cleared and stays with the call that
    // caused it.
    EXPECT_TRUE(QVXAdsVantaAdapter::getInstance().StartAdsRequests().ok());
}

// One scenario, the operation that sets it off, and the messages that should come back. The
// expected list does double duty: it names the methods to register handlers for, and gives the
// exact order and payloads to compare with.
struct CallbackCase {
    const char* name;
    std::string scenario;
    std::function<std::string()> call;
    std::vector<std::pair<std::string, std::string>> expected;  // method, payload
};

TEST_F(AdapterTest, ServicesCallTheRegisteredReceiverBackInOrder) {
    const std::string receiver = "[PluginManager]";
    // Each service keeps its own receiver name, so all three are told. This happens once, ahead of
    // the loop: loading a scenario for each case must leave the names in place, or the callbacks
    // would not reach the handlers.
    ASSERT_TRUE(QVXInternalAdapter::getInstance().setGameObjName(receiver).ok());
    ASSERT_TRUE(QVXAdsVantaAdapter::getInstance().setGameObjName(receiver).ok());
    ASSERT_TRUE(QVXPermissionAdapter::getInstance().setGameObjectName(receiver).ok());
    ASSERT_TRUE(QVXAdsVantaAdapter::getInstance().StartAdsRequests().ok());
    // Values travel from scenario to payload: the ad's item "coins" and amount 5 return as
    // item_name and amount, and the permission request code 100 returns as the text "100". The
    // picked path keeps its double slash, so it is passed on as given. In the microphone case the
    // second entry lists its keys in another order, yet both payloads read volume, state, error.
    // JSON payloads are compared as text, so key order and spacing count.
    const std::vector<CallbackCase> cases = {
        {"rewarded ad", R"({"ads": {"2724": {"item": "coins", "amount": 5}}})",
         [] { return ErrorOf(QVXAdsVantaAdapter::getInstance().showAd(2724)); },
         {{"OnAdsLoaded", R"({"ad_type":2724,"ad_id":"reference-2724","error_msg":""})"},
          {"OnAdsExpanded", R"({"ad_type":2724,"ad_id":"reference-2724","error_msg":""})"},
          {"OnRewarded", R"({"item_name":"coins","amount":5,"isskipped":0})"},
          {"OnAdsWillCollapse", R"({"ad_type":2724,"ad_id":"reference-2724","error_msg":""})"},
          {"OnAdsCollapsed", R"({"ad_type":2724,"ad_id":"reference-2724","error_msg":""})"}}},
        {"rewarded video that fails", R"({"ads": {"2724": {"outcome": "failed"}}})",
         [] { return ErrorOf(QVXAdsVantaAdapter::getInstance().showAd(2724)); },
         {{"OnAdsFailed", R"({"ad_type":2724,"ad_id":"reference-2724","error_msg":"VIDEO_PLAYBACK_ERROR"})"}}},
        {"permission denied", R"({"permissions": "denied"})",
         [] { return ErrorOf(QVXPermissionAdapter::getInstance().requestRuntimePermissions(100, 0x800000)); },
         {{"onPermissionDenied", "100"}}},
        {"picked image", R"({"pickedImagePath": "/card//DCIM/a.png"})",
         [] { return ErrorOf(QVXInternalAdapter::getInstance().pickImageFromAlbum()); },
         {{"OnPickImageFinished", R"({"path":"/card//DCIM/a.png"})"}}},
        {"microphone", R"({"microphoneIntervalMs": 5, "microphone": [{"volume": 40, "state": "OK"}, {"state": "BLOWED", "volume": 90}]})",
         [] { return ErrorOf(QVXInternalAdapter::getInstance().startToCheckMicrophone()); },
         {{"MicrophoneStatusInfo", R"({"volume":40,"state":"OK","error":""})"},
          {"MicrophoneStatusInfo", R"({"volume":90,"state":"BLOWED","error":""})"}}},
        {"upgrade asked", R"({"needUpgrade": true})",
         [] { return ErrorOf(QVXInternalAdapter::getInstance().checkAppVersion()); },
         {{"OnNeedUpgradeVersion", "true"}}},
    };
    for (const auto& callbackCase : cases) {
        SCOPED_TRACE(callbackCase.name);
        // The wait at the end of a case stops once enough messages are in, so some may still be on
        // their way. Settling comes before the new scenario and handlers, which keeps a late
        // message out of the next case.
        SettleCallbacks();
        LoadScenario(callbackCase.scenario);
        // Declared before the registrations on purpose of lifetime: locals are destroyed in
        // reverse order, so the registrations go first and the list that the handlers refer to
        // outlives them.
        std::vector<std::pair<std::string, std::string>> received;
        std::vector<SendMessage::Registration> registrations;
        for (const auto& [method, payload] : callbackCase.expected) {
            // A method can be expected more than once, as MicrophoneStatusInfo is. The first entry
            // registers a handler and the second is skipped, so each message is recorded once.
            if (SendMessage::HasReceiver(receiver, method)) continue;
            // The method name is copied into the handler under a new name, as C++17 does not let a
            // lambda capture a structured binding directly. The list is captured by reference so
            // that all handlers append to the same one, which preserves the order across methods.
            registrations.push_back(SendMessage::Register(receiver, method, [&received, m = method](const std::string& p) {
                received.emplace_back(m, p);
            }));
        }
        ASSERT_EQ(callbackCase.call(), "");
        // Callbacks arrive after the operation has returned, so they are pumped until the count is
        // reached. Using >= lets the wait end even if too many arrive, and the comparison below
        // then reports the surplus. On a timeout the messages sent so far are printed.
        ASSERT_TRUE(DeliverUntil([&] { return received.size() >= callbackCase.expected.size(); })) << SentMessages();
        EXPECT_EQ(received, callbackCase.expected);
    }
}

}  // namespace
}  // namespace vanta::test

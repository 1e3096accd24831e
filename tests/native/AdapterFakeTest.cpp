// The adapters over the fake bridge: lookups happen once, answers are shaped as the operations
// promise, and failures reach the caller.
#include <gtest/gtest.h>

#include "native/fake/FakeJavaBridge.h"
#include "services/native/AndroidHelper.h"
#include "services/native/IOSNative.h"
#include "services/native/QVXAdsVantaAdapter.h"
#include "services/native/QVXInternalAdapter.h"
#include "services/native/QVXMoreGamesAdapter.h"

namespace vanta {
namespace {

// Every test gets a fresh fake with empty records. The test keeps its own pointer to script
// answers and read the calls, and TearDown uninstalls the bridge so it does not leak into the next
// test.
class AdapterFakeTest : public ::testing::Test {
protected:
    void SetUp() override { SetJavaBridge(fake); }
    void TearDown() override { SetJavaBridge(nullptr); }
    std::shared_ptr<FakeJavaBridge> fake = std::make_shared<FakeJavaBridge>();
};

TEST_F(AdapterFakeTest, ServiceObjectIsLookedUpOnceAndKept) {
    auto& ads = QVXAdsVantaAdapter::getInstance();
    ASSERT_TRUE(ads.showAd(2720).ok());
    ASSERT_TRUE(ads.removeAd(2720).ok());
    ASSERT_TRUE(ads.StartAdsRequests().ok());
    // Three operations but two lookups, one for the class and one for its instance field. The
    // adapter is reached through a shared instance, so an object kept from an earlier test's
    // bridge must not be reused here.
    EXPECT_EQ(fake->lookups(), (std::vector<std::string>{"FindClass com.common.android.ads.AdsManager",
                                                         "GetStaticObjectField com.common.android.ads.AdsManager.instance"}));
    ASSERT_EQ(fake->calls().size(), 3u);
    // StartAdsRequests goes out under a different name on the Java side.
    EXPECT_EQ(fake->calls()[2].method, "recoveryAds");
}

TEST_F(AdapterFakeTest, TheCurrentActivityIsReadAtEachUse) {
    ASSERT_TRUE(AndroidHelper::getObj().ok());
    ASSERT_TRUE(AndroidHelper::getObj().ok());
    // Two lookups per read, repeated for the second. The activity can be replaced while the app
    // runs, so a kept one could be stale.
    EXPECT_EQ(fake->lookups().size(), 4u);
}

TEST_F(AdapterFakeTest, AMissingServiceClassReachesTheCallerAsAnError) {
    fake->RemoveClass(AndroidHelper::moregamesManagerClassName);
    auto path = QVXMoreGamesAdapter::getInstance().getButtonImagePath();
    ASSERT_FALSE(path.ok());
    EXPECT_NE(path.error().find("com.common.android.moregame.MoreGames"), std::string::npos) << path.error();
    // The failed class lookup ends the operation before a method is called.
    EXPECT_TRUE(fake->calls().empty());
}

TEST_F(AdapterFakeTest, NoInstalledBridgeIsAnErrorNotACrash) {
    // Undoes what SetUp installed. The adapter must report the missing bridge as an error value
    // even if it worked with one before.
    SetJavaBridge(nullptr);
    auto shown = QVXAdsVantaAdapter::getInstance().showAd(2720);
    ASSERT_FALSE(shown.ok());
    EXPECT_EQ(shown.error(), "no Java bridge installed");
}

TEST_F(AdapterFakeTest, IconPathsKeepOnlyTheNonEmptyPieces) {
    // An empty string and a null answer both mean no list at all, which is nullopt rather than an
    // empty vector, and neither counts as an error.
    struct Case {
        JavaValue answer;
        std::optional<std::vector<std::string>> expected;
    };
    const std::vector<Case> cases = {
        {std::string("/a.png,,/b.png,"), std::vector<std::string>{"/a.png", "/b.png"}},
        {std::string(",/only.png"), std::vector<std::string>{"/only.png"}},
        {std::string(""), std::nullopt},
        {std::monostate{}, std::nullopt},
    };
    for (const auto& iconCase : cases) {
        // Scripting the same method again replaces the previous answer, so one fake serves all
        // four cases.
        fake->Answer(AndroidHelper::moregamesManagerClassName, "getIconsPathForVntaa3D", iconCase.answer);
        auto paths = QVXMoreGamesAdapter::getInstance().getIconsPath();
        ASSERT_TRUE(paths.ok()) << paths.error();
        EXPECT_EQ(paths.value(), iconCase.expected);
    }
}

TEST_F(AdapterFakeTest, ResultOfTheWrongKindIsAnError) {
    // A string stands where a boolean is due; it must not be converted, and the error names the
    // expected kind.
    fake->Answer(AndroidHelper::internalClassName, "isTablet", std::string("yes"));
    auto tablet = QVXInternalAdapter::getInstance().isTablet();
    ASSERT_FALSE(tablet.ok());
    EXPECT_NE(tablet.error().find("boolean"), std::string::npos);
}

TEST_F(AdapterFakeTest, UpdateUserDataIsTrueWhateverTheNativeAnswer) {
    EXPECT_TRUE(QVXInternalAdapter::getInstance().updateUserData("{}").value());
    ASSERT_EQ(fake->CallsTo("updateUserData").size(), 1u);
    // The signature ends in V, so the Java method returns nothing and the true above comes from
    // the adapter itself.
    EXPECT_EQ(fake->CallsTo("updateUserData")[0].signature, "(Ljava/lang/String;)V");
}

TEST_F(AdapterFakeTest, SavingWithoutBytesAsksOnlyForTheCardPath) {
    fake->Answer(AndroidHelper::internalClassName, "getSdCardPath", std::string("/nonexistent-card"));
    auto saved = QVXInternalAdapter::getInstance().saveImageToAlbum("Pictures", {});
    ASSERT_TRUE(saved.ok());
    // No bytes means nothing to save: the call succeeds but carries no path, and the made-up card
    // folder is not needed.
    EXPECT_EQ(saved.value(), std::nullopt);
    ASSERT_EQ(fake->calls().size(), 1u);
    EXPECT_EQ(fake->calls()[0].method, "getSdCardPath");
}

// These run without the fixture, so no bridge is installed for them; the haptic call passes simply
// by returning.
TEST(IOSNativeTest, StubsAnswerTheirFixedValues) {
    EXPECT_FALSE(IOSNative::GreaterIOS_14());
    EXPECT_FALSE(IOSNative::DeviceIsPhone());
    IOSNative::StartHapticFeedback(1);
}

}  // namespace
}  // namespace vanta

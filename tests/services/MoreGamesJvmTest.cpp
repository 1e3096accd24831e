// The more-games button against the reference native layer in a real JVM: the icon paths and the
// button image it names, the icon changes and the click it is told of, its page's appear and
// disappear callbacks, and the images-finished callback after a refresh.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/image/Sprite.h"
#include "engine/image/Texture2D.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RegisterUi.h"
#include "services/ServiceComponents.h"
#include "services/facades/MoreGameManagerScript.h"
#include "services/moregames/MoreGameButton.h"
#include "services/plugin/PluginManager.h"
#include "tests/native/JvmTestSupport.h"
#include "tests/support/EngineHarness.h"

namespace fs = std::filesystem;

// Drives the button component through a real Java bridge: PNG files written to a temporary folder
// serve as icons and button image, and a JSON scenario tells the Java side which paths to hand
// out. Java answers after a delay on its own threads, so the test steps engine frames until the
// expected state appears, then compares both component state and the calls recorded on the Java
// side. The fixture sets the platform and data path before it creates the engine and the manager,
// and undoes this in TearDown.
class MoreGamesJvmTest : public vanta::test::JvmTest {
protected:
    void SetUp() override {
        JvmTest::SetUp();
        // SetUp overwrites the platform and data path of this process-wide object, so the copy
        // lets TearDown restore it for tests that run later in the same process.
        savedApp_ = vanta::App();
        vanta::App().platform = vanta::PlatformKind::Android;
        vanta::App().dataPath = fs::path(VANTA_SOURCE_DIR) / "content" / "app";
        engine_ = std::make_unique<vanta::Engine>(std::make_unique<vanta::ManualClock>(1.0 / 60.0));
        log_ = std::make_unique<vanta::test::LogRecorder>();
        vanta::RegisterUiComponents();
        RegisterServiceComponents();
        folder_ = fs::temp_directory_path() / ("vanta-moregames-jvm-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        auto& object = vanta::SceneObject::Create("manager");
        // The object is inactive while the component is added, so autoShowBanner is already false
        // when activation starts the manager.
        object.SetActive(false);
        object.AddComponent<PluginManager>().autoShowBanner = false;
        object.SetActive(true);
    }
    void TearDown() override {
        // The recorder and engine go before the folder and the application state, so shutdown
        // still sees the settings and files the test ran with.
        log_.reset();
        engine_.reset();
        fs::remove_all(folder_);
        vanta::App() = savedApp_;
        JvmTest::TearDown();
    }
    // The width acts as the image's identity: the test recognises a loaded texture by it. The
    // temporary stream closes at the end of its statement, so the file is complete before its path
    // is returned.
    std::string Png(const std::string& name, int width) {
        const auto png = vanta::Texture2D(width, 2).EncodeToPNG();
        std::ofstream(folder_ / name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
        return (folder_ / name).string();
    }
    // Frames, with a little real time for the Java side's callback threads.
    bool StepUntil(const std::function<bool()>& condition) {
        // The deadline uses real time because the engine's manual clock says nothing about how
        // long Java takes. The condition is checked before each step, and a timeout returns false,
        // which callers turn into a failure with ASSERT_TRUE.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            engine_->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // A substring search over the recorded calls, so an open-ended prefix matches too; it proves
    // neither order nor count.
    bool Called(const std::string& call) { return AllCalls().find(call) != std::string::npos; }

    std::unique_ptr<vanta::Engine> engine_;
    std::unique_ptr<vanta::test::LogRecorder> log_;

private:
    vanta::Application savedApp_;
    fs::path folder_;
};

TEST_F(MoreGamesJvmTest, TheButtonShowsWhatTheNativeSideNamesAndHearsItsCallbacks) {
    const std::string button = Png("button.png", 30);
    const std::string first = Png("first.png", 11), second = Png("second.png", 12);
    LoadScenario(nlohmann::json{{"callbackDelayMs", 10},
                                {"moreGames", {{"iconsPath", first + ",," + second + ","}, {"buttonImagePath", button}}}}
                     .dump());
    auto* object = MoreGameButton::ShowMoreGameBtn();
    ASSERT_NE(object, nullptr);
    auto& moreGames = *object->GetComponent<MoreGameButton>();
    engine_->Step();

    EXPECT_TRUE(Called("MoreGames.setGameObjName(\"[MoreGameButton]\")")) << AllCalls();
    EXPECT_TRUE(Called("AnalyticsManager.sendEventByMap(\"moregame_show\"")) << AllCalls();
    ASSERT_TRUE(moreGames.icons);
    // The scenario's path string splits at its commas into first, empty, second, empty; the two
    // non-empty pieces remain, in order.
    EXPECT_EQ(*moreGames.icons, (std::vector<std::string>{first, second}));
    ASSERT_TRUE(moreGames.m_Image->sprite);
    EXPECT_EQ(moreGames.m_Image->sprite->texture()->width(), 30);
    EXPECT_EQ(moreGames.m_Image->sprite->pivot(), glm::vec2(0.285f, 0.285f));
    // Gives 0 until the child image has a sprite, so it can be polled while the icon is still
    // loading.
    auto iconWidth = [&] {
        auto& sprite = moreGames.m_childImage->sprite;
        return sprite ? sprite->texture()->width() : 0;
    };
    ASSERT_TRUE(StepUntil([&] { return iconWidth() == 11 || iconWidth() == 12; }));
    // No frame is stepped between here and the click below, so the index cannot move on before it
    // is compared.
    const int shown = moreGames.m_showingIconIndex;
    EXPECT_TRUE(Called("MoreGames.moreGameIconChanged(" + std::to_string(shown) + ")")) << AllCalls();

    std::vector<std::string> seen;
    moreGames.OnMoreGameAppear.AddListener(vanta::Delegate<>({&seen, {1, 0}}, [&] { seen.push_back("appear"); }));
    moreGames.OnMoreGameDisappear.AddListener(vanta::Delegate<>({&seen, {2, 0}}, [&] { seen.push_back("disappear"); }));
    moreGames.OnMoreGameButtonClickedWithIndex.Clear();
    moreGames.OnMoreGameButtonClick();
    EXPECT_EQ(LastCall(), "MoreGames.clickedMoreGameButton(" + std::to_string(shown) + ")");
    PluginManager::Instance().moreGame().show(MGAT_BOUNCE);
    EXPECT_EQ(LastCall(), "MoreGames.show(1)");
    ASSERT_TRUE(StepUntil([&] { return seen.size() == 2; })) << SentMessages();
    EXPECT_EQ(seen, (std::vector<std::string>{"appear", "disappear"}));

    // Earlier refreshes may have logged this line already, so the check is for exactly one more.
    const int showsBefore = log_->Count(">>>>>>Show More Games");
    PluginManager::Instance().moreGame().refresh();
    EXPECT_EQ(LastCall(), "MoreGames.init()");
    ASSERT_TRUE(StepUntil([&] { return log_->Count(">>>>>>Show More Games") == showsBefore + 1; })) << SentMessages();
    SettleCallbacks();
}

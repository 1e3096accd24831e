// The shipped host on the packed demo content (the build's app data and its published version)
// against a loopback content server: the platforms without a native layer run the launch the way a
// phone does, reach the content's Main() and switch to its main page within the launch budget.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/host/HostRunner.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/net/WebRequest.h"
#include "tests/support/ContentServer.h"

namespace {

namespace fs = std::filesystem;

constexpr double kLaunchBudgetSeconds = 25.0;
// The demo's main script announces each start and each scene it comes up in.
const std::string kMainOnTheLaunchPage = "Demo: Main() started in scene MainApp_LaunchPage";
const std::string kMainPageLoaded = "Demo: scene loaded: MainPage";

class HostLaunchTest : public ::testing::TestWithParam<vanta::PlatformKind> {
protected:
    HostLaunchTest() : savedApp_(vanta::App()) {
        std::random_device random;
        folder_ = fs::temp_directory_path() / ("vanta-host-launch-" + std::to_string(random()));
        // Loopback answers arrive between frames of the fixed clock.
        vanta::WebRequest::SetPollWaitMilliseconds(2);
        subscription_ = vanta::Log::Subscribe([this](const vanta::LogLine& line) { Watch(line); });
    }
    ~HostLaunchTest() override {
        vanta::Log::Unsubscribe(subscription_);
        vanta::WebRequest::SetPollWaitMilliseconds(0);
        vanta::App() = savedApp_;
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Records what the run said and ends it once the main page is up.
    void Watch(const vanta::LogLine& line) {
        lines.push_back(line.text);
        if (line.type == vanta::LogType::Exception) problems.push_back(line.text);
        if (line.text.find(kMainPageLoaded) != std::string::npos && !mainPageAt) {
            mainPageAt = vanta::Time::time();
            vanta::Engine::Current().RequestQuit();
        }
    }
    bool Said(const std::string& fragment) const {
        for (const auto& text : lines) {
            if (text.find(fragment) != std::string::npos) return true;
        }
        return false;
    }

    vanta::host::HostOptions Options(const vanta::test::ContentServer& server) const {
        vanta::host::HostOptions options;
        options.platform = GetParam();
        options.dataPath = VANTA_TEST_APP_DATA;
        options.persistentDataPath = folder_ / "persistent";
        options.temporaryCachePath = folder_ / "cache";
        options.contentServer = server.BaseUrl() + "/";
        options.fixedFrameDelta = 1.0 / 60.0;
        // Well past the budget: a launch that waits it out shows as a late main page, not a hang.
        options.frames = static_cast<long>(2 * kLaunchBudgetSeconds * 60);
        options.quiet = std::getenv("VANTA_TEST_QUIET") != nullptr;
        return options;
    }

    std::vector<std::string> lines;
    std::vector<std::string> problems;
    std::optional<double> mainPageAt;

private:
    vanta::Application savedApp_;
    fs::path folder_;
    vanta::Log::SubscriptionId subscription_ = 0;
};

TEST_P(HostLaunchTest, TheLaunchReachesMainAndTheMainPageWithinTheBudget) {
    vanta::test::ContentServer server{fs::path(VANTA_TEST_DEMO_SERVER)};
    ASSERT_EQ(vanta::host::RunHost(Options(server)), 0);

    EXPECT_TRUE(Said("AddNetworkCheckCallBack"));
    EXPECT_TRUE(Said("Network is OK")) << "the network counts as ready at once";
    EXPECT_TRUE(Said("home_loading_finish normal")) << "the update ran against the server and found it current";
    EXPECT_TRUE(Said(kMainOnTheLaunchPage));
    ASSERT_TRUE(mainPageAt.has_value()) << "the main page never came up";
    EXPECT_LT(*mainPageAt, kLaunchBudgetSeconds);
    EXPECT_GT(server.RequestCount("/file/kivra314/ios/test/2/mainapp.txt"), 0u);
    EXPECT_TRUE(problems.empty()) << problems.front();
}

INSTANTIATE_TEST_SUITE_P(WithoutNativeLayer, HostLaunchTest,
                         ::testing::Values(vanta::PlatformKind::Desktop, vanta::PlatformKind::IOS),
                         [](const auto& info) { return std::string(vanta::ToString(info.param)); });

}  // namespace

// The shipped host draws what it runs: the desktop launch against a loopback content server, drawn
// offscreen, records the launch page with its loading bar and ends on the demo's main page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/host/HostRunner.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/image/ImageCodec.h"
#include "engine/net/WebRequest.h"
#include "tests/support/ContentServer.h"

namespace {

namespace fs = std::filesystem;

// The opening of the file is not checked here: one that cannot be read gives an empty byte vector.
// Callers test the returned optional before they look at a pixel.
std::optional<vanta::DecodedImage> ReadPng(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto decoded = vanta::DecodeImage(bytes);
    return decoded.image;
}

// Each colour channel may differ by up to 3, and alpha is not compared. A red of 64 thus matches
// 61 to 67.
bool Near(vanta::Color32 a, vanta::Color32 b) {
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

// Pixels lie row after row, so (460, 180) in an image 540 wide is index 180 * 540 + 460 = 97660.
// There is no range check: x and y must lie inside the image.
vanta::Color32 At(const vanta::DecodedImage& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

class HostPictureTest : public ::testing::Test {
protected:
    HostPictureTest() : savedApp_(vanta::App()) {
        std::random_device random;
        // The random suffix keeps test processes that run side by side out of each other's
        // folders.
        folder_ = fs::temp_directory_path() / ("vanta-host-picture-" + std::to_string(random()));
        // This setting is process-wide, so the destructor sets it back to 0.
        vanta::WebRequest::SetPollWaitMilliseconds(2);
        subscription_ = vanta::Log::Subscribe([](const vanta::LogLine& line) {
            // The run ends with the frame that shows the main page.
            if (line.text.find("Demo: scene loaded: MainPage") != std::string::npos) vanta::Engine::Current().RequestQuit();
        });
    }
    ~HostPictureTest() override {
        vanta::Log::Unsubscribe(subscription_);
        vanta::WebRequest::SetPollWaitMilliseconds(0);
        vanta::App() = savedApp_;
        // With an error_code remove_all reports a failure there instead of throwing, which a
        // destructor must not do.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;

private:
    vanta::Application savedApp_;
    vanta::Log::SubscriptionId subscription_ = 0;
};

TEST_F(HostPictureTest, DesktopLaunchRecordsTheLaunchPageAndEndsOnTheMainPage) {
    vanta::test::ContentServer server{fs::path(VANTA_TEST_DEMO_SERVER)};
    vanta::host::HostOptions options;
    options.platform = vanta::PlatformKind::Desktop;
    options.dataPath = VANTA_TEST_APP_DATA;
    options.persistentDataPath = folder_ / "persistent";
    options.temporaryCachePath = folder_ / "cache";
    options.contentServer = server.BaseUrl() + "/";
    options.fixedFrameDelta = 1.0 / 60.0;
    // At 1/60 second a frame, 1500 frames are 25 simulated seconds. This is the upper limit; the
    // subscription normally ends the run earlier, at the main page.
    options.frames = 25 * 60;
    options.quiet = std::getenv("VANTA_TEST_QUIET") != nullptr;
    options.screenWidth = 540;
    options.screenHeight = 960;
    options.screenshot = folder_ / "main.png";
    options.recordFolder = folder_ / "frames";
    options.recordEvery = 5;
    ASSERT_EQ(vanta::host::RunHost(options), 0);

    // The demo's pages at 540 x 960 (half their 1080 x 1920 design): the launch page's bar track
    // spans x 70..470 at y 180; the main page has a dark header and four tiles.
    const vanta::Color32 track{64, 69, 92, 255}, header{23, 28, 51, 255}, red{219, 66, 66, 255},
        yellow{242, 199, 64, 255};
    bool launchPageWithBar = false;
    int frames = 0;
    // The directory is read in no particular order, so the loop only asks whether some frame shows
    // the page, not when it came.
    for (const auto& entry : fs::directory_iterator(options.recordFolder)) {
        ++frames;
        auto image = ReadPng(entry.path());
        ASSERT_TRUE(image) << entry.path();
        ASSERT_EQ(image->width, 540);
        // Both samples must match in the same frame. x 460 lies 10 pixels inside the track's right
        // end at 470, and (270, 480) is the middle of the picture.
        if (Near(At(*image, 460, 180), track) && Near(At(*image, 270, 480), header)) launchPageWithBar = true;
    }
    EXPECT_GT(frames, 1);
    EXPECT_TRUE(launchPageWithBar) << "no recorded frame shows the launch page with its loading bar";

    auto main = ReadPng(options.screenshot);
    ASSERT_TRUE(main) << "no screenshot";
    // The size is asserted before the samples below, because At would read past the pixels of a
    // smaller image.
    ASSERT_EQ(main->width, 540);
    ASSERT_EQ(main->height, 960);
    EXPECT_TRUE(Near(At(*main, 20, 940), header));
    EXPECT_TRUE(Near(At(*main, 170, 580), red));
    EXPECT_TRUE(Near(At(*main, 370, 380), yellow));
}

}  // namespace

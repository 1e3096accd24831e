// Textures from web requests: file URLs that read exactly the named file, and the texture or the
// reason there is none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Time.h"
#include "engine/image/Texture2D.h"
#include "engine/net/TextureRequest.h"
#include "engine/net/WebRequest.h"
#include "tests/support/ContentServer.h"

namespace vanta {
namespace {
namespace fs = std::filesystem;
using test::ContentServer;

// Only the dimensions matter to the tests, so the pixels stay as the constructor leaves them.
std::vector<std::uint8_t> Png(int width, int height) { return Texture2D(width, height).EncodeToPNG(); }

// Gives up after 3000 pumps, 48 s on the engine clock, and may then return an unfinished request,
// which TextureFromRequest reports as an error.
std::shared_ptr<WebRequest> Fetch(const std::string& url) {
    auto request = WebRequest::Get(url);
    request->Send();
    for (int i = 0; i < 3000 && !request->isDone(); ++i) {
        Time::Mutable().unscaledTime += 0.016;
        WebRequest::PumpAll();
    }
    return request;
}

class TextureRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        // The poll wait is static, so TearDown has to set it back for later tests.
        WebRequest::SetPollWaitMilliseconds(5);
    }
    void TearDown() override {
        WebRequest::AbortAll();
        WebRequest::SetPollWaitMilliseconds(0);
    }
    ContentServer server;
};

TEST_F(TextureRequestTest, AFileUrlReadsExactlyTheNamedFile) {
    // "%41" would read "A" and "#" or "?" would end the path if the name went into the URL raw.
    const auto folder = server.root() / "icons dir";
    fs::create_directories(folder);
    // The widths differ so that a mix-up shows: if "100%41.png" were decoded to "100A.png", the
    // width would be 9 instead of 4.
    const struct {
        const char* name;
        int width;
    } files[] = {{"plain.png", 3}, {"100%41.png", 4}, {"100A.png", 9}, {"a#b.png", 5}, {"q?.png", 6}, {"图标.png", 7}};
    for (const auto& file : files) {
        const auto png = Png(file.width, 2);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is fetched.
        std::ofstream(folder / file.name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    }
    // Fetching starts once the whole set exists, so a wrongly decoded name would find a real file.
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string url = FileUrl(folder / file.name);
        EXPECT_EQ(url.rfind("file:///", 0), 0u) << url;
        auto download = TextureFromRequest(*Fetch(url));
        ASSERT_TRUE(download) << download.error;
        EXPECT_EQ(download.texture->width(), file.width);
    }
    EXPECT_EQ(FileUrl("/a b/c"), "file:///a%20b/c");
}

TEST_F(TextureRequestTest, FailuresGiveTheirReason) {
    server.WriteFile("icon.png", Png(8, 8));
    // The name ends in .png but the body is HTML, so the verdict has to come from the bytes.
    server.WriteFile("page.png", "<html>not an image</html>");
    auto fine = TextureFromRequest(*Fetch(server.Url("/icon.png")));
    ASSERT_TRUE(fine) << fine.error;
    EXPECT_EQ(fine.texture->height(), 8);

    EXPECT_EQ(TextureFromRequest(*Fetch(server.Url("/missing.png"))).error, "HTTP 404");
    EXPECT_EQ(TextureFromRequest(*Fetch(server.Url("/page.png"))).error, "the body is not a PNG or JPEG image");
    auto missingFile = TextureFromRequest(*Fetch(FileUrl(server.root() / "nothing.png")));
    EXPECT_FALSE(missingFile);
    EXPECT_FALSE(missingFile.error.empty());
    // Never sent, so it cannot be done.
    auto idle = WebRequest::Get(server.Url("/icon.png"));
    EXPECT_EQ(TextureFromRequest(*idle).error, "the request has not finished");
}

}  // namespace
}  // namespace vanta

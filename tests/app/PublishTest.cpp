#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/pack/Pack.h"
#include "engine/crypto/Signature.h"
#include "engine/io/Archive.h"
#include "tests/engine/bundle/BundleTestFiles.h"

namespace vanta::pack {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// MD5 of "abc" (RFC 1321 test suite).
constexpr const char* kMd5Abc = "900150983cd24fb0d6963f7d28e17f72";

void Touch(const fs::path& file) {
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::hours(30));
}

// Zip entry times count in steps of two seconds: packing again after the next step shows whether
// the packing time leaks into the archive.
void WaitForTheNextZipTimeStep() {
    using namespace std::chrono;
    const auto step = [] { return duration_cast<seconds>(system_clock::now().time_since_epoch()).count() / 2; };
    const auto start = step();
    while (step() == start) std::this_thread::sleep_for(milliseconds(20));
}

struct PublishFixture : ::testing::Test {
    TempFolder folder;
    fs::path content = folder / "built";
    fs::path subApps = folder / "subapps";
    fs::path server = folder / "server";

    void SetUp() override {
        WriteFile(content / "mainapp/commonbgm.vanta3d", "abc");
        WriteFile(content / "mainapp/mainapp", "manifest");
        WriteFile(content / "lua/lua_comm.vanta3d", "lua comm");
        WriteFile(subApps / "level_1/main.lua", "print('level_1')");
        WriteFile(subApps / "level_1raw/intro.txt", "raw text");
        WriteFile(subApps / "level_2/main.lua", "not published");
    }

    PublishRequest Request() const {
        PublishRequest request;
        request.contentDir = content;
        request.serverDir = server;
        request.platform = "android";
        request.mode = "test";
        request.version = 3;
        request.subApps = {{"level_1", subApps}};
        return request;
    }
    fs::path Root() const { return server / "file/kivra314/android/test/3"; }
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, text.size()) << "the last line has no line end";
    return lines;
}

std::vector<std::string> EntryNames(const fs::path& archive) {
    auto opened = ZipArchive::OpenFile(archive);
    EXPECT_TRUE(opened.isOpen()) << archive << ": " << opened.error();
    return opened.entryNames();
}

TEST_F(PublishFixture, WritesThePackageTheSubAppAndTheirListsInTheServerLayout) {
    auto published = Publish(Request());
    ASSERT_TRUE(published) << published.error;

    const fs::path root = Root();
    EXPECT_EQ(ReadFile(root / "mainapp/commonbgm.vanta3d"), "abc");
    EXPECT_EQ(ReadFile(root / "level_1raw/intro.txt"), "raw text");
    EXPECT_FALSE(fs::exists(root / "level_2")) << "only the named sub-apps are published";

    // Each line: path, MD5 and the file's size in bytes.
    auto line = [](const fs::path& file, const std::string& path) {
        return path + "|" + *Md5OfFile(file) + "|" + std::to_string(fs::file_size(file));
    };
    const auto mainList = Lines(ReadFile(root / "mainapp.txt"));
    ASSERT_EQ(mainList.size(), 3u);
    EXPECT_EQ(mainList[0], line(content / "lua/lua_comm.vanta3d", "lua/lua_comm.vanta3d"));
    EXPECT_EQ(mainList[1], std::string("mainapp/commonbgm.vanta3d|") + kMd5Abc + "|3");
    EXPECT_EQ(mainList[2], line(content / "mainapp/mainapp", "mainapp/mainapp"));
    EXPECT_EQ(Lines(ReadFile(root / "level_1.txt")),
              (std::vector<std::string>{line(subApps / "level_1/main.lua", "level_1/main.lua"),
                                        line(subApps / "level_1raw/intro.txt", "level_1raw/intro.txt")}));

    struct Archive {
        const char* name;
        std::vector<std::string> entries;
    };
    const Archive archives[] = {
        {"mainapp.zip", {"mainapp/commonbgm.vanta3d", "mainapp/mainapp"}},
        {"mainapplua.zip", {"lua/lua_comm.vanta3d"}},
        {"level_1.zip", {"level_1/main.lua"}},
        {"level_1raw.zip", {"level_1raw/intro.txt"}},
    };
    for (const auto& archive : archives) {
        SCOPED_TRACE(archive.name);
        EXPECT_EQ(EntryNames(root / archive.name), archive.entries);
        EXPECT_EQ(ReadFile(root / (std::string(archive.name) + ".txt")),
                  *Md5OfFile(root / archive.name) + "|" + std::to_string(fs::file_size(root / archive.name)));
    }
    EXPECT_FALSE(fs::exists(root / "mainappraw.zip")) << "a package without raw files has no raw archive";

    // Nothing but the version folder is left in the mode folder.
    std::vector<std::string> modeFolder;
    for (const auto& entry : fs::directory_iterator(root.parent_path())) modeFolder.push_back(entry.path().filename().string());
    EXPECT_EQ(modeFolder, std::vector<std::string>{"3"});
}

TEST_F(PublishFixture, ArchivesOfTheSameContentHaveTheSameBytesWhenPackedAgain) {
    ASSERT_TRUE(Publish(Request()));
    const std::string first = ReadFile(Root() / "mainapp.zip.txt");
    const std::string firstSubApp = ReadFile(Root() / "level_1.zip.txt");

    // Same bytes, other modification times, a later packing time: the archives must not change.
    WaitForTheNextZipTimeStep();
    Touch(content / "mainapp/commonbgm.vanta3d");
    Touch(subApps / "level_1/main.lua");
    ASSERT_TRUE(Publish(Request()));
    EXPECT_EQ(ReadFile(Root() / "mainapp.zip.txt"), first);
    EXPECT_EQ(ReadFile(Root() / "level_1.zip.txt"), firstSubApp);

    WriteFile(content / "mainapp/commonbgm.vanta3d", "changed");
    ASSERT_TRUE(Publish(Request()));
    EXPECT_NE(ReadFile(Root() / "mainapp.zip.txt"), first);
    EXPECT_EQ(ReadFile(Root() / "mainapp/commonbgm.vanta3d"), "changed") << "republishing a version replaces it";
}

TEST_F(PublishFixture, RefusesBadInputAndKeepsTheEarlierPublication) {
    ASSERT_TRUE(Publish(Request()));
    const std::string earlierList = ReadFile(Root() / "mainapp.txt");
    WriteFile(folder / "stray/mainapp/a.vanta3d", "a");
    WriteFile(folder / "stray/notes.txt", "top-level file");
    WriteFile(folder / "nomain/lua/lua.vanta3d", "lua only");
    WriteFile(folder / "piped/mainapp/a|b.vanta3d", "x");
    WriteFile(folder / "piped/lua/lua.vanta3d", "lua");
    WriteFile(folder / "nolua/mainapp/a.vanta3d", "a");

    struct Case {
        const char* label;
        std::function<void(PublishRequest&)> change;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"platform", [](PublishRequest& r) { r.platform = "windows"; }, "platform must be"},
        {"mode", [](PublishRequest& r) { r.mode = "staging"; }, "mode must be"},
        {"version", [](PublishRequest& r) { r.version = 0; }, "version must be 1 or more"},
        {"app name", [](PublishRequest& r) { r.app = "Main/App"; }, "app name"},
        {"missing content", [&](PublishRequest& r) { r.contentDir = folder / "missing"; }, "is not a folder"},
        {"file outside the package folders", [&](PublishRequest& r) { r.contentDir = folder / "stray"; }, "outside the package folders"},
        {"no app folder", [&](PublishRequest& r) { r.contentDir = folder / "nomain"; }, "no files in the folder \"mainapp\""},
        {"no Lua scripts", [&](PublishRequest& r) { r.contentDir = folder / "nolua"; }, "no Lua scripts"},
        {"path with a bar", [&](PublishRequest& r) { r.contentDir = folder / "piped"; }, "\"|\""},
        {"sub-app without its folder", [&](PublishRequest& r) { r.subApps = {{"level_9", subApps}}; }, "level_9"},
        {"sub-app named like the package", [&](PublishRequest& r) { r.subApps = {{"lua", subApps}}; }, "clashes"},
        {"sub-app given twice", [&](PublishRequest& r) { r.subApps = {{"level_1", subApps}, {"level_1", subApps}}; }, "clashes"},
        {"sub-app name", [&](PublishRequest& r) { r.subApps = {{"../up", subApps}}; }, "sub-app name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PublishRequest request = Request();
        c.change(request);
        auto result = Publish(request);
        EXPECT_FALSE(result);
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
        EXPECT_EQ(ReadFile(Root() / "mainapp.txt"), earlierList);
    }
}

TEST(PublishOptionTest, ParsesNameAndFolder) {
    std::string error;
    auto parsed = ParseSubAppOption("level_1:content/demo/subapps", error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->name, "level_1");
    EXPECT_EQ(parsed->folder, fs::path("content/demo/subapps"));
    for (const char* bad : {"level_1", ":folder", "level_1:"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseSubAppOption(bad, error));
        EXPECT_NE(error.find("NAME:FOLDER"), std::string::npos);
    }
}

TEST(SnapshotTest, WritesTheListAndTheThreeArchivesTheAppCarries) {
    TempFolder folder;
    WriteFile(folder / "built/mainapp/commonbgm.vanta3d", "abc");
    WriteFile(folder / "built/lua/lua.vanta3d", "lua root");
    auto written = WriteSnapshot(folder / "built", folder / "StreamingAssets");
    ASSERT_TRUE(written) << written.error;

    const fs::path out = folder / "StreamingAssets";
    EXPECT_EQ(ReadFile(out / "mainapp.txt"), "lua/lua.vanta3d|" + *Md5OfFile(folder / "built/lua/lua.vanta3d") +
                                                 "|8\nmainapp/commonbgm.vanta3d|" + kMd5Abc + "|3\n");
    EXPECT_EQ(EntryNames(out / "lua.zip"), std::vector<std::string>{"lua/lua.vanta3d"});
    EXPECT_EQ(EntryNames(out / "mainapp.zip"), std::vector<std::string>{"mainapp/commonbgm.vanta3d"});
    EXPECT_TRUE(EntryNames(out / "mainappraw.zip").empty()) << "no raw files: a valid archive without entries";

    const std::string archiveBefore = ReadFile(out / "mainapp.zip");
    Touch(folder / "built/mainapp/commonbgm.vanta3d");
    ASSERT_TRUE(WriteSnapshot(folder / "built", out));
    EXPECT_EQ(ReadFile(out / "mainapp.zip"), archiveBefore);

    EXPECT_FALSE(WriteSnapshot(folder / "missing", folder / "other"));
    EXPECT_FALSE(fs::exists(folder / "other")) << "a refused snapshot writes nothing";
}

}  // namespace
}  // namespace vanta::pack

namespace vanta::pack {
namespace {

TEST_F(PublishFixture, KeygenAndSignKeySignEveryListAndDescriptionForItsVersion) {
    const fs::path key = server.parent_path() / "publisher.key";
    fs::create_directories(key.parent_path());
    ASSERT_TRUE(WriteSigningKeyPair(key));
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(WriteSigningKeyPair(key)) << "an existing key is never overwritten";
    std::string publicKey = ReadFile(fs::path(key.string() + ".pub"));
    publicKey.pop_back();

    auto request = Request();
    ASSERT_TRUE(ReadSigningKey(key, request.signingKeyPem));
    ASSERT_TRUE(Publish(request));
    std::size_t signedFiles = 0;
    for (const auto& entry : fs::directory_iterator(Root())) {
        const auto name = entry.path().filename().string();
        if (entry.path().extension() != ".txt") continue;
        SCOPED_TRACE(name);
        const std::string signature = ReadFile(fs::path(entry.path().string() + ".sig"));
        const std::string bytes = ReadFile(entry.path());
        EXPECT_TRUE(crypto::VerifyEd25519(publicKey, crypto::PublishedFileMessage(name, 3, bytes), signature));
        EXPECT_FALSE(crypto::VerifyEd25519(publicKey, crypto::PublishedFileMessage(name, 2, bytes), signature));
        ++signedFiles;
    }
    EXPECT_GE(signedFiles, 5u);  // two lists and the descriptions of their archives
    EXPECT_FALSE(fs::exists(Root() / "mainapp/commonbgm.vanta3d.sig"));

    std::string notAKey;
    WriteFile(server.parent_path() / "not.key", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    EXPECT_FALSE(ReadSigningKey(server.parent_path() / "not.key", notAKey));
}

}  // namespace
}  // namespace vanta::pack

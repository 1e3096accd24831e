// A copy of the demo read as a content folder: which part of the running content a file is, where a
// loose file stands, and bundles built from their sources as the packer would build them.
#include <gtest/gtest.h>

#include "app/host/ContentFolder.h"
#include "engine/bundle/AssetBundleManifest.h"
#include "engine/core/Application.h"
#include "tests/engine/bundle/BundleTestFiles.h"

namespace {

namespace fs = std::filesystem;
using vanta::host::ContentFolder;
using Kind = ContentFolder::Change::Kind;

// Every test works on its own copy of the demo in a temporary folder, so it may write and delete
// files there without touching the source tree. The constructor opens the copy once, and the tests
// question that same ContentFolder object.
class ContentFolderTest : public ::testing::Test {
protected:
    // savedApp_ takes its copy in the initialiser list, before the body changes
    // temporaryCachePath, so the destructor can put the process-wide App() back for the next test.
    ContentFolderTest() : savedApp_(vanta::App()) {
        fs::copy(fs::path(VANTA_SOURCE_DIR) / "content/demo", source, fs::copy_options::recursive);
        vanta::App().temporaryCachePath = folder / "cache";
        std::string error;
        content = ContentFolder::Open(source, error);
        // An EXPECT does not stop the test, so a failed Open leaves content null. That is why each
        // test starts with ASSERT_TRUE(content) before it follows the pointer.
        EXPECT_TRUE(content) << error;
    }
    ~ContentFolderTest() override { vanta::App() = savedApp_; }

    // Members are initialised in the order they are declared: source is computed from folder, so
    // folder has to stay above it.
    vanta::test::TempFolder folder;
    fs::path source = folder / "mycontent";
    std::shared_ptr<ContentFolder> content;

private:
    vanta::Application savedApp_;
};

TEST_F(ContentFolderTest, EachChangedFileIsThePartOfTheContentItFeeds) {
    ASSERT_TRUE(content);
    struct Case {
        fs::path file;
        Kind kind;
        const char* name;
    };
    // The expected names follow one rule for each kind. A script drops the leading lua/, a raw
    // file swaps raw/ for mainappraw/, and a bundle source gives the name of the bundle its top
    // folder builds, not its own. The last case has a script's path below another root, so
    // matching the tail of a path is not enough.
    const std::vector<Case> cases = {
        {source / "lua/Comm/Main.lua", Kind::Script, "Comm/Main.lua"},
        {source / "lua/DemoConfig.lua", Kind::Script, "DemoConfig.lua"},
        {source / "lua/notes.txt", Kind::Other, ""},
        {source / "raw/ui/demo_atlas.png", Kind::RawFile, "mainappraw/ui/demo_atlas.png"},
        {source / "mainpage/fx/Bounce.anim.json", Kind::BundleFile, "mainapp/mainpage.vanta3d"},
        {source / "bundles.json", Kind::Other, ""},
        {folder / "elsewhere/lua/Comm/Main.lua", Kind::Other, ""},
    };
    for (const auto& c : cases) {
        const auto change = content->Classify(c.file);
        EXPECT_EQ(change.kind, c.kind) << c.file;
        EXPECT_EQ(change.name, c.name) << c.file;
    }
}

TEST_F(ContentFolderTest, LooseFilesStandForTheRawPartOnly) {
    ASSERT_TRUE(content);
    EXPECT_EQ(content->FileFor("mainappraw/ui/demo_atlas.xml"), source / "raw/ui/demo_atlas.xml");
    // With raw/ standing for mainappraw/, the two steps up would lead from mycontent/raw to the
    // folder that holds mycontent.
    EXPECT_FALSE(content->FileFor("mainappraw/../../outside.txt")) << "a path may not leave the folder";
    EXPECT_FALSE(content->FileFor("level_1/main.lua")) << "installed sub-apps stay installed";
}

TEST_F(ContentFolderTest, BundlesAreBuiltFromTheirSourcesWhenOpened) {
    ASSERT_TRUE(content);
    auto mainpage = content->OpenBundle("mainapp/mainpage.vanta3d");
    // The result has two levels: the outer test says whether the name belongs to this package, the
    // inner one whether the bundle was built. error is only read once the outer test holds.
    ASSERT_TRUE(mainpage && *mainpage) << (mainpage ? mainpage->error : "not the package's");
    EXPECT_EQ(mainpage->bundle->name(), "mainapp/mainpage.vanta3d");
    EXPECT_TRUE(mainpage->bundle->isStreamedSceneAssetBundle());

    auto manifestBundle = content->OpenBundle("mainapp/mainapp");
    ASSERT_TRUE(manifestBundle && *manifestBundle);
    auto manifest = manifestBundle->bundle->LoadAsset<vanta::AssetBundleManifest>(vanta::kManifestAssetName);
    ASSERT_TRUE(manifest);
    // Inside the manifest the names have no mainapp/ prefix, unlike the names given to OpenBundle.
    EXPECT_EQ(manifest->GetAllDependencies("mainpage.vanta3d"), std::vector<std::string>{"mainapp_chinesefont.vanta3d"});

    EXPECT_FALSE(content->OpenBundle("mainapp/nothing.vanta3d")) << "not the package's: installed content answers";
    EXPECT_FALSE(content->OpenBundle("level_1/level_1.vanta3d"));

    // A file no bundle carries: the bundle does not build, and the reason names the file.
    vanta::test::WriteFile(source / "gamepop/tool.exe", "MZ");
    // Here the two levels differ: the name is the package's, so the outer test holds, while the
    // inner one fails and error carries the reason.
    auto broken = content->OpenBundle("mainapp/gamepop.vanta3d");
    ASSERT_TRUE(broken);
    EXPECT_FALSE(*broken);
    EXPECT_NE(broken->error.find("tool.exe"), std::string::npos) << broken->error;
    // Saved again, it builds: each open reads the sources as they are.
    fs::remove(source / "gamepop/tool.exe");
    auto mended = content->OpenBundle("mainapp/gamepop.vanta3d");
    EXPECT_TRUE(mended && *mended);
}

TEST(ContentFolderOpenTest, AFolderWithoutADeclarationIsRefusedWithTheReason) {
    vanta::test::TempFolder folder;
    std::string error;
    // The order matters: the folder is still empty here, so the missing file is reported.
    // Afterwards bundles.json exists but holds an array, which gives the second reason.
    EXPECT_FALSE(ContentFolder::Open(folder.path(), error));
    EXPECT_NE(error.find("bundles.json"), std::string::npos) << error;
    vanta::test::WriteFile(folder / "bundles.json", "[1, 2]");
    EXPECT_FALSE(ContentFolder::Open(folder.path(), error));
    EXPECT_NE(error.find("not a JSON object"), std::string::npos) << error;
}

}  // namespace

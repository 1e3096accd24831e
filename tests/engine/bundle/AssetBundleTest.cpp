/*
 * Builds small bundles, with AssetBundleWriter or as raw zips, opens them through AssetBundle and
 * checks lookup by name and kind, error texts, unloading and the reload of textures. Bundles on
 * disk live in a TempFolder that belongs to the test or to one table row. Several tests share one
 * sample bundle of five assets, and the names, order and counts they expect follow from it. The
 * manifest tests mostly ask an AssetBundleManifest directly, and one takes it out of a bundle to
 * see that it survives the unload.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetBundleWriter.h"
#include "engine/image/ImageCodec.h"
#include "engine/image/Texture2D.h"
#include "engine/io/ZipWriter.h"
#include "tests/engine/bundle/BundleTestFiles.h"
#include "tests/support/EngineHarness.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;
using test::PngBytes;
using test::TempFolder;

const std::string kScript = "function Main() end\n";
const std::string kTemplate = R"({"name": "Launch", "children": []})";
const std::string kScene = R"({"name": "Start", "objects": []})";

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The tests below depend on this content. "ui/icon" and "icon" end in the same segment but differ
// in kind, so a lookup has to use the kind to tell them apart. Adding, removing or reordering an
// asset changes the name list and the count of 5 expected further down.
fs::path WriteSampleBundle(const TempFolder& folder) {
    AssetBundleWriter writer("mainapp/sample.vanta3d");
    writer.SetDependencies({"comm.vanta3d"});
    EXPECT_TRUE(writer.AddText("Main.lua.bytes", AssetKind::Text, kScript, "assets/Comm/Main.lua"));
    EXPECT_TRUE(writer.AddText("ui/Launch", AssetKind::Template, kTemplate));
    EXPECT_TRUE(writer.AddBytes("ui/icon", AssetKind::Texture, Bytes(PngBytes())));
    // The last argument is the path inside the archive. It differs from the asset name here, and
    // the scene can later be found by either.
    EXPECT_TRUE(writer.AddText("Start", AssetKind::Scene, kScene, "scenes/Start.scene.json"));
    EXPECT_TRUE(writer.AddText("icon", AssetKind::Atlas, "<TextureAtlas/>"));
    fs::path file = folder / "sample.vanta3d";
    EXPECT_TRUE(writer.WriteTo(file));
    return file;
}

class AssetBundleOpenTest : public ::testing::TestWithParam<bool> {
protected:
    // The test parameter picks the route: true reads the file and opens the bytes, false opens the
    // file by its path. A failed open is reported but does not stop the test, so the caller has to
    // check the pointer before using it.
    std::shared_ptr<AssetBundle> OpenSample() {
        fs::path file = WriteSampleBundle(folder_);
        auto opened = GetParam() ? AssetBundle::OpenFromMemory(test::ReadBytes(file)) : AssetBundle::OpenFromFile(file);
        EXPECT_TRUE(opened) << opened.error;
        return opened.bundle;
    }
    // A member and not a local of OpenSample, because the file must still be there while the test
    // body uses a bundle opened from it.
    TempFolder folder_;
};

TEST_P(AssetBundleOpenTest, LoadsEveryAssetByNameAndType) {
    auto bundle = OpenSample();
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->name(), "mainapp/sample.vanta3d");
    EXPECT_EQ(bundle->dependencies(), std::vector<std::string>{"comm.vanta3d"});
    // Names come back in the order they were added, not sorted.
    EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"Main.lua.bytes", "ui/Launch", "ui/icon", "Start", "icon"}));

    auto script = bundle->LoadAsset<TextAsset>("Main.lua.bytes");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->text(), kScript);
    EXPECT_EQ(script->bytes(), Bytes(kScript));

    auto launch = bundle->LoadAsset<TemplateAsset>("ui/Launch");
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->json().at("name"), "Launch");

    // Asking with a kind value gives the general asset type, so a cast is needed to reach the
    // bytes.
    auto icon = std::dynamic_pointer_cast<BinaryAsset>(bundle->LoadAsset("ui/icon", AssetKind::Texture));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->bytes(), Bytes(PngBytes()));
    EXPECT_EQ(icon->kind(), AssetKind::Texture);

    auto scene = bundle->LoadAsset<SceneAsset>("Start");
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->json().at("name"), "Start");
    EXPECT_EQ(bundle->GetAllSceneNames(), std::vector<std::string>{"Start"});
    EXPECT_EQ(bundle->GetAllScenePaths(), std::vector<std::string>{"scenes/Start.scene.json"});
    // One scene is enough to make this true, although the other four assets are not scenes.
    EXPECT_TRUE(bundle->isStreamedSceneAssetBundle());
}

// The function names the two runs, so a failure reads "File" or "Memory" instead of a bare index.
INSTANTIATE_TEST_SUITE_P(FromFileAndMemory, AssetBundleOpenTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Memory" : "File"; });

// Each row asks for a name, with or without a kind, and gives the full name of the asset that must
// come back. Together the rows fix the lookup rules: case is ignored, ".bytes" may be left off,
// the last path segment or the archive path will do, and a text asset also answers to Bytes. A
// kind that does not fit gives nothing, even when the name exists.
TEST(AssetBundleTest, FindsAssetsByTheNamesHostsAskFor) {
    TempFolder folder;
    auto opened = AssetBundle::OpenFromFile(WriteSampleBundle(folder));
    ASSERT_TRUE(opened) << opened.error;
    auto& bundle = *opened.bundle;

    struct Case {
        const char* name;
        // With nullopt the name alone decides.
        std::optional<AssetKind> kind;
        const char* found;  // nullptr: nothing fits
    };
    const Case cases[] = {
        {"Main.lua", AssetKind::Text, "Main.lua.bytes"},  // the ".bytes" variant
        {"main.LUA.bytes", AssetKind::Bytes, "Main.lua.bytes"},
        {"Launch", AssetKind::Template, "ui/Launch"},     // the last path segment
        {"UI/LAUNCH", std::nullopt, "ui/Launch"},
        {"icon", AssetKind::Texture, "ui/icon"},          // same name, picked by type
        {"icon", AssetKind::Atlas, "icon"},
        {"icon", AssetKind::Text, "icon"},                // an atlas is a text asset
        {"ui/icon", AssetKind::Audio, nullptr},
        {"Launch", AssetKind::Text, nullptr},
        {"scenes/Start.scene.json", std::nullopt, "Start"},  // the path inside the archive
        {"missing", std::nullopt, nullptr},
        {"", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto asset = bundle.LoadAsset(c.name, c.kind);
        // Such a row ends here, since there is no asset whose name could be compared.
        if (!c.found) {
            EXPECT_FALSE(asset);
            continue;
        }
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->name(), c.found);
        // Contains is asked by name alone, so it is only compared with rows that gave no kind.
        if (!c.kind) {
            EXPECT_TRUE(bundle.Contains(c.name));
        }
    }
    EXPECT_TRUE(bundle.LoadAsset<BinaryAsset>("icon"));  // the class picks the texture over the atlas
    // The object keeps its own kind: it is handed out as a TextAsset and still reports Atlas.
    EXPECT_EQ(bundle.LoadAsset<TextAsset>("icon")->kind(), AssetKind::Atlas);
}

TEST(AssetBundleTest, LoadingTwiceGivesTheSameObjectAndLoadAllFiltersByType) {
    TempFolder folder;
    auto bundle = AssetBundle::OpenFromFile(WriteSampleBundle(folder)).bundle;
    ASSERT_TRUE(bundle);
    // Held while the second call runs, so the comparison is between live objects. The two calls
    // differ in spelling and in kind but lead to the same entry.
    auto first = bundle->LoadAsset("Main.lua");
    EXPECT_EQ(first, bundle->LoadAsset("Main.lua.bytes", AssetKind::Text));

    auto texts = bundle->LoadAllAssets(AssetKind::Text);
    std::vector<std::string> names;
    for (auto& asset : texts) names.push_back(asset->name());
    // The atlas counts as text here, just as in a single lookup. The template and the scene do
    // not, although their content is text as well.
    EXPECT_EQ(names, (std::vector<std::string>{"Main.lua.bytes", "icon"}));
    EXPECT_EQ(bundle->LoadAllAssets<TemplateAsset>().size(), 1u);
    EXPECT_EQ(bundle->LoadAllAssets().size(), 5u);
}

// Writes a zip with the given "bundle.json" (nothing when empty) and entries.
fs::path WriteRawBundle(const TempFolder& folder, const std::string& description,
                        const std::vector<std::pair<std::string, std::string>>& entries = {}) {
    // Works on the zip directly, so that it can hold what AssetBundleWriter refuses, such as two
    // assets of one type and name.
    ZipWriter zip;
    if (!description.empty()) zip.AddText("bundle.json", description);
    for (const auto& [name, content] : entries) zip.AddText(name, content);
    fs::path file = folder / "raw.vanta3d";
    EXPECT_TRUE(zip.WriteTo(file));
    return file;
}

// Each row breaks one thing and gives a fragment that the error must contain. Both ways of opening
// have to fail with the same fragment, so a change of wording in an error message has to be
// matched here.
TEST(AssetBundleTest, BrokenBundlesGiveAnErrorNotABundle) {
    struct Case {
        const char* label;
        std::string description;
        std::vector<std::pair<std::string, std::string>> entries;
        const char* error;
    };
    // In the duplicate row "a" and "A" collide because names ignore case, and the message quotes
    // the later one. Both of its files are in the zip, so a missing file cannot be the cause of
    // the error. The row with the unknown type holds its file for the same reason.
    const std::vector<Case> cases = {
        {"no description", "", {{"assets/a.txt", "a"}}, "no bundle.json"},
        {"bad JSON", "{\"name\": ", {}, "not valid JSON"},
        {"not an object", "[1, 2]", {}, "not a JSON object"},
        {"no name", R"({"assets": []})", {}, "no \"name\""},
        {"no assets", R"({"name": "b"})", {}, "no \"assets\" array"},
        {"missing file", R"({"name": "b", "assets": [{"name": "a", "type": "text", "path": "assets/a.txt"}]})", {},
         "\"assets/a.txt\", which the bundle does not hold"},
        {"unknown type", R"({"name": "b", "assets": [{"name": "a", "type": "shader", "path": "a"}]})", {{"a", "x"}},
         "unknown type \"shader\""},
        {"asset without path", R"({"name": "b", "assets": [{"name": "a", "type": "text"}]})", {}, "no \"path\""},
        {"duplicate name", R"({"name": "b", "assets": [{"name": "a", "type": "text", "path": "x"},
                                                      {"name": "A", "type": "text", "path": "y"}]})",
         {{"x", "1"}, {"y", "2"}}, "two assets of type text are named \"A\""},
        {"bad dependencies", R"({"name": "b", "assets": [], "dependencies": "comm"})", {}, "not an array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder for each row, as WriteRawBundle uses the same file name each time.
        TempFolder folder;
        fs::path file = WriteRawBundle(folder, c.description, c.entries);
        for (bool fromMemory : {false, true}) {
            auto opened = fromMemory ? AssetBundle::OpenFromMemory(test::ReadBytes(file)) : AssetBundle::OpenFromFile(file);
            EXPECT_FALSE(opened);
            EXPECT_NE(opened.error.find(c.error), std::string::npos) << opened.error;
        }
    }

    // These inputs never get as far as a description: one is not a zip, one does not exist, and
    // one has no bytes. For the empty bytes only the failure is checked, not the text.
    TempFolder folder;
    test::WriteFile(folder / "junk.vanta3d", "this is not a zip");
    EXPECT_NE(AssetBundle::OpenFromFile(folder / "junk.vanta3d").error.find("not a zip archive"), std::string::npos);
    EXPECT_NE(AssetBundle::OpenFromFile(folder / "absent.vanta3d").error.find("no such file"), std::string::npos);
    EXPECT_FALSE(AssetBundle::OpenFromMemory({}));
}

TEST(AssetBundleTest, AnAssetWithBrokenContentLoadsAsNothingWithAWarning) {
    TempFolder folder;
    // "T" is not JSON at all, while "M" is valid JSON whose "bundles" is a number instead of a
    // list, so the two give different warnings. Neither stops the bundle from opening, because
    // broken content only shows when the asset is loaded.
    fs::path file = WriteRawBundle(folder,
                                   R"({"name": "b", "assets": [{"name": "T", "type": "template", "path": "t.json"},
                                                               {"name": "M", "type": "manifest", "path": "m.json"}]})",
                                   {{"t.json", "{ not json"}, {"m.json", R"({"bundles": 3})"}});
    auto opened = AssetBundle::OpenFromFile(file);
    ASSERT_TRUE(opened) << opened.error;
    // Made after the bundle is open, so that the warnings looked for below come from the two
    // loads.
    test::LogRecorder log;
    EXPECT_FALSE(opened.bundle->LoadAsset("T"));
    EXPECT_FALSE(opened.bundle->LoadAsset("M"));
    EXPECT_TRUE(log.Contains(LogType::Warning, "asset \"T\" is not valid JSON"));
    EXPECT_TRUE(log.Contains(LogType::Warning, "asset \"M\" is not a manifest"));
}

TEST(AssetBundleTest, UnloadWithObjectsDestroysWhatWasLoaded) {
    TempFolder folder;
    auto bundle = AssetBundle::OpenFromFile(WriteSampleBundle(folder)).bundle;
    ASSERT_TRUE(bundle);
    auto script = bundle->LoadAsset<TextAsset>("Main.lua");
    auto launch = bundle->LoadAsset<TemplateAsset>("Launch");
    Ref<TextAsset> scriptRef(script.get());
    Ref<TemplateAsset> launchRef(launch.get());
    Ref<AssetBundle> bundleRef(bundle.get());
    launch.reset();  // nobody holds it any more: nothing to destroy, nothing to crash on

    bundle->Unload(true);
    EXPECT_TRUE(scriptRef.IsDestroyed());
    // `script` still owns the object, so its memory is valid and it can be asked. Being destroyed
    // is a state the object reports, separate from being freed.
    EXPECT_FALSE(script->IsAlive());
    EXPECT_TRUE(bundleRef.IsDestroyed());
    // `bundle` is still held as well, so these calls are valid: an unloaded bundle answers with
    // nothing or an empty list.
    EXPECT_FALSE(bundle->LoadAsset("Main.lua"));
    EXPECT_FALSE(bundle->Contains("Main.lua"));
    EXPECT_TRUE(bundle->GetAllAssetNames().empty());
    bundle->Unload(true);  // twice does no harm
}

TEST(AssetBundleTest, UnloadWithoutObjectsKeepsLoadedAssetsAlive) {
    TempFolder folder;
    auto bundle = AssetBundle::OpenFromFile(WriteSampleBundle(folder)).bundle;
    ASSERT_TRUE(bundle);
    auto script = bundle->LoadAsset<TextAsset>("Main.lua");
    Ref<TextAsset> scriptRef(script.get());

    // Only the bundle ends here. The asset loaded before stays usable through `script`, while a
    // new load gets nothing.
    bundle->Unload(false);
    EXPECT_TRUE(scriptRef);
    EXPECT_EQ(scriptRef->text(), kScript);
    EXPECT_FALSE(bundle->IsAlive());
    EXPECT_FALSE(bundle->LoadAsset("Launch"));
}

TEST(AssetBundleTest, LookupResolvesTemplateSettingsWhileTheBundleLives) {
    TempFolder folder;
    auto bundle = AssetBundle::OpenFromFile(WriteSampleBundle(folder)).bundle;
    ASSERT_TRUE(bundle);
    // The lookup takes a name and the kind as a word, and with an empty word the name alone
    // decides. It does not keep the bundle alive, so a holder must expect it to find nothing
    // later.
    AssetLookup lookup = bundle->Lookup();
    auto texture = lookup("icon", "texture");
    ASSERT_TRUE(texture);
    EXPECT_EQ(BundleAssetKind(*texture), AssetKind::Texture);
    // Both results are alive during the comparison, so equal pointers mean that the lookup and
    // LoadAsset share one object.
    EXPECT_EQ(lookup("Launch", ""), bundle->LoadAsset("Launch"));
    EXPECT_FALSE(lookup("Launch", "audio"));
    // `texture` is still held after this, yet the same question that found it now gets nothing,
    // because the answer comes by way of the bundle.
    bundle.reset();
    EXPECT_FALSE(lookup("icon", "texture"));
}

// Names clash regardless of case, but only within one kind, while an archive path can be used once
// whatever the kind. A refused call adds nothing: of the five calls here two succeed, hence the
// count of 2.
TEST(AssetBundleWriterTest, RefusesADuplicateAssetNameOfOneType) {
    AssetBundleWriter writer("b");
    EXPECT_TRUE(writer.AddText("menu/Title", AssetKind::Text, "a"));
    // Has a path of its own, so only the name can be the reason for the refusal.
    auto again = writer.AddText("MENU/title", AssetKind::Text, "b", "assets/other");
    EXPECT_FALSE(again);
    EXPECT_NE(again.error.find("duplicate asset name \"MENU/title\""), std::string::npos);
    EXPECT_TRUE(writer.AddText("menu/Title", AssetKind::Atlas, "<TextureAtlas/>", "assets/Title.xml"));
    EXPECT_FALSE(writer.AddText("Other", AssetKind::Text, "c", "assets/Title.xml"));  // path taken
    EXPECT_FALSE(writer.AddText("", AssetKind::Text, "c"));
    EXPECT_EQ(writer.assetCount(), 2u);
}

TEST(AssetBundleManifestTest, AnswersDirectAndAllDependencies) {
    // a, b and c form a chain, d reaches into that chain twice and also names comm, which has no
    // entry of its own, and the two loops depend on each other.
    AssetBundleManifest manifest({
        {"a.vanta3d", {"b.vanta3d"}},
        {"b.vanta3d", {"c.vanta3d"}},
        {"c.vanta3d", {}},
        {"d.vanta3d", {"a.vanta3d", "c.vanta3d", "comm.vanta3d"}},
        {"loop1.vanta3d", {"loop2.vanta3d"}},
        {"loop2.vanta3d", {"loop1.vanta3d"}},
    });
    using Names = std::vector<std::string>;
    EXPECT_EQ(manifest.GetAllAssetBundles(),
              (Names{"a.vanta3d", "b.vanta3d", "c.vanta3d", "d.vanta3d", "loop1.vanta3d", "loop2.vanta3d"}));
    EXPECT_EQ(manifest.GetDirectDependencies("a.vanta3d"), Names{"b.vanta3d"});
    EXPECT_EQ(manifest.GetAllDependencies("a.vanta3d"), (Names{"b.vanta3d", "c.vanta3d"}));
    // Direct dependencies come first in their listed order, followed by what those bring in. d
    // lists a, c and comm; a then adds b, and the c that b needs is already there, so it is not
    // repeated.
    EXPECT_EQ(manifest.GetAllDependencies("d.vanta3d"), (Names{"a.vanta3d", "c.vanta3d", "comm.vanta3d", "b.vanta3d"}));
    EXPECT_EQ(manifest.GetAllDependencies("c.vanta3d"), Names{});
    // The walk has to end on a cycle, and a bundle is not listed as its own dependency.
    EXPECT_EQ(manifest.GetAllDependencies("loop1.vanta3d"), Names{"loop2.vanta3d"});
    // An unknown name gives an empty list, the same answer as for c, so the result does not tell
    // whether the bundle exists.
    EXPECT_EQ(manifest.GetAllDependencies("unknown.vanta3d"), Names{});
    EXPECT_EQ(manifest.GetDirectDependencies("unknown.vanta3d"), Names{});
}

TEST(AssetBundleManifestTest, OutlivesItsBundleWhenUnloadedWithoutObjects) {
    TempFolder folder;
    AssetBundleWriter writer("mainapp/mainapp");
    ASSERT_TRUE(writer.AddManifest(AssetBundleManifest({{"x.vanta3d", {"comm.vanta3d"}}, {"comm.vanta3d", {}}})));
    ASSERT_TRUE(writer.WriteTo(folder / "mainapp"));

    auto bundle = AssetBundle::OpenFromFile(folder / "mainapp").bundle;
    ASSERT_TRUE(bundle);
    auto manifest = bundle->LoadAsset<AssetBundleManifest>(kManifestAssetName);
    ASSERT_TRUE(manifest);
    // From here on the answers must come from data the manifest holds itself, as the bundle can no
    // longer supply any.
    bundle->Unload(false);
    EXPECT_TRUE(manifest->IsAlive());
    EXPECT_EQ(manifest->GetAllDependencies("x.vanta3d"), std::vector<std::string>{"comm.vanta3d"});
}

TEST(AssetBundleManifestTest, RefusesMalformedJson) {
    // In order: the root is not an object, "bundles" is not a list, an entry has no name,
    // "dependencies" is not a list, and a dependency is not a string. All five parse as JSON, so
    // the refusal comes from FromJson and not from the parser.
    const char* cases[] = {R"([])", R"({"bundles": {}})", R"({"bundles": [{"dependencies": []}]})",
                           R"({"bundles": [{"name": "a", "dependencies": "b"}]})", R"({"bundles": [{"name": "a", "dependencies": [1]}]})"};
    for (const char* text : cases) {
        std::string error;
        EXPECT_FALSE(AssetBundleManifest::FromJson(nlohmann::json::parse(text), error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

// A newer build of a bundle hands its images to the textures the loaded one made for its
// materials: the material keeps its texture object, which now shows the new image.
TEST(AssetBundleReloadTest, MaterialTexturesTakeTheNewBuildsImagesInPlace) {
    // Makes a bundle with a one-colour image, `width` by 2 pixels, and a material that uses it by
    // name. Colour and width both differ between the two builds, so either one tells which image
    // the texture shows.
    auto build = [](Color32 colour, int width) {
        AssetBundleWriter writer("mainapp/look.vanta3d");
        std::vector<Color32> pixels(static_cast<std::size_t>(width) * 2, colour);
        EXPECT_TRUE(writer.AddBytes("glow", AssetKind::Texture, EncodePng(width, 2, pixels)));
        EXPECT_TRUE(writer.AddText("Look", AssetKind::Material,
                                   R"({"shader": "Unlit/Texture", "textures": {"_MainTex": {"texture": "glow"}}})"));
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(writer.WriteToMemory(bytes));
        auto opened = AssetBundle::OpenFromMemory(std::move(bytes));
        EXPECT_TRUE(opened) << opened.error;
        return opened.bundle;
    };
    auto loaded = build({200, 0, 0, 255}, 2);
    ASSERT_TRUE(loaded);
    auto material = loaded->LoadAsset<MaterialAsset>("Look");
    ASSERT_TRUE(material);
    // Kept by the test, so that the object can be compared with the material's texture after the
    // reload.
    auto texture = std::dynamic_pointer_cast<Texture2D>(material->mainTexture());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetPixel(0, 0).r, 200);

    auto fresh = build({0, 0, 200, 255}, 4);
    ASSERT_TRUE(fresh);
    // The result counts the textures that took a new image: one here, and none for the build
    // without images.
    EXPECT_EQ(loaded->ReloadMaterialTexturesFrom(*fresh), 1);
    EXPECT_EQ(material->mainTexture(), texture) << "the same texture object";
    EXPECT_EQ(texture->width(), 4);
    EXPECT_EQ(texture->GetPixel(0, 0).b, 200);

    // The bundle name is the same but there is no "glow" in it, so nothing matches the material's
    // texture.
    AssetBundleWriter noImages("mainapp/look.vanta3d");
    ASSERT_TRUE(noImages.AddText("note", AssetKind::Text, "no images"));
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(noImages.WriteToMemory(bytes));
    auto without = AssetBundle::OpenFromMemory(std::move(bytes));
    ASSERT_TRUE(without);
    EXPECT_EQ(loaded->ReloadMaterialTexturesFrom(*without.bundle), 0);
    EXPECT_EQ(texture->width(), 4) << "a build without the image keeps the texture as it was";
}

}  // namespace
}  // namespace vanta

/*
 * Packs small hand-written folders and reads the results back through the bundle, manifest and zip
 * readers. It covers single bundles, whole content folders described by bundles.json, file lists,
 * archives and snapshots. Many tests pack good input first and then broken input, to show that a
 * failure gives its reason and leaves earlier output alone or writes nothing. The last part builds
 * a glTF animation in memory and follows it into a clip.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "app/pack/Pack.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/io/Archive.h"
#include "tests/engine/bundle/BundleTestFiles.h"

namespace vanta::pack {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;
using Names = std::vector<std::string>;

// MD5 of "abc" and of nothing (RFC 1321 test suite).
constexpr const char* kMd5Abc = "900150983cd24fb0d6963f7d28e17f72";
constexpr const char* kMd5Empty = "d41d8cd98f00b204e9800998ecf8427e";

// A failed open is recorded but does not stop the test, and the pointer may then be null. Assert
// on the result before using it further.
std::shared_ptr<AssetBundle> Open(const fs::path& file) {
    auto opened = AssetBundle::OpenFromFile(file);
    EXPECT_TRUE(opened) << opened.error;
    return opened.bundle;
}

TEST(PackBundleTest, PacksAFolderThatOpensAsABundle) {
    TempFolder folder;
    WriteFile(folder / "src/Comm/Main.lua", "function Main() end");
    WriteFile(folder / "src/ui/Launch.template.json", R"({"name": "Launch"})");
    // The extension is in capitals to show that file types are matched without regard to case.
    WriteFile(folder / "src/ui/icon.PNG", test::PngBytes());
    WriteFile(folder / "src/scenes/Start.scene.json", R"({"name": "Start", "objects": []})");
    // Two XML files with different root elements: a TextureAtlas becomes an atlas, while other
    // well-formed XML is kept as text.
    WriteFile(folder / "src/ui/icons.xml", R"(<TextureAtlas><sprite name="a"/></TextureAtlas>)");
    WriteFile(folder / "src/notes.xml", R"(<notes/>)");
    WriteFile(folder / "src/data/table.bytes", "\x01\x02");
    // Four bytes are enough here, as neither packing nor loading this asset decodes the sound.
    WriteFile(folder / "src/Loop.ogg", "OggS");
    WriteFile(folder / "src/fx/Wave.anim.json", R"({"length": 1, "events": [{"time": 0.5, "functionName": "Hit"}]})");
    // Names starting with a dot are left out, so this file has no line in the expected list.
    WriteFile(folder / "src/.hidden", "skipped");

    auto packed = PackBundle(folder / "src", folder / "out/sample.vanta3d");
    ASSERT_TRUE(packed) << packed.error;
    auto bundle = Open(folder / "out/sample.vanta3d");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->name(), "sample.vanta3d");

    struct Expected {
        const char* name;
        AssetKind kind;
    };
    // The order is that of the source paths compared byte by byte, capitals before small letters.
    // Start comes between notes and ui/Launch because it is sorted as scenes/Start.scene.json,
    // although a scene is stored under its bare name. Scripts gain .bytes, data files keep theirs,
    // and the other kinds lose their extension.
    const Expected expected[] = {
        {"Comm/Main.lua.bytes", AssetKind::Text}, {"Loop", AssetKind::Audio},       {"data/table.bytes", AssetKind::Bytes},
        {"fx/Wave", AssetKind::Clip},             {"notes", AssetKind::Text},               {"Start", AssetKind::Scene},      {"ui/Launch", AssetKind::Template},
        {"ui/icon", AssetKind::Texture},          {"ui/icons", AssetKind::Atlas},
    };
    Names names;
    for (const auto& entry : bundle->entries()) names.push_back(entry.name);
    // Stops here on a different count, since the loop below uses one index for both lists.
    ASSERT_EQ(names.size(), std::size(expected));
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(names[i], expected[i].name);
        EXPECT_EQ(bundle->entries()[i].kind, expected[i].kind);
        EXPECT_TRUE(bundle->LoadAsset(expected[i].name, expected[i].kind));
    }
    // An asset is also found without its folder, and a script without the added .bytes.
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("Main.lua")->text(), "function Main() end");
    // Read as raw bytes, the picture must equal its source, so packing does not encode it again.
    auto icon = bundle->LoadAsset<BinaryAsset>("icon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(std::string(icon->bytes().begin(), icon->bytes().end()), test::PngBytes());
    auto clip = bundle->LoadAsset<AnimationClip>("Wave");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name(), "Wave");
    ASSERT_EQ(clip->events().size(), 1u);
    EXPECT_EQ(clip->events()[0].functionName, "Hit");
}

TEST(PackBundleTest, RefusesBadSourcesAndKeepsTheEarlierOutput) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> files;
        const char* error;
    };
    // Asset names must be unique after the extension is cut off and without regard to case: a.png
    // and a.jpg both become a, and A.txt clashes with a.json. The lone brace is one character
    // long, so its error is at 1:2, where the text ends.
    const std::vector<Case> cases = {
        {"duplicate asset name", {{"a.png", "1"}, {"a.jpg", "2"}}, "duplicate asset name \"a\""},
        {"names differing in case", {{"A.txt", "1"}, {"a.json", "2"}}, "duplicate asset name"},
        {"unknown file type", {{"model.fbx", "x"}}, "file type bundles do not carry"},
        {"template that is not JSON", {{"t.template.json", "{"}}, "t.template.json:1:2: not valid JSON"},
        {"template that is no object", {{"t.template.json", "[1]"}}, "must be a JSON object"},
        {"XML that is not well formed", {{"a.xml", "<TextureAtlas>"}}, "not well-formed XML"},
        {"clip with an unknown wrap mode", {{"c.anim.json", R"({"wrapMode": "Sideways"})"}}, "is not an animation clip: unknown wrap mode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder folder;
        WriteFile(folder / "src/ok.txt", "fine");
        // The folder is packed while it is still good, to have an earlier output that the failing
        // run could damage.
        ASSERT_TRUE(PackBundle(folder / "src", folder / "out.vanta3d"));
        const std::string before = ReadFile(folder / "out.vanta3d");
        // The broken files join ok.txt, so the pack fails although part of the folder is fine.
        for (const auto& [name, content] : c.files) WriteFile(folder / "src" / name, content);

        auto packed = PackBundle(folder / "src", folder / "out.vanta3d");
        EXPECT_FALSE(packed);
        EXPECT_NE(packed.error.find(c.error), std::string::npos) << packed.error;
        // Comparing the full contents also catches a file that was cut short or partly rewritten.
        EXPECT_EQ(ReadFile(folder / "out.vanta3d"), before);
    }
    TempFolder folder;
    auto missing = PackBundle(folder / "absent", folder / "out.vanta3d");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error.find("is not a folder"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "out.vanta3d"));
}

TEST(PackBundlesTest, BuildsTheFolderWithItsManifestAndTheLuaBundles) {
    TempFolder folder;
    const fs::path content = folder / "content";
    // Names are given with and without the extension and must come out the same. The chain from a
    // over b to c tests indirect dependencies. comm is not declared among these bundles, and
    // packing accepts it as a dependency all the same.
    WriteFile(content / "bundles.json", R"({
        "folder": "mainapp",
        "bundles": [
            {"name": "a", "source": "src/a", "dependencies": ["b"]},
            {"name": "b.vanta3d", "source": "src/b", "dependencies": ["c"]},
            {"name": "c", "source": "src/c"},
            {"name": "solo", "source": "src/solo", "dependencies": ["comm"]}
        ],
        "lua": {"source": "lua"}
    })");
    WriteFile(content / "src/a/x.txt", "a");
    WriteFile(content / "src/b/y.txt", "b");
    WriteFile(content / "src/c/z.txt", "c");
    WriteFile(content / "src/solo/w.txt", "w");
    WriteFile(content / "lua/Comm/Main.lua", "Main = function() end");
    WriteFile(content / "lua/UI/Panel/Login.lua", "return {}");
    WriteFile(content / "lua/define.lua", "x = 1");

    auto packed = PackBundles(content, folder / "out");
    ASSERT_TRUE(packed) << packed.error;

    auto b = Open(folder / "out/mainapp/b.vanta3d");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->name(), "mainapp/b.vanta3d");
    // Dependencies are stored with the extension but without the folder, unlike the bundle's own
    // name above. The bundle lists what it names directly.
    EXPECT_EQ(b->dependencies(), Names{"c.vanta3d"});

    // The manifest is itself a bundle, named after its folder and without an extension.
    auto manifestBundle = Open(folder / "out/mainapp/mainapp");
    ASSERT_TRUE(manifestBundle);
    EXPECT_EQ(manifestBundle->name(), "mainapp/mainapp");
    auto manifest = manifestBundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetAllAssetBundles(), (Names{"a.vanta3d", "b.vanta3d", "c.vanta3d", "solo.vanta3d"}));
    EXPECT_EQ(manifest->GetDirectDependencies("a.vanta3d"), Names{"b.vanta3d"});
    // b comes from the declaration and c is reached through b, while the direct list above holds b
    // alone.
    EXPECT_EQ(manifest->GetAllDependencies("a.vanta3d"), (Names{"b.vanta3d", "c.vanta3d"}));
    EXPECT_EQ(manifest->GetAllDependencies("solo.vanta3d"), Names{"comm.vanta3d"});

    struct LuaCase {
        const char* file;
        const char* asset;
        const char* text;
    };
    // A script's folder decides its bundle: UI/Panel is put in small letters, its slash becomes an
    // underscore and lua_ goes in front, giving lua_ui_panel. Scripts directly in the source
    // folder go to lua.vanta3d. The folder is then dropped from the asset name.
    const LuaCase lua[] = {{"lua/lua_comm.vanta3d", "Main.lua.bytes", "Main = function() end"},
                           {"lua/lua_ui_panel.vanta3d", "Login.lua.bytes", "return {}"},
                           {"lua/lua.vanta3d", "define.lua.bytes", "x = 1"}};
    for (const auto& c : lua) {
        SCOPED_TRACE(c.file);
        auto bundle = Open(folder / "out" / c.file);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->GetAllAssetNames(), Names{c.asset});
        auto script = bundle->LoadAsset<TextAsset>(c.asset);
        ASSERT_TRUE(script);
        EXPECT_EQ(script->text(), c.text);
    }
}

TEST(PackBundlesTest, BundlesWithoutAFolderGetTheRootManifest) {
    TempFolder folder;
    // Without a source the bundle's name is used as its folder, here x.
    WriteFile(folder / "content/bundles.json", R"({"bundles": [{"name": "x"}]})");
    WriteFile(folder / "content/x/a.txt", "a");
    ASSERT_TRUE(PackBundles(folder / "content", folder / "out"));
    // With no folder declared, the manifest bundle gets this fixed name and lies at the top of the
    // output.
    auto manifest = Open(folder / "out/StreamingAssets");
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->LoadAsset<AssetBundleManifest>("AssetBundleManifest"));
    EXPECT_EQ(Open(folder / "out/x.vanta3d")->name(), "x.vanta3d");
}

TEST(PackBundlesTest, RefusesBadDeclarationsBeforeWritingAnything) {
    struct Case {
        const char* label;
        const char* declaration;  // nullptr: no bundles.json
        const char* error;
    };
    // Names are compared without extension or case, so x and X.vanta3d count as one bundle. In the
    // missing source case the first bundle is fine, which shows that all sources are looked at
    // before the first write. The Lua clash comes from A_B and a/b, which both turn into lua_a_b.
    const Case cases[] = {
        {"no declaration", nullptr, "cannot read"},
        {"bad JSON", "{", "bundles.json:1:2: not valid JSON"},
        {"bundle declared twice", R"({"bundles": [{"name": "x"}, {"name": "X.vanta3d", "source": "x"}]})", "declared twice"},
        {"self dependency", R"({"bundles": [{"name": "x", "dependencies": ["x.vanta3d"]}]})", "depends on itself"},
        {"source outside", R"({"bundles": [{"name": "x", "source": "../x"}]})", "inside the content folder"},
        {"folder outside", R"({"folder": "../up", "bundles": [{"name": "x"}]})", "without \"..\""},
        {"name with folder", R"({"bundles": [{"name": "a/x"}]})", "plain file name"},
        {"missing source", R"({"bundles": [{"name": "x"}, {"name": "gone"}]})", "is not a folder"},
        {"Lua folders clash", R"({"lua": {"source": "lua"}})", "both map to the bundle"},
        {"not a script", R"({"lua": {"source": "luabad"}})", "is not a Lua script"},
        {"nothing declared", R"({"bundles": []})", "declares no bundles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder folder;
        const fs::path content = folder / "content";
        // The folder is made up front because the first case writes no declaration.
        fs::create_directories(content);
        if (c.declaration) WriteFile(content / "bundles.json", c.declaration);
        // These files are the same for all cases, so the declaration is the one thing that
        // differs.
        WriteFile(content / "x/a.txt", "a");
        WriteFile(content / "lua/A_B/one.lua", "1");
        WriteFile(content / "lua/a/b/two.lua", "2");
        WriteFile(content / "luabad/readme.md", "#");

        auto packed = PackBundles(content, folder / "out");
        EXPECT_FALSE(packed);
        EXPECT_NE(packed.error.find(c.error), std::string::npos) << packed.error;
        EXPECT_FALSE(fs::exists(folder / "out"));
    }
}

TEST(FileListTest, ListsEveryFileWithItsMd5SortedWithForwardSlashes) {
    TempFolder folder;
    WriteFile(folder / "root/mainapp/b.vanta3d", "abc");
    WriteFile(folder / "root/lua/lua.vanta3d", "");
    WriteFile(folder / "root/a.txt", "abc");
    WriteFile(folder / "root/zz/deep/er/f", "abc");

    // The list is written into the folder it describes. Listing itself would be wrong at once, as
    // writing the line changes the sum.
    ASSERT_TRUE(WriteFileList(folder / "root", folder / "root/mainapp.txt"));  // its own output is left out
    const std::string abc(kMd5Abc), empty(kMd5Empty);
    // One line per file, with the path, a bar and the MD5, sorted by path. An empty file is listed
    // too, with the sum of no bytes.
    EXPECT_EQ(ReadFile(folder / "root/mainapp.txt"),
              "a.txt|" + abc + "\nlua/lua.vanta3d|" + empty + "\nmainapp/b.vanta3d|" + abc + "\nzz/deep/er/f|" + abc + "\n");

    // A filter entry may be a folder or a file, and the output stays sorted whatever order they
    // are given in. mainapp selects the folder and not the mainapp.txt that the first call left
    // beside it.
    ASSERT_TRUE(WriteFileList(folder / "root", folder / "only.txt", {"mainapp", "a.txt"}));
    EXPECT_EQ(ReadFile(folder / "only.txt"), "a.txt|" + abc + "\nmainapp/b.vanta3d|" + abc + "\n");

    // These three calls share one output path, so the check after them shows that none of them
    // left a file behind.
    EXPECT_NE(WriteFileList(folder / "root", folder / "x.txt", {"../root"}).error.find("not a path inside"), std::string::npos);
    EXPECT_NE(WriteFileList(folder / "root", folder / "x.txt", {"gone"}).error.find("does not exist"), std::string::npos);
    EXPECT_NE(WriteFileList(folder / "absent", folder / "x.txt").error.find("is not a folder"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "x.txt"));
}

TEST(ArchiveCommandsTest, ZipHoldsTheFilesAndDescribeGivesMd5AndSize) {
    TempFolder folder;
    WriteFile(folder / "out/mainapp/a.vanta3d", "bundle a");
    WriteFile(folder / "out/mainapp/mainapp", "manifest");
    WriteFile(folder / "out/lua/lua.vanta3d", "lua");

    // The filter leaves the lua folder out. Entry names keep the mainapp folder in front, so
    // unpacking restores it.
    ASSERT_TRUE(ZipFolder(folder / "out", folder / "srv/mainapp.zip", {"mainapp"}));
    auto archive = ZipArchive::OpenFile(folder / "srv/mainapp.zip");
    ASSERT_TRUE(archive.isOpen());
    EXPECT_EQ(archive.entryNames(), (Names{"mainapp/a.vanta3d", "mainapp/mainapp"}));
    EXPECT_EQ(archive.ReadText("mainapp/a.vanta3d"), "bundle a");

    ASSERT_TRUE(DescribeArchive(folder / "srv/mainapp.zip", folder / "srv/mainapp.zip.txt"));
    const std::string description = ReadFile(folder / "srv/mainapp.zip.txt");
    // The sum and the size in bytes are joined by a bar, with no line break at the end. A reader
    // that compares the whole text depends on that.
    EXPECT_EQ(description, *Md5OfFile(folder / "srv/mainapp.zip") + "|" +
                               std::to_string(fs::file_size(folder / "srv/mainapp.zip")));

    // The file has a zip's name but not its contents. Its MD5 is still correct, since the sum does
    // not care about the format, while describing it must fail.
    WriteFile(folder / "abc.zip", "abc");
    EXPECT_EQ(*Md5OfFile(folder / "abc.zip"), kMd5Abc);
    auto notZip = DescribeArchive(folder / "abc.zip", folder / "abc.zip.txt");
    EXPECT_FALSE(notZip);
    EXPECT_NE(notZip.error.find("is not a zip archive"), std::string::npos);
    EXPECT_FALSE(DescribeArchive(folder / "gone.zip", folder / "gone.zip.txt"));
    EXPECT_FALSE(fs::exists(folder / "abc.zip.txt"));
    EXPECT_FALSE(ZipFolder(folder / "absent", folder / "x.zip"));
}

}  // namespace
}  // namespace vanta::pack

#include <cstring>

#include "engine/anim/AnimationClip.h"

namespace vanta::pack {
namespace {

// Turns three bytes into four digits of 6 bits each, with missing bytes counted as zero and their
// digits replaced by an equals sign. The single byte 0x4D gives the chunk 0x4D0000, whose first
// two digits are 19 and 16, so the result is TQ==. Empty input gives an empty string.
std::string Base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The casts to unsigned matter for bytes from 0x80 up: a signed char would be widened with
        // ones and spoil the higher bits of the chunk.
        const std::uint32_t chunk = (static_cast<std::uint8_t>(bytes[i]) << 16) |
                                    (i + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[i + 1]) << 8 : 0) |
                                    (i + 2 < bytes.size() ? static_cast<std::uint8_t>(bytes[i + 2]) : 0);
        out += digits[(chunk >> 18) & 63];
        out += digits[(chunk >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(chunk >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[chunk & 63] : '=';
    }
    return out;
}

// A glTF with nodes Root > Arm and one animation "Wave" moving Arm up by 2 over a second.
std::string WaveGltf(int outputCount) {
    // The two key times 0 and 1 come first, then the positions (0, 0, 0) and (0, 2, 0). That makes
    // 8 and 24 bytes, 32 in all. The lengths and offsets in the JSON below are written out by
    // hand, so they must change with this array.
    const float data[] = {0, 1, 0, 0, 0, 0, 2, 0};
    std::string bytes(reinterpret_cast<const char*>(data), sizeof(data));
    // The output count goes into the accessor alone, and the buffer keeps its size. With 2 the
    // data fits, and a larger number makes the accessor claim more than is there.
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
      "nodes": [{"name": "Root", "children": [1]}, {"name": "Arm"}],
      "buffers": [{"byteLength": 32, "uri": "data:application/octet-stream;base64,)" + Base64(bytes) + R"("}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 8}, {"buffer": 0, "byteOffset": 8, "byteLength": 24}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 2, "type": "SCALAR", "min": [0], "max": [1]},
                    {"bufferView": 1, "componentType": 5126, "count": )" + std::to_string(outputCount) + R"(, "type": "VEC3"}],
      "animations": [{"name": "Wave", "samplers": [{"input": 0, "output": 1, "interpolation": "LINEAR"}],
                      "channels": [{"sampler": 0, "target": {"node": 1, "path": "translation"}}]}]})";
}

TEST(PackBundleTest, GltfAnimationsBecomeClipsAndBrokenDataIsRefused) {
    TempFolder folder;
    WriteFile(folder / "src/models/robot.gltf", WaveGltf(2));
    auto packed = PackBundle(folder / "src", folder / "out.vanta3d");
    ASSERT_TRUE(packed) << packed.error;
    auto bundle = Open(folder / "out.vanta3d");
    ASSERT_TRUE(bundle);
    // One glTF file may hold several animations, so a clip's asset name is the file's path without
    // extension followed by the animation's name.
    auto clip = bundle->LoadAsset<AnimationClip>("models/robot/Wave");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name(), "Wave");
    EXPECT_FLOAT_EQ(clip->length, 1.0f);
    // A single translation channel becomes three curves, one per axis in the order x, y, z, so
    // index 1 is the upward movement.
    ASSERT_EQ(clip->curves.size(), 3u);
    EXPECT_EQ(clip->curves[1].path, "Root/Arm");
    EXPECT_EQ(clip->curves[1].property, AnimatedProperty::LocalPositionY);
    // A quarter of the way from 0 to 2 is 0.5. A curve that eased in and out would give about 0.31
    // here.
    EXPECT_NEAR(clip->curves[1].curve.Evaluate(0.25f), 0.5f, 1e-5f);  // linear keys stay linear

    const std::string before = ReadFile(folder / "out.vanta3d");
    // Five positions of 12 bytes need 60 bytes, against the 24 in the view.
    WriteFile(folder / "src/models/robot.gltf", WaveGltf(5));  // more output than the buffer holds
    auto refused = PackBundle(folder / "src", folder / "out.vanta3d");
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.error.find("reads past its buffer"), std::string::npos) << refused.error;
    EXPECT_EQ(ReadFile(folder / "out.vanta3d"), before);
}

// A second run after a bundle was removed from the declaration leaves only what it wrote; raw/
// and config.json travel with the build, and the snapshot packages the configuration.
TEST(PackBundlesTest, CarriesRawFilesAndConfigAndDropsRemovedBundles) {
    TempFolder folder;
    const fs::path content = folder / "content";
    WriteFile(content / "a/one.txt", "1");
    WriteFile(content / "b/two.txt", "2");
    WriteFile(content / "raw/ui/notes.txt", "loose");
    WriteFile(content / "config.json", R"({"wrapVersion": 4, "resVersion": 1})");
    WriteFile(content / "bundles.json", R"({"folder": "mainapp", "bundles": [{"name": "a"}, {"name": "b"}]})");
    const fs::path out = folder / "built";
    ASSERT_TRUE(PackBundles(content, out));
    EXPECT_TRUE(fs::exists(out / "mainapp/b.vanta3d"));

    // The source folder of b is still there. Taking it out of the declaration is enough to make
    // its bundle disappear from the output.
    WriteFile(content / "bundles.json", R"({"folder": "mainapp", "bundles": [{"name": "a"}]})");
    ASSERT_TRUE(PackBundles(content, out));
    EXPECT_FALSE(fs::exists(out / "mainapp/b.vanta3d")) << "a removed bundle must not be published";
    EXPECT_TRUE(fs::exists(out / "mainapp/a.vanta3d"));
    // Loose files are copied unpacked into a folder named after the declared one with raw added,
    // here mainappraw.
    EXPECT_EQ(ReadFile(out / "mainappraw/ui/notes.txt"), "loose");
    EXPECT_EQ(ReadFile(out / "config.json"), ReadFile(content / "config.json"));

    std::string error;
    // The version is read from the config.json that was copied into the output, not from the
    // content folder.
    EXPECT_EQ(PackagedWrapVersion(out, error), 4) << error;
    // The declaration has no Lua part, so packing made no such file. A few letters do, because the
    // snapshot does not need a real bundle here.
    WriteFile(out / "lua/lua.vanta3d", "lua");
    const fs::path streaming = folder / "StreamingAssets";
    ASSERT_TRUE(WriteSnapshot(out, streaming));
    EXPECT_EQ(ReadFile(streaming / "config.json"), ReadFile(content / "config.json"));
    // The zip keeps the mainappraw folder in its entry names, so the loose files unpack to the
    // same paths.
    EXPECT_EQ(ZipArchive::OpenFile(streaming / "mainappraw.zip").entryNames(), Names{"mainappraw/ui/notes.txt"});
}

}  // namespace
}  // namespace vanta::pack

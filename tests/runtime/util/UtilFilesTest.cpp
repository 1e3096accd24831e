// File and folder operations, platform folders and tests, log forms.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "runtime/Util.h"
#include "tests/runtime/util/UtilTestFolder.h"

using LuaFramework::Util;
using vanta::PlatformKind;
namespace fs = std::filesystem;

namespace {

class UtilFiles : public vanta_test::UtilTestFolder {};

TEST_F(UtilFiles, WriteBytesCreatesTheFolderAndReplacesTheFileWithoutLeftovers) {
    // Neither folder on this path exists yet, so the first write has to create both levels.
    const fs::path target = root() / "a" / "b" / "out.bin";
    Util::WriteBytes(target, std::string("first version"));
    // The explicit length is needed because the data begins with a zero byte, which would
    // otherwise make an empty string. The shorter content also shows that nothing of the first
    // version remains.
    Util::WriteBytes(target, std::string("\x00\x01\xFF", 3));
    EXPECT_EQ(Read(target), std::string("\x00\x01\xFF", 3));
    const std::uint8_t bytes[] = {1, 2, 3};
    Util::WriteBytes(target, std::span<const std::uint8_t>(bytes));
    EXPECT_EQ(Read(target), "\x01\x02\x03");
    // Exactly one entry means that repeated writes left no temporary file next to the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(UtilFiles, WriteBytesOntoAFolderFailsAndKeepsTheFolder) {
    Write("taken/inner.txt", "keep");
    EXPECT_THROW(Util::WriteBytes(root() / "taken", std::string("x")), fs::filesystem_error);
    EXPECT_EQ(Read(root() / "taken" / "inner.txt"), "keep");
    // The folder itself is the only entry allowed here, so a temporary file left by the failed
    // write would be counted.
    EXPECT_EQ(std::distance(fs::directory_iterator(root()), fs::directory_iterator()), 1);
}

TEST_F(UtilFiles, GetFileTextDecodesByByteOrderMark) {
    using namespace std::string_literals;
    // The UTF-32 mark FF FE 00 00 starts with the UTF-16 mark FF FE, so the longer one has to be
    // recognised first. The pair D83D DE00 combines to U+1F600, four bytes in UTF-8, while a lone
    // surrogate becomes the replacement character U+FFFD. The s suffix keeps zero bytes inside the
    // literals.
    const struct {
        const char* label;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain utf-8", "h\xC3\xA9", "h\xC3\xA9"},
        {"utf-8 mark dropped", "\xEF\xBB\xBFhi", "hi"},
        {"utf-16 little endian", "\xFF\xFEh\0\xE9\0"s, "h\xC3\xA9"},
        {"utf-16 big endian with a pair", "\xFE\xFF\xD8\x3D\xDE\x00"s, "\xF0\x9F\x98\x80"},
        {"utf-32 little endian", "\xFF\xFE\0\0\x2D\x4E\0\0"s, "\xE4\xB8\xAD"},
        {"utf-16 lone surrogate", "\xFF\xFE\x00\xD8"s, "\xEF\xBF\xBD"},
        {"empty", "", ""},
    };
    int index = 0;
    for (const auto& c : cases) {
        auto path = Write("text" + std::to_string(index++) + ".txt", c.bytes);
        EXPECT_EQ(Util::GetFileText(path), c.text) << c.label;
    }
    EXPECT_THROW(Util::GetFileText(root() / "missing.txt"), fs::filesystem_error);
}

TEST_F(UtilFiles, DeleteFileRemovesFilesOnly) {
    auto file = Write("f.txt", "x");
    Util::DeleteFile(file);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_NO_THROW(Util::DeleteFile(file));  // already gone
    fs::create_directories(root() / "empty");
    // An empty folder is refused as well, although std::filesystem::remove alone would delete it.
    EXPECT_THROW(Util::DeleteFile(root() / "empty"), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(root() / "empty"));
}

TEST_F(UtilFiles, DeleteDirectoryHonoursRecursiveAndRefusesOtherThings) {
    Write("tree/sub/leaf.txt", "x");
    // Without the recursive flag a filled folder is an error, and nothing inside may be deleted
    // before that is noticed.
    EXPECT_THROW(Util::DeleteDirectory(root() / "tree", false), fs::filesystem_error);
    EXPECT_TRUE(fs::exists(root() / "tree" / "sub" / "leaf.txt"));

    Util::DeleteDirectory(root() / "tree", true);
    EXPECT_FALSE(Util::HaveDirectory(root() / "tree"));

    fs::create_directories(root() / "empty");
    Util::DeleteDirectory(root() / "empty", false);
    EXPECT_FALSE(fs::exists(root() / "empty"));

    // Unlike DeleteFile, which accepts a file that is already gone, a missing folder is an error
    // here.
    EXPECT_THROW(Util::DeleteDirectory(root() / "missing", true), fs::filesystem_error);
    auto file = Write("plain.txt", "x");
    EXPECT_THROW(Util::DeleteDirectory(file, true), fs::filesystem_error);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(Util::HaveDirectory(file));
}

TEST_F(UtilFiles, DeleteDirectoryOfALinkRemovesTheLinkNotItsTarget) {
    Write("target/keep.txt", "x");
    fs::create_directory_symlink(root() / "target", root() / "link");
    Util::DeleteDirectory(root() / "link", true);
    // symlink_status looks at the link itself, whereas a plain exists call would follow it and
    // answer for the target. The kept file below shows that the recursion did not go through the
    // link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "link")));
    EXPECT_TRUE(fs::exists(root() / "target" / "keep.txt"));
}

TEST_F(UtilFiles, PlatformFoldersFollowThePlatformKind) {
    auto& app = vanta::App();
    const std::string data = app.dataPath.generic_string();
    const std::string streaming = app.streamingAssetsPath.generic_string();
    const std::string persistent = app.persistentDataPath.generic_string();
    const std::string cwd = fs::current_path().generic_string();
    const struct {
        PlatformKind platform;
        std::string dataPath, relativePath, contentPath;
        bool mobile, android, ios, editor;
    } cases[] = {
        {PlatformKind::Android, persistent + "/", "file:///" + persistent + "/", "jar:file://" + data + "!/assets/",
         true, true, false, false},
        {PlatformKind::IOS, persistent + "/", "file:///" + persistent + "/", data + "/Raw/", true, false, true, false},
        {PlatformKind::Desktop, streaming + "/", "file://" + streaming + "/", data + "/", false, false, false, false},
        {PlatformKind::Editor, streaming + "/", "file://" + cwd + "/Assets/" + streaming + "/", data + "/", false,
         false, false, true},
    };
    for (const auto& c : cases) {
        // The kind changes on the live application object, so Util must look at it on every call
        // and keep no earlier answer.
        app.platform = c.platform;
        SCOPED_TRACE(std::string(vanta::ToString(c.platform)));
        EXPECT_EQ(Util::DataPath(), c.dataPath);
        EXPECT_EQ(Util::GetRelativePath(), c.relativePath);
        EXPECT_EQ(Util::AppContentPath(), c.contentPath);
        EXPECT_EQ(Util::IsMobile(), c.mobile);
        EXPECT_EQ(Util::IsAndroid(), c.android);
        EXPECT_EQ(Util::IsIOS(), c.ios);
        EXPECT_EQ(Util::IsEditor(), c.editor);
    }
}

TEST_F(UtilFiles, CheckRuntimeFileLooksForTheFileListOnlyInTheEditor) {
    auto& app = vanta::App();
    app.platform = PlatformKind::Desktop;
    // No streaming folder exists at this point, and still the result is 0. The editor gives -1 for
    // the very same state.
    EXPECT_EQ(Util::CheckRuntimeFile(), 0);
    app.platform = PlatformKind::Editor;
    EXPECT_EQ(Util::CheckRuntimeFile(), -1);  // no streaming folder
    // The folder alone is not enough; only the file list written further down turns the result to
    // 0.
    Write("data/StreamingAssets/other.txt", "x");
    EXPECT_EQ(Util::CheckRuntimeFile(), -1);  // no "files.txt"
    Write("data/StreamingAssets/files.txt", "x");
    EXPECT_EQ(Util::CheckRuntimeFile(), 0);
}

TEST_F(UtilFiles, LogFormsWriteTheirLevelAndColourTag) {
    Util::Log("plain");
    Util::Log("tinted", "red");
    Util::LogWarning("careful");
    Util::LogError("broken");
    // This has to be an ASSERT, because the loop below indexes four entries and would read past
    // the end if fewer were recorded.
    ASSERT_EQ(lines().size(), 4u);
    const struct {
        vanta::LogType type;
        const char* text;
    } expected[] = {
        {vanta::LogType::Log, "plain"},
        {vanta::LogType::Log, "<color=red>tinted</color>"},
        {vanta::LogType::Warning, "careful"},
        {vanta::LogType::Error, "broken"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lines()[i].type, expected[i].type);
        EXPECT_EQ(lines()[i].text, expected[i].text);
    }
}

}  // namespace

/*
 * Tests file scrambling on real files in a temporary folder: encoding XORs each byte with a key,
 * writes the result under the plain name plus a suffix and removes the plain file, and decoding
 * reverses this. SetUp points the application's data paths into that folder, restores the default
 * key and suffix, and collects log lines; TearDown undoes all of it, since these settings are
 * global. The tests go from single files through failures and directory walks to DecodeFiles,
 * which depends on the platform and the persistent data folder.
 */
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "config/Obfuscator.h"

namespace fs = std::filesystem;

namespace {

class ObfuscatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device device;
        // Two random draws in the name keep runs at the same time from sharing a folder.
        root_ = fs::temp_directory_path() / ("vanta-obfuscator-" + std::to_string(device()) + "-" +
                                             std::to_string(device()));
        fs::create_directories(root_);
        // Must come before the paths below are changed, or TearDown would restore the test's own
        // paths.
        savedApp_ = vanta::App();
        // This folder is only named, not created; a test that needs it on disk creates it.
        vanta::App().dataPath = root_ / "build" / "Assets";
        vanta::App().persistentDataPath = root_ / "persistent";
        fs::create_directories(vanta::App().persistentDataPath);
        Obfuscator::ResetSettings();
        subscription_ = vanta::Log::Subscribe([this](const vanta::LogLine& line) { lines_.push_back(line.text); });
    }

    void TearDown() override {
        // The subscribed lambda writes to lines_ through this, so it has to go before the fixture
        // does.
        vanta::Log::Unsubscribe(subscription_);
        Obfuscator::ResetSettings();
        vanta::App() = savedApp_;
        std::error_code ignored;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(root_, ignored);
    }

    fs::path Write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the path is returned. An existing file is truncated, and binary mode keeps line-end
        // bytes as they are.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Appends to the file name with +=, where / would add a path component: with suffix ".scr",
    // lua.zip becomes lua.zip.scr. The suffix is read on each call, so it follows
    // SetEncodedFileSuffix.
    static fs::path Scrambled(fs::path plain) { return plain += Obfuscator::encoded_file_suffix(); }

    // Matches a whole line, not a part of one.
    bool Logged(const std::string& text) const {
        return std::find(lines_.begin(), lines_.end(), text) != lines_.end();
    }

    // Every byte value, so the exclusive-or is checked across the whole byte range.
    static std::string AllBytes() {
        // The result is 265 bytes: 256 values and a 9-byte tail. It includes a zero byte, which
        // must not end the data early.
        std::string bytes;
        for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
        return bytes + "PK\x03\x04 tail";
    }

    fs::path root_;
    vanta::Application savedApp_;
    vanta::Log::SubscriptionId subscription_ = 0;
    std::vector<std::string> lines_;
};

TEST_F(ObfuscatorTest, EncodeThenDecodeRestoresTheBytesAndRemovesTheScrambledCopy) {
    const std::string original = AllBytes();
    const fs::path plain = Write(root_ / "mainapp.zip", original);

    ASSERT_TRUE(Obfuscator::EncodeFile(plain));
    EXPECT_FALSE(fs::exists(plain));
    const std::string scrambled = Read(Scrambled(plain));
    ASSERT_EQ(scrambled.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
        // The casts matter where char is signed: byte 0x80 would otherwise widen to -128 and not
        // to 128.
        ASSERT_EQ(static_cast<std::uint8_t>(scrambled[i]),
                  static_cast<std::uint8_t>(original[i]) ^ Obfuscator::encode_key());
    }
    EXPECT_TRUE(Logged("####will encode file: " + plain.string()));

    ASSERT_TRUE(Obfuscator::DecodeFile(Scrambled(plain)));
    EXPECT_EQ(Read(plain), original);
    EXPECT_FALSE(fs::exists(Scrambled(plain)));
    EXPECT_TRUE(Logged("####will decode file: " + Scrambled(plain).string()));
}

TEST_F(ObfuscatorTest, KeyAndSuffixAreSettingsSharedByBothDirections) {
    Obfuscator::SetEncodeKey(0x3C);
    ASSERT_TRUE(Obfuscator::SetEncodedFileSuffix(".scr"));
    const fs::path plain = Write(root_ / "lua.zip", "abc");
    ASSERT_TRUE(Obfuscator::EncodeFile(plain));
    // With key 0x3C, 'a' (0x61) becomes 0x5D, 'b' 0x5E and 'c' 0x5F.
    const std::string expected{'a' ^ 0x3C, 'b' ^ 0x3C, 'c' ^ 0x3C};
    EXPECT_EQ(Read(root_ / "lua.zip.scr"), expected);
    ASSERT_TRUE(Obfuscator::DecodeFile(root_ / "lua.zip.scr"));
    EXPECT_EQ(Read(plain), "abc");

    // A refused suffix leaves the previous one in force.
    EXPECT_FALSE(Obfuscator::SetEncodedFileSuffix(""));
    EXPECT_EQ(Obfuscator::encoded_file_suffix(), ".scr");
}

TEST_F(ObfuscatorTest, DecodeFileWithoutTheSuffixChangesNothing) {
    const fs::path plain = Write(root_ / "mainapp.zip", "plain bytes");
    // The plain name is derived by dropping the suffix, so a path without it is refused. The
    // directory count below shows that no extra output was made.
    EXPECT_FALSE(Obfuscator::DecodeFile(plain));
    EXPECT_EQ(Read(plain), "plain bytes");
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2);  // plain + persistent
}

TEST_F(ObfuscatorTest, DecodeFileReplacesAStalePlainFile) {
    const fs::path plain = Write(root_ / "mainapp.zip", "new bytes");
    ASSERT_TRUE(Obfuscator::EncodeFile(plain));
    // EncodeFile removed the plain file, so this puts different content in its place, which
    // decoding has to overwrite.
    Write(plain, "stale");
    ASSERT_TRUE(Obfuscator::DecodeFile(Scrambled(plain)));
    EXPECT_EQ(Read(plain), "new bytes");
}

TEST_F(ObfuscatorTest, FailuresAreWarningsThatLeaveFilesAlone) {
    EXPECT_FALSE(Obfuscator::EncodeFile(root_ / "missing.zip"));
    EXPECT_FALSE(Obfuscator::DecodeFile(Scrambled(root_ / "missing.zip")));
    // A folder can carry an archive's name; it must be neither converted nor removed.
    fs::create_directories(root_ / "folder.zip");
    EXPECT_FALSE(Obfuscator::EncodeFile(root_ / "folder.zip"));
    EXPECT_TRUE(fs::is_directory(root_ / "folder.zip"));
    EXPECT_FALSE(fs::exists(Scrambled(root_ / "folder.zip")));
    // Tests for a prefix, since rfind from position 0 can match only at the start; the rest of the
    // message is left open.
    EXPECT_TRUE(std::any_of(lines_.begin(), lines_.end(),
                            [](const std::string& line) { return line.rfind("####encode file error: ", 0) == 0; }));

    // The plain name is taken by a folder: the scrambled copy must survive.
    fs::create_directories(root_ / "taken.zip" / "inner");
    Write(Scrambled(root_ / "taken.zip"), "scrambled");
    EXPECT_FALSE(Obfuscator::DecodeFile(Scrambled(root_ / "taken.zip")));
    EXPECT_EQ(Read(Scrambled(root_ / "taken.zip")), "scrambled");
}

TEST_F(ObfuscatorTest, EncodeDirectoryScramblesMatchingArchivesInEveryFolder) {
    const fs::path top = root_ / "Raw";
    Write(top / "sub.zip", "z1");
    Write(top / "readme.txt", "text");
    Write(top / "nested" / "deeper" / "game.zip", "z2");
    // Contains an archive name but does not end with it, so it must not match.
    Write(top / "nested" / "lua.zip.bak", "not an archive name");

    Obfuscator::EncodeDirectory(top, Obfuscator::willEncodeFiles());

    EXPECT_TRUE(fs::exists(Scrambled(top / "sub.zip")));
    EXPECT_FALSE(fs::exists(top / "sub.zip"));
    EXPECT_TRUE(fs::exists(Scrambled(top / "nested" / "deeper" / "game.zip")));
    EXPECT_FALSE(fs::exists(top / "nested" / "deeper" / "game.zip"));
    EXPECT_EQ(Read(top / "readme.txt"), "text");
    EXPECT_EQ(Read(top / "nested" / "lua.zip.bak"), "not an archive name");

    // Running again must not scramble the scrambled copies a second time.
    Obfuscator::EncodeDirectory(top, Obfuscator::willEncodeFiles());
    EXPECT_FALSE(fs::exists(Scrambled(Scrambled(top / "sub.zip"))));

    EXPECT_NO_THROW(Obfuscator::EncodeDirectory(root_ / "absent", Obfuscator::willEncodeFiles()));
}

TEST_F(ObfuscatorTest, EncodeDirectoryMatchesExactNamesUnlessGivenTheZipEntry) {
    const fs::path top = root_ / "Raw";
    Write(top / "lua.zip", "a");
    Write(top / "other.zip", "b");
    // With just an exact name in the list, other.zip stays plain although it has the same
    // extension.
    Obfuscator::EncodeDirectory(top, {"lua.zip"});
    EXPECT_TRUE(fs::exists(Scrambled(top / "lua.zip")));
    EXPECT_EQ(Read(top / "other.zip"), "b");
}

TEST_F(ObfuscatorTest, EncodeDirectoryWithoutArgumentsCoversBothBuildFolders) {
    const fs::path debugRaw = Obfuscator::iOSDataRawPath();
    const fs::path releaseRaw = Obfuscator::iOSDataRawPath_Release();
    // Both sides are normalised as text, which resolves ".." without touching the disk; the Assets
    // folder does not exist yet at this point.
    EXPECT_EQ(debugRaw.lexically_normal(), (root_ / "build" / "proj.ios_mac" / "Data" / "Raw").lexically_normal());
    EXPECT_EQ(releaseRaw.lexically_normal(),
              (root_ / "build" / "Release" / "proj.ios_release" / "Data" / "Raw").lexically_normal());
    fs::create_directories(vanta::App().dataPath);  // the ".." below needs it on disk
    // Each folder gets a different archive name, so the call without arguments must cover both
    // folders and both names.
    Write(debugRaw / "mainapp.zip", "d");
    Write(releaseRaw / "mainappraw.zip", "r");
    Obfuscator::EncodeDirectory();
    EXPECT_TRUE(fs::exists(Scrambled(debugRaw / "mainapp.zip")));
    EXPECT_TRUE(fs::exists(Scrambled(releaseRaw / "mainappraw.zip")));
}

TEST_F(ObfuscatorTest, DecodeFilesRestoresInTheDataFolderOnlyOnIos) {
    const fs::path persistent = vanta::App().persistentDataPath;
    const fs::path plain = Write(persistent / "mainapp.zip", "archive");
    ASSERT_TRUE(Obfuscator::EncodeFile(plain));

    const vanta::PlatformKind others[] = {vanta::PlatformKind::Android, vanta::PlatformKind::Desktop,
                                          vanta::PlatformKind::Editor};
    // The same scrambled file serves all three platforms, so each call must leave it in place for
    // the next.
    for (auto platform : others) {
        vanta::App().platform = platform;
        Obfuscator::DecodeFiles("mainapp.zip");
        EXPECT_FALSE(fs::exists(plain)) << vanta::ToString(platform);
        EXPECT_TRUE(fs::exists(Scrambled(plain))) << vanta::ToString(platform);
    }

    vanta::App().platform = vanta::PlatformKind::IOS;
    // Takes the plain name and adds the suffix and the persistent folder itself, as the two logged
    // lines confirm.
    Obfuscator::DecodeFiles("mainapp.zip");
    EXPECT_EQ(Read(plain), "archive");
    EXPECT_FALSE(fs::exists(Scrambled(plain)));
    EXPECT_TRUE(Logged("####encodedFilename: mainapp.zip" + Obfuscator::encoded_file_suffix()));
    EXPECT_TRUE(Logged("####encodedFilePath: " + Scrambled(plain).string()));

    Obfuscator::DecodeFiles("absent.zip");  // nothing to restore: no file appears
    EXPECT_FALSE(fs::exists(persistent / "absent.zip"));
}

TEST_F(ObfuscatorTest, DecodeFilesRefusesNamesThatLeaveTheDataFolder) {
    // On iOS decoding is active, so a file left scrambled below is due to its name and not to the
    // platform.
    vanta::App().platform = vanta::PlatformKind::IOS;
    const fs::path outside = Write(root_ / "outside.zip", "x");
    ASSERT_TRUE(Obfuscator::EncodeFile(outside));
    // Joined to the persistent folder, all three lead by text to outside.zip in root_: one step
    // up, an absolute path that replaces the base, and a detour through "a" that climbs two
    // levels. The scrambled file really exists there, so a missing source cannot explain the
    // result.
    const std::string names[] = {"../outside.zip", (root_ / "outside.zip").string(), "a/../../outside.zip"};
    for (const auto& name : names) {
        Obfuscator::DecodeFiles(name);
        EXPECT_FALSE(fs::exists(outside)) << name;
        EXPECT_TRUE(fs::exists(Scrambled(outside))) << name;
    }
}

}  // namespace

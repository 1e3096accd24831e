// MD5 of text and files.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "runtime/Util.h"
#include "tests/runtime/util/UtilTestFolder.h"

using LuaFramework::Util;

namespace {

struct DigestCase {
    const char* input;
    const char* md5;
};

// The test suite of RFC 1321, appendix A.5.
constexpr DigestCase kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

class UtilDigest : public vanta_test::UtilTestFolder {};

TEST(UtilTextDigest, MatchesTheReferenceVectors) {
    for (const auto& c : kRfc1321) EXPECT_EQ(Util::md5(c.input), c.md5) << '"' << c.input << '"';
}

TEST(UtilTextDigest, HashesTheUtf8BytesOfTheText) {
    // "中" is the three bytes e4 b8 ad; hashing them must not depend on any locale.
    EXPECT_EQ(Util::md5("\xE4\xB8\xAD"), Util::md5(std::string{'\xE4', '\xB8', '\xAD'}));
    EXPECT_EQ(Util::md5(std::string("a\0b", 3)).size(), 32u);
    EXPECT_NE(Util::md5(std::string("a\0b", 3)), Util::md5("a"));
}

TEST_F(UtilDigest, FileDigestMatchesTheReferenceVectors) {
    int index = 0;
    for (const auto& c : kRfc1321) {
        auto path = Write("vector" + std::to_string(index++), c.input);
        EXPECT_EQ(Util::md5file(path), c.md5) << '"' << c.input << '"';
    }
}

TEST_F(UtilDigest, FileDigestStreamsFilesLargerThanOneChunk) {
    // Two and a half chunks of the reader, with bytes that differ from chunk to chunk.
    std::string bytes(5 * 512 * 1024 + 17, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    auto path = Write("big.bin", bytes);
    EXPECT_EQ(Util::md5file(path), Util::md5(bytes));
}

TEST_F(UtilDigest, FileDigestOfAMissingFileOrAFolderThrows) {
    EXPECT_THROW(Util::md5file(root() / "missing.zip"), std::filesystem::filesystem_error);
    EXPECT_THROW(Util::md5file(root()), std::filesystem::filesystem_error);
}

}  // namespace

/*
 * Checks that unpacking an archive either lands whole or leaves the target folder as it was, and
 * that archives read back what was written. Each test builds a zip with ZipWriter inside its own
 * scratch folder, sometimes damages the bytes, and then runs UnzipToFolder or opens it as a
 * ZipArchive. The helpers compare the files on disk before and after. Entries that point out of
 * the target, links, excessive compression and damaged data must all end in an error.
 */
#include "engine/io/Archive.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <random>

#include "engine/io/ZipWriter.h"

namespace vanta {
namespace {

namespace fs = std::filesystem;

// Owns a fresh folder under the system's temporary directory and removes it with all its contents
// at the end of its life.
class TemporaryFolder {
public:
    TemporaryFolder() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string and not
        // a literal.
        std::string pattern = (fs::temp_directory_path() / "vanta-archive-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        // The overload with an error code does not throw on a failed removal, which in a
        // destructor would end the program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A file that cannot be opened reads as an empty string, so a comparison with expected contents
// fails instead of the helper. Binary mode keeps zip bytes unchanged.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of the statement, so the text is in the file when
    // the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

// The fixed seed gives the same bytes on every run, so a test can compute the expected contents
// again. Random bytes hardly compress, and a short run of them is distinctive enough to search for
// in a zip.
std::vector<std::uint8_t> RandomBytes(std::size_t size) {
    std::mt19937 random(11);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Lists folders as well as files, so an empty folder left behind counts too. The existence check
// comes first because the iterator throws on a missing folder, and a target that was never created
// should count as empty.
std::vector<fs::path> FilesBelow(const fs::path& folder) {
    std::vector<fs::path> found;
    if (!fs::exists(folder)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) found.push_back(entry.path());
    return found;
}

// The scratch folder has to stay the first member: members are initialised in the order of
// declaration, and the three paths are built from it.
class ArchiveTest : public ::testing::Test {
protected:
    TemporaryFolder scratch;
    fs::path archive = scratch.path() / "test.zip";
    fs::path target = scratch.path() / "target";
    fs::path outside = scratch.path() / "outside";

    // The outside folder exists from the start, so a write that escaped the target could succeed
    // and be found. The target is left for the unpacking to create.
    void SetUp() override { fs::create_directories(outside); }
};

TEST_F(ArchiveTest, HostileEntriesFailTheWholeUnpackAndWriteNothing) {
    struct Case {
        const char* what;
        std::function<void(ZipWriter&)> add;
    };
    // Points into the scratch folder, so even an entry that did get through would stay within what
    // the test cleans up.
    const std::string absolute = (outside / "evil.txt").string();
    // Seen from the target, ../outside is a real folder, and sub/../../outside leads to the same
    // place after first going down. The last case plants a link and then writes through it, so
    // each entry name alone looks harmless.
    const std::vector<Case> cases = {
        {"absolute path", [&](ZipWriter& w) { w.AddText(absolute, "x"); }},
        {"parent segment", [](ZipWriter& w) { w.AddText("../outside/evil.txt", "x"); }},
        {"nested parent segment", [](ZipWriter& w) { w.AddText("sub/../../outside/evil.txt", "x"); }},
        {"backslash", [](ZipWriter& w) { w.AddText("..\\outside\\evil.txt", "x"); }},
        {"drive letter", [](ZipWriter& w) { w.AddText("C:evil.txt", "x"); }},
        {"drive letter with slash", [](ZipWriter& w) { w.AddText("C:/evil.txt", "x"); }},
        {"symlink", [&](ZipWriter& w) { w.AddSymlink("link", outside.string()); }},
        {"file through a symlink",
         [&](ZipWriter& w) {
             w.AddSymlink("link", outside.string());
             w.AddText("link/evil.txt", "x");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZipWriter writer;
        writer.AddText("good.txt", "harmless");  // first, so a lazy check would already have written it
        c.add(writer);
        // A good entry after the bad one as well, so skipping only the bad entry and carrying on
        // would leave a file to find.
        writer.AddText("later/also-good.txt", "harmless");
        ASSERT_TRUE(writer.WriteTo(archive));

        const auto result = UnzipToFolder(archive, target);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_TRUE(FilesBelow(target).empty());
        EXPECT_TRUE(FilesBelow(outside).empty());
        EXPECT_FALSE(fs::exists(scratch.path() / "evil.txt"));
    }
}

TEST_F(ArchiveTest, AnArchiveThatInflatesFarBeyondItsSizeIsRefusedBeforeAnythingIsWritten) {
    ZipWriter bomb;
    bomb.AddText("small.txt", "ok");
    // 40 MiB of zeros deflate to a tiny fraction of that. The size check below makes sure the
    // archive stays under 1 MiB, a ratio above 40 to 1, so the test does not pass for lack of
    // compression.
    bomb.AddBytes("zeros.bin", std::vector<std::uint8_t>(40u << 20, 0));
    ASSERT_TRUE(bomb.WriteTo(archive));
    ASSERT_LT(fs::file_size(archive), 1u << 20);

    auto result = UnzipToFolder(archive, target);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("compression limit"), std::string::npos) << result.error;
    EXPECT_TRUE(FilesBelow(target).empty());

    // Opening still works, and the limit applies per entry when reading: the oversized one is
    // refused while its small neighbour can be read.
    auto opened = ZipArchive::OpenFile(archive);
    ASSERT_TRUE(opened.isOpen());
    EXPECT_FALSE(opened.Read("zeros.bin")) << "a bomb is not inflated into memory either";
    EXPECT_EQ(opened.ReadText("small.txt"), "ok");

    // What content really holds, even text that packs tightly, stays inside the limits.
    EXPECT_TRUE(WithinCompressionLimits(16u << 20, 1000));
    EXPECT_TRUE(WithinCompressionLimits(100u << 20, 1u << 20));
    // 5 GiB from 5 MiB is 1024 to 1 and refused, while 100 to 1 passes. The 16 MiB from 1000 bytes
    // pass at an even higher ratio, so the ratio alone does not decide. The ull suffix is needed
    // because 5 << 30 does not fit in 32 bits.
    EXPECT_FALSE(WithinCompressionLimits(5ull << 30, 5u << 20));
}

TEST_F(ArchiveTest, SymlinkAlreadyInTheFolderIsNotFollowed) {
    fs::create_directories(target);
    // The link is already on disk and the entry name is an ordinary relative path, so a check of
    // names alone would not notice that the file ends up outside.
    fs::create_directory_symlink(outside, target / "linked");
    ZipWriter writer;
    writer.AddText("linked/evil.txt", "x");
    ASSERT_TRUE(writer.WriteTo(archive));

    EXPECT_FALSE(UnzipToFolder(archive, target).ok);
    EXPECT_TRUE(FilesBelow(outside).empty());
}

TEST_F(ArchiveTest, ValidArchiveReplacesFilesAndCreatesFolders) {
    // Longer than the new text, so overwriting without truncating would leave a tail of old
    // characters.
    WriteFile(target / "a.txt", "old contents that are longer");
    WriteFile(target / "keep.txt", "untouched");
    const auto bytes = RandomBytes(300000);
    ZipWriter writer;
    writer.AddText("a.txt", "new");
    // The same bytes go in once stored and once deflated, so both ways of reading an entry are
    // compared with one source.
    writer.AddBytes("sub/dir/b.bin", bytes, ZipMethod::Store);
    writer.AddBytes("sub/c.bin", bytes, ZipMethod::Deflate);
    writer.AddDirectory("empty/");
    ASSERT_TRUE(writer.WriteTo(archive));

    const auto result = UnzipToFolder(archive, target);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(ReadFile(target / "a.txt"), "new");
    EXPECT_EQ(ReadFile(target / "keep.txt"), "untouched");
    EXPECT_EQ(ReadFile(target / "sub/dir/b.bin"), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(ReadFile(target / "sub/c.bin"), std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(fs::is_directory(target / "empty"));
    // Names containing .unzip- would be staging leftovers, and a successful run must not leave
    // one.
    for (const auto& path : FilesBelow(target))
        EXPECT_EQ(path.filename().string().find(".unzip-"), std::string::npos) << path;
}

TEST_F(ArchiveTest, ReadErrorMidwayLeavesTheFolderAsItWas) {
    WriteFile(target / "first.txt", "old first");
    const auto bytes = RandomBytes(100000);
    ZipWriter writer;
    // Stored and not deflated, so the contents stand in the zip as they are and the second entry
    // can be found by its first 64 bytes.
    writer.AddText("first.txt", "new first", ZipMethod::Store);
    writer.AddBytes("deep/second.bin", bytes, ZipMethod::Store);
    ASSERT_TRUE(writer.WriteTo(archive));

    // Damage the second entry's data; the directory at the end stays intact, so only reading fails.
    std::string zip = ReadFile(archive);
    const auto at = zip.find(std::string(bytes.begin(), bytes.begin() + 64));
    ASSERT_NE(at, std::string::npos);
    // Offset 50000 is the middle of the entry's 100000 bytes. XOR with a non-zero value is sure to
    // change the byte while the length stays the same, so the entry no longer matches its recorded
    // CRC.
    zip[at + 50000] = static_cast<char>(zip[at + 50000] ^ 0x5a);
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << zip;

    const auto result = UnzipToFolder(archive, target);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(ReadFile(target / "first.txt"), "old first");
    // The listing includes folders, so this also proves that the folder deep was not left behind.
    EXPECT_EQ(FilesBelow(target), std::vector<fs::path>{target / "first.txt"});
}

// Many entries spread over the workers: one damaged entry among them still leaves the folder as it
// was (no staged file, no new folder), and the intact archive lands whole.
TEST_F(ArchiveTest, ManyEntriesUnpackTogetherOrNotAtAll) {
    WriteFile(target / "keep.txt", "old");
    const auto bytes = RandomBytes(20000);
    auto build = [&](bool damaged) {
        ZipWriter writer;
        for (int i = 0; i < 300; ++i) {
            // Entry i holds 4000 bytes starting at i, so neighbours differ by a shift of one and a
            // mix-up between entries would show. The last window ends at 4299, well within the
            // 20000 bytes.
            std::vector<std::uint8_t> content(bytes.begin() + i, bytes.begin() + i + 4000);
            writer.AddBytes("f" + std::to_string(i % 7) + "/e" + std::to_string(i) + ".bin", content,
                            i == 150 ? ZipMethod::Store : ZipMethod::Deflate);
        }
        writer.AddText("keep.txt", "new");
        ASSERT_TRUE(writer.WriteTo(archive));
        if (!damaged) return;
        std::string zip = ReadFile(archive);
        // Entry 150 is stored, so this run of bytes is sure to occur in the zip. The byte changed
        // 2000 further on is still inside the 4000 bytes of an entry.
        const auto at = zip.find(std::string(bytes.begin() + 150, bytes.begin() + 150 + 64));
        ASSERT_NE(at, std::string::npos);
        zip[at + 2000] = static_cast<char>(zip[at + 2000] ^ 0x5a);
        std::ofstream(archive, std::ios::binary | std::ios::trunc) << zip;
    };
    // The damaged archive goes first and the intact one then unpacks into the same target, so the
    // second run also starts from whatever the first left there.
    build(true);
    EXPECT_FALSE(UnzipToFolder(archive, target).ok);
    EXPECT_EQ(FilesBelow(target), std::vector<fs::path>{target / "keep.txt"});
    EXPECT_EQ(ReadFile(target / "keep.txt"), "old");

    build(false);
    ASSERT_TRUE(UnzipToFolder(archive, target).ok);
    // One keep.txt, the seven folders f0 to f6 and the 300 entries; the listing counts folders as
    // well.
    EXPECT_EQ(FilesBelow(target).size(), 1u + 7u + 300u);
    EXPECT_EQ(ReadFile(target / "keep.txt"), "new");
    // The first, the stored and the last entry. For example 150 % 7 is 3, so that one is
    // f3/e150.bin.
    for (int i : {0, 150, 299}) {
        EXPECT_EQ(ReadFile(target / ("f" + std::to_string(i % 7)) / ("e" + std::to_string(i) + ".bin")),
                  std::string(bytes.begin() + i, bytes.begin() + i + 4000));
    }
}

TEST_F(ArchiveTest, MissingOrBrokenArchiveIsAnError) {
    EXPECT_FALSE(UnzipToFolder(scratch.path() / "absent.zip", target).ok);
    WriteFile(archive, "this is not a zip archive");
    const auto result = UnzipToFolder(archive, target);
    EXPECT_FALSE(result.ok);
    // The message has to name the archive, so that a user can tell which file was bad.
    EXPECT_NE(result.error.find("test.zip"), std::string::npos);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(ArchiveTest, ArchiveReadsFromMemoryAndFromFile) {
    const auto bytes = RandomBytes(70000);
    WriteFile(scratch.path() / "source.txt", "from a file");
    ZipWriter writer;
    writer.AddText("bundle.json", "{\"assets\":[]}");
    writer.AddBytes("data/blob.bin", bytes, ZipMethod::Store);
    writer.AddFile("copied.txt", scratch.path() / "source.txt");
    ASSERT_TRUE(writer.WriteTo(archive));
    const std::string raw = ReadFile(archive);

    auto fromMemory = ZipArchive::OpenFromMemory(std::vector<std::uint8_t>(raw.begin(), raw.end()));
    auto fromFile = ZipArchive::OpenFile(archive);
    // Both ways of opening run through the same checks, so they cannot drift apart unnoticed.
    // Names are expected in the order they were added.
    for (ZipArchive* opened : {&fromMemory, &fromFile}) {
        ASSERT_TRUE(opened->isOpen()) << opened->error();
        EXPECT_EQ(opened->entryNames(), (std::vector<std::string>{"bundle.json", "data/blob.bin", "copied.txt"}));
        EXPECT_EQ(opened->ReadText("bundle.json"), std::optional<std::string>("{\"assets\":[]}"));
        EXPECT_EQ(opened->Read("data/blob.bin"), std::optional(bytes));
        EXPECT_EQ(opened->ReadText("copied.txt"), std::optional<std::string>("from a file"));
        EXPECT_FALSE(opened->Read("absent").has_value());
        EXPECT_TRUE(opened->Contains("data/blob.bin"));
    }

    auto garbage = ZipArchive::OpenFromMemory({1, 2, 3, 4});
    EXPECT_FALSE(garbage.isOpen());
    EXPECT_FALSE(garbage.error().empty());
    // Reading from an archive that did not open gives no value instead of failing harder.
    EXPECT_FALSE(garbage.Read("bundle.json").has_value());
}

TEST_F(ArchiveTest, EmptyWriterProducesAnEmptyArchive) {
    // A zip without entries is still a valid file, and unpacking it succeeds with nothing to do.
    ASSERT_TRUE(ZipWriter{}.WriteTo(archive));
    auto opened = ZipArchive::OpenFile(archive);
    ASSERT_TRUE(opened.isOpen()) << opened.error();
    EXPECT_TRUE(opened.entryNames().empty());
    EXPECT_TRUE(UnzipToFolder(archive, target).ok);
}

// An archive built in memory is the one written to a file, byte for byte, and reads back whole;
// so is one without entries.
TEST_F(ArchiveTest, AnArchiveInMemoryIsTheArchiveOnDisk) {
    WriteFile(scratch.path() / "source.txt", "from a file");
    const auto bytes = RandomBytes(40000);
    ZipWriter writer;
    writer.AddText("a.txt", "text");
    writer.AddBytes("sub/b.bin", bytes, ZipMethod::Store);
    writer.AddFile("c.txt", scratch.path() / "source.txt");
    const ZipWriter empty;
    // The cast gives both pointers the same type, which the braced list needs to deduce its
    // element type.
    for (const ZipWriter* subject : {static_cast<const ZipWriter*>(&writer), &empty}) {
        ASSERT_TRUE(subject->WriteTo(archive));
        std::vector<std::uint8_t> inMemory;
        ASSERT_TRUE(subject->WriteToMemory(inMemory));
        const std::string onDisk = ReadFile(archive);
        // Equality to the byte also rules out contents that change from one write to the next.
        EXPECT_EQ(std::string(inMemory.begin(), inMemory.end()), onDisk);
    }
    std::vector<std::uint8_t> inMemory;
    ASSERT_TRUE(writer.WriteToMemory(inMemory));
    auto opened = ZipArchive::OpenFromMemory(inMemory);
    ASSERT_TRUE(opened.isOpen()) << opened.error();
    EXPECT_EQ(opened.ReadText("c.txt"), "from a file");
    EXPECT_EQ(opened.Read("sub/b.bin"), bytes);

    ZipWriter missing;
    // The missing file goes unnoticed here as far as this test looks; what it demands is that
    // writing the archive reports it.
    missing.AddFile("gone.txt", scratch.path() / "gone.txt");
    EXPECT_FALSE(missing.WriteToMemory(inMemory)) << "a file that cannot be read fails the archive";
}

}  // namespace
}  // namespace vanta


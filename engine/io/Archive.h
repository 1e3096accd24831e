#pragma once
// Zip archives: unpacking into a folder, and reading entries of an archive in a file or in memory.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vanta {

struct ArchiveResult {
    bool ok = false;
    std::string error;

    explicit operator bool() const { return ok; }
    static ArchiveResult Success() { return {true, {}}; }
    static ArchiveResult Failure(std::string text) { return {false, std::move(text)}; }
};

// Unpacks every entry of the archive below `folder`, creating folders and replacing files that are
// there already.
//
// All entries are checked before anything is written: a name that is absolute, holds a ".."
// segment or a backslash, starts with a drive letter, or an entry stored as a symbolic link fails
// the whole unpack, as does a folder on the way that is a symbolic link or a file. Each file is
// written under a temporary name beside its target, and only when every entry has been read
// completely are they renamed into place; a read error on the way removes the temporary files
// and leaves the folder as it was. Safe to call from a worker thread (one call per archive).
ArchiveResult UnzipToFolder(const std::filesystem::path& archivePath, const std::filesystem::path& folder);

// A read-only archive. Not for use from two threads at once.
class ZipArchive {
public:
    static ZipArchive OpenFile(const std::filesystem::path& path);
    // The archive keeps `bytes` for as long as it lives.
    static ZipArchive OpenFromMemory(std::vector<std::uint8_t> bytes);

    ZipArchive();
    ~ZipArchive();
    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;

    bool isOpen() const;
    // Why opening failed; empty for an open archive.
    const std::string& error() const;
    // Every entry name in archive order; folders end with "/".
    const std::vector<std::string>& entryNames() const;
    bool Contains(std::string_view name) const;
    // The whole entry; nothing when it is missing or cannot be read.
    std::optional<std::vector<std::uint8_t>> Read(std::string_view name) const;
    std::optional<std::string> ReadText(std::string_view name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vanta

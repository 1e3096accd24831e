#pragma once
// Zip archives: unpacking into a folder, and reading entries of an archive in a file or in memory.
#include <atomic>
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

// What an archive may ask of the machine. Sizes are taken from the entry headers: an archive whose
// declared sizes together exceed `maxCompressionRatio` times its own size (beyond `ratioAllowance`
// bytes, which small archives of text may always reach) is refused as a compression bomb, and an
// entry that inflates past its declared size is stopped there.
struct ArchiveLimits {
    double maxCompressionRatio = 200.0;
    std::uint64_t ratioAllowance = 16u << 20;
};

// True when `declared` bytes inflated from `compressed` stay inside the limits.
bool WithinCompressionLimits(std::uint64_t declared, std::uint64_t compressed, const ArchiveLimits& limits = {});

struct UnpackOptions {
    ArchiveLimits limits;
    // Checked between pieces; once set the unpack stops, removes what it staged and fails.
    const std::atomic<bool>* cancel = nullptr;
};

// Unpacks every entry of the archive below `folder`, creating folders and replacing files that are
// there already.
//
// Before anything is written the declared sizes are checked against the limits and against the
// free space of the folder's file system (the files are staged beside their targets first, so the
// whole declared size must fit).
//
// All entries are checked before anything is written: a name that is absolute, holds a ".."
// segment or a backslash, starts with a drive letter, or an entry stored as a symbolic link fails
// the whole unpack, as does a folder on the way that is a symbolic link or a file. Each file is
// written under a temporary name beside its target, and only when every entry has been read
// completely are they renamed into place; a read error on the way removes the temporary files
// and leaves the folder as it was. Safe to call from a worker thread (one call per archive).
ArchiveResult UnzipToFolder(const std::filesystem::path& archivePath, const std::filesystem::path& folder,
                            const UnpackOptions& options = {});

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
    // The whole entry; nothing when it is missing, cannot be read, declares a size beyond the
    // compression limits or inflates past its declared size.
    std::optional<std::vector<std::uint8_t>> Read(std::string_view name) const;
    std::optional<std::string> ReadText(std::string_view name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vanta

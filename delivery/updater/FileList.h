#pragma once
// File lists: one line per file, "relative/path|md5[|size[|...]]", lines split at "\n" (a server
// line may end in "\r"). The installed copy (app + ".txt" in the writable data folder) is the
// installation marker of a package. The size (bytes, decimal) is written by newer publishers; hosts
// that know only two fields ignore it, and a list without it is still whole.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace delivery {

struct FileListEntry {
    std::string path;  // relative to the data folder and to the version root
    std::string md5;
    std::filesystem::path local;  // inside the writable data folder
};

// Path -> MD5 of an installed list (the MD5 trimmed as the server's is); a missing file is an empty
// list.
std::unordered_map<std::string, std::string> ReadInstalledList(const std::filesystem::path& file);

// The installed list's text without the lines of `paths`.
std::string InstalledListWithout(const std::filesystem::path& file, const std::unordered_set<std::string>& paths);

// The server's lines, split as received (kept to be written back as the installed list).
std::vector<std::string> SplitListLines(const std::string& body);
std::string JoinListLines(const std::vector<std::string>& lines);

// True when a line of the list names a path below `folder` (which ends with "/").
bool ListNamesFolder(const std::string& body, const std::string& folder);

// The host's own files in the writable data folder, which no content list may name: the settings,
// the key-value database and its side files, the installed lists (top-level ".txt" files) and the
// record of temporary files. Compared without case: some devices' file systems ignore it.
bool IsHostFile(std::string_view relativePath);

// A listed folder's identity and change times as the file system gives them. A file added, removed
// or renamed inside the folder moves its change times; a folder renamed, replaced or re-linked gives
// another device or inode at the same path.
struct FolderStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changeNanoseconds = 0;
    std::int64_t modifyNanoseconds = 0;
    bool operator==(const FolderStamp&) const = default;
};
// Folder (relative to the data folder, "" for the data folder itself) -> its stamp at the moment
// every listed file in it was seen on disk.
using FolderStamps = std::unordered_map<std::string, FolderStamp>;

// An installed list as the diff reads it: the text, and the folder stamps recorded beside it.
struct InstalledList {
    std::string text;
    // Empty when there is no stamp record, it cannot be read, or it was recorded for another copy
    // of the list (one written by a path that records no stamps): then every folder is read.
    FolderStamps stamps;
};

// The list file (a missing one reads as empty) and its stamp record.
InstalledList ReadInstalledForDiff(const std::filesystem::path& listFile);
// Path -> MD5, as ReadInstalledList gives it, from the text already read.
std::unordered_map<std::string, std::string> InstalledMap(const InstalledList& installed);

// The stamp record kept beside an installed list ("mainapp.txt" -> "mainapp.stamps.txt").
std::filesystem::path FolderStampsFile(const std::filesystem::path& listFile);
// Records `verified` beside `listFile`, which must have just been written, leaving out the folders of
// `touchedPaths` (files moved in after the stamps were taken). Tied to this copy of the list: a list
// written anew by any other path makes the record void. A failure only costs the next diff its
// shortcut, so it is not reported.
void RecordFolderStamps(const std::filesystem::path& listFile, const FolderStamps& verified,
                        const std::vector<std::string>& touchedPaths);

struct ListDiff {
    std::vector<FileListEntry> needed;  // in list order
    // Set (with the offending line) when an entry is refused: an empty path, a path outside the
    // data folder, or one of the host's own files.
    std::optional<std::string> refusedLine;
    std::string refusedReason;
    // The folders whose listed files were all there, with the stamp taken before they were looked
    // at, for RecordFolderStamps once the list is written.
    FolderStamps verified;
};

// A folder changed less than this long before it was stamped is read again next time: file-system
// clocks tick coarsely, so a change right after the stamp could leave the same times.
inline constexpr double kStampSettleSeconds = 2.0;

// The entries that must be fetched: the local file is missing, the path is not installed, or the
// installed MD5 differs. Never hashes installed files. The installed list is walked beside the
// server's while both name the same paths (the usual case: it is the previous server list), with a
// lookup table only from the first difference on; each listed folder is read once, and not at all
// when its recorded stamp has not moved. Stops at the first refused entry. Safe off the main thread.
ListDiff DiffAgainstInstalled(const std::vector<std::string>& serverLines, const InstalledList& installed,
                              double settleSeconds = kStampSettleSeconds);

// The size a list line gives in its third field, when that field is a decimal number (white space
// around it allowed); a field too large to count saturates, so it never fits.
std::optional<std::uint64_t> ListedSize(std::string_view line);

struct ListedBytes {
    std::uint64_t bytes = 0;  // the sum of the sizes the lines give (saturating)
    std::size_t unsized = 0;  // entries whose line gives none
};
// What the entries of a diff will take on disk, as their lines say. `needed` must be in list order,
// as DiffAgainstInstalled gives it.
ListedBytes SumListedSizes(const std::vector<std::string>& serverLines, const std::vector<FileListEntry>& needed);

}  // namespace delivery

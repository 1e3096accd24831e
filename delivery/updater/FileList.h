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

struct ListDiff {
    std::vector<FileListEntry> needed;  // in list order
    // Set (with the offending line) when an entry is refused: an empty path, a path outside the
    // data folder, or one of the host's own files.
    std::optional<std::string> refusedLine;
    std::string refusedReason;
};

// The entries that must be fetched: the local file is missing, the path is not installed, or the
// installed MD5 differs. Never hashes installed files; reads each listed folder once instead of
// asking for every file's status. Stops at the first refused entry.
ListDiff DiffAgainstInstalled(const std::vector<std::string>& serverLines,
                              const std::unordered_map<std::string, std::string>& installed);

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

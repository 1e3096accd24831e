/*
 * Decides which files of a package have to be fetched, by comparing the server's list with the
 * installed one and with the disk, and keeps a record that lets the next comparison pass over
 * unchanged folders. ReadInstalledForDiff loads the installed text and its folder stamps,
 * DiffAgainstInstalled walks both lists and asks FolderFiles about the disk, and
 * RecordFolderStamps stores the resulting stamps after the new list is written. That order
 * matters, because the record is tied to the list file as it stands on disk. The other functions
 * parse, split, filter and size list lines.
 */
#include "delivery/updater/FileList.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <iterator>
#include <fstream>
#include <string_view>
#include <unordered_set>

#include "delivery/updater/PackageTransfers.h"

namespace delivery {
namespace {

// Text of nothing but white space gives an empty string: both searches then yield npos, which must
// not reach substr. For " ab\r" start is 1 and end is 2, so two characters are kept.
std::string Trim(const std::string& text) {
    auto start = text.find_first_not_of(" \t\r\n");
    auto end = text.find_last_not_of(" \t\r\n");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

// The second "|"-separated field.
std::string SecondField(const std::string& line, std::string::size_type bar) {
    // For "a.lua|0f|12" bar is 5 and next is 8, so 8 - 5 - 1 = 2 characters are taken. Without a
    // further bar the rest of the line is the field, so lists with and without sizes read alike.
    if (bar == std::string::npos) return {};
    auto next = line.find('|', bar + 1);
    return line.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
}

}  // namespace

// A path listed twice keeps its last MD5, because a later line overwrites the earlier one. The
// path stays untrimmed as the key; only the MD5 is trimmed.
std::unordered_map<std::string, std::string> ReadInstalledList(const std::filesystem::path& file) {
    std::unordered_map<std::string, std::string> installed;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto bar = line.find('|');
        if (bar == std::string::npos) continue;
        installed[line.substr(0, bar)] = Trim(SecondField(line, bar));
    }
    return installed;
}

// The "\r" is dropped for the comparison only: kept lines go back with their own line end, and a
// last line without "\n" gains one. A line without a bar is compared as a whole.
std::string InstalledListWithout(const std::filesystem::path& file, const std::unordered_set<std::string>& paths) {
    std::ifstream in(file, std::ios::binary);
    std::string line, text;
    while (std::getline(in, line)) {
        std::string content = line;
        if (!content.empty() && content.back() == '\r') content.pop_back();
        if (paths.count(content.substr(0, content.find('|')))) continue;
        text += line + "\n";
    }
    return text;
}

// Gives at least one element: an empty body is one empty line, and "a\n" is "a" and "". Keeping
// that last empty element is what lets JoinListLines rebuild the body byte for byte.
std::vector<std::string> SplitListLines(const std::string& body) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (true) {
        auto end = body.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(body.substr(start));
            return lines;
        }
        lines.push_back(body.substr(start, end - start));
        start = end + 1;
    }
}

std::string JoinListLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

// A line shorter than the folder cannot match, since compare stops at the line's end and then
// finds unequal lengths. Lines of two characters or fewer count as blank here, as in the diff and
// in SumListedSizes.
bool ListNamesFolder(const std::string& body, const std::string& folder) {
    for (const auto& line : SplitListLines(body)) {
        if (line.size() > 2 && line.compare(0, folder.size(), folder) == 0) return true;
    }
    return false;
}

bool IsHostFile(std::string_view relativePath) {
    // Only top-level names can be the host's; most entries sit in a folder and stop here.
    while (relativePath.starts_with("./")) relativePath.remove_prefix(2);
    if (relativePath.find('/') != std::string_view::npos) return false;
    std::string path;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // the bytes of a UTF-8 name can be.
    for (char c : relativePath) path += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const char* const kHostFiles[] = {"settings.json", "settings.json.writing", "data.db", "data.db-journal",
                                             "data.db-wal", "data.db-shm", kTemporaryFilesRecord};
    for (const char* name : kHostFiles) {
        if (path == name) return true;
    }
    // Covers the installed lists, their stamp records and the signed version files, which all end
    // in ".txt": "./MainApp.TXT" is the host's, "lua/a.txt" is content. A bare ".txt" has no name
    // before the ending and does not count.
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0;
}

namespace {

bool IsListSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimView(std::string_view text) {
    // Most fields carry no spaces: two character tests settle them.
    if (!text.empty() && !IsListSpace(text.front()) && !IsListSpace(text.back())) return text;
    auto start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return {};
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

std::string_view SecondFieldView(std::string_view line, std::string_view::size_type bar) {
    if (bar == std::string_view::npos) return {};
    auto next = line.find('|', bar + 1);
    return line.substr(bar + 1, next == std::string_view::npos ? std::string_view::npos : next - bar - 1);
}

// Segments that are all names: no empty ones, no "." (".." never gets this far).
bool IsPlainRelative(std::string_view relative) {
    // The loop runs while start equals the size too, so that a trailing "/" still yields an empty
    // last segment and is turned down, as is an empty path.
    for (std::size_t start = 0; start <= relative.size();) {
        auto end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        const auto segment = relative.substr(start, end - start);
        if (segment.empty() || segment == ".") return false;
        start = end + 1;
    }
    return true;
}

// Widened before the multiplication, so a 32-bit tv_sec cannot overflow: 2 s and 5 ns give
// 2,000,000,005.
std::int64_t Nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// stat follows links, so a linked folder is stamped as its target, and pointing the link elsewhere
// changes the device or inode. Anything that is not a folder has no stamp.
std::optional<FolderStamp> StampOf(const char* path) {
    struct stat status;
    if (stat(path, &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    return FolderStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                       Nanoseconds(status.st_ctim), Nanoseconds(status.st_mtim)};
}

// The identity of one written copy of a list file.
struct ListIdentity {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifyNanoseconds = 0, changeNanoseconds = 0;
    bool operator==(const ListIdentity&) const = default;
};

std::optional<ListIdentity> IdentityOf(const std::filesystem::path& file) {
    struct stat status;
    if (stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return ListIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                        static_cast<std::uint64_t>(status.st_size), Nanoseconds(status.st_mtim),
                        Nanoseconds(status.st_ctim)};
}

template <typename Number>
bool ParseNumber(std::string_view& text, Number& out) {
    const auto bar = text.find('|');
    const auto field = text.substr(0, bar);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), out);
    if (error != std::errc() || end != field.data() + field.size()) return false;
    text = bar == std::string_view::npos ? std::string_view() : text.substr(bar + 1);
    return true;
}

std::string_view FolderOf(std::string_view relative) {
    const auto slash = relative.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
}

// Which listed entries of the data folder are regular files: one directory read per listed folder in
// place of one status call per entry, and none for a folder whose recorded stamp has not moved. A
// link counts as what it points to, as with a status call.
class FolderFiles {
public:
    FolderFiles(std::filesystem::path root, const FolderStamps& recorded, double settleSeconds)
        : root_(std::move(root)), recorded_(recorded) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        // With the default of 2 seconds this is the present moment less 2,000,000,000 ns. A folder
        // whose times are at or after it is still read, but gets no stamp for the next diff.
        settledBefore_ = Nanoseconds(now) - static_cast<std::int64_t>(settleSeconds * 1e9);
    }

    // Only for paths the installed list names with the same MD5: a folder whose stamp held had all
    // of those on disk when it was stamped.
    bool IsRegularFile(std::string_view relative) {
        std::error_code ec;
        // Paths such as "a//b" or "./a" name the same folder in another spelling and would get a
        // second entry in folders_, so they are asked about one by one and leave no stamp.
        if (!IsPlainRelative(relative)) return std::filesystem::is_regular_file(root_ / std::string(relative), ec);
        const auto slash = relative.rfind('/');
        const std::string_view folderName = FolderOf(relative);
        // Lists keep a folder's files together: most entries are in the folder of the one before.
        if (!last_ || folderName != lastName_) {
            key_.assign(folderName);
            auto found = folders_.find(key_);
            if (found == folders_.end()) found = folders_.emplace(key_, Read(key_)).first;
            last_ = &found->second;
            // The view points into the map's own key, not into key_, which is overwritten below
            // with the file name.
            lastName_ = found->first;
        }
        Folder& folder = *last_;
        if (folder.trusted) return true;
        key_.assign(relative.substr(slash == std::string_view::npos ? 0 : slash + 1));
        const auto file = folder.files.find(key_);
        if (file == folder.files.end()) {
            // A listed file that is missing must keep the folder from being stamped, or the next
            // diff would take the stamp as proof that the file is there.
            folder.complete = false;
            return false;
        }
        // A link's target can go without its folder changing: such a folder is read every time.
        if (!file->second) folder.complete = false;
        return true;
    }

    // The folders seen whole, with their stamps, for the next diff.
    FolderStamps Verified() const {
        FolderStamps verified;
        for (const auto& [name, folder] : folders_)
            if (folder.stamp && (folder.trusted || folder.complete)) verified.emplace(name, *folder.stamp);
        return verified;
    }

private:
    struct Folder {
        std::optional<FolderStamp> stamp;
        bool trusted = false;
        // Every listed file looked for was there, none through a link, and the folder had settled.
        bool complete = false;
        // The regular files by name -> true unless reached through a link.
        std::unordered_map<std::string, bool> files;
    };

    Folder Read(const std::string& folder) const {
        Folder result;
        const std::filesystem::path at = folder.empty() ? root_ : root_ / folder;
        // Taken before the read: a change after it moves the stamp away from the recorded one.
        result.stamp = StampOf(at.c_str());
        if (result.stamp) {
            const auto recorded = recorded_.find(folder);
            // All four values have to agree. The file table stays empty on this path, so
            // IsRegularFile has to test trusted before it searches files.
            if (recorded != recorded_.end() && recorded->second == *result.stamp) {
                result.trusted = true;
                return result;
            }
        }
        // Starts as true for a settled folder and can only be taken back afterwards, by a failed
        // open, a missing file or a link.
        result.complete = result.stamp && result.stamp->changeNanoseconds < settledBefore_ &&
                          result.stamp->modifyNanoseconds < settledBefore_;
        DIR* dir = opendir(at.c_str());
        if (!dir) {
            // An unreadable or absent folder leaves the table empty, so its listed files count as
            // missing and are fetched.
            result.complete = false;
            return result;
        }
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_type == DT_REG) {
                result.files.emplace(entry->d_name, true);
            } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                // Some file systems report no entry type, so the entry is asked about itself. The
                // first call follows links and decides whether it counts as a file; the second,
                // which does not follow them, decides whether it may support a stamp. If the
                // second fails the entry is treated as a link, which costs no more than another
                // read next time.
                struct stat status;
                if (fstatat(dirfd(dir), entry->d_name, &status, 0) != 0 || !S_ISREG(status.st_mode)) continue;
                struct stat itself;
                const bool link = fstatat(dirfd(dir), entry->d_name, &itself, AT_SYMLINK_NOFOLLOW) != 0 ||
                                  S_ISLNK(itself.st_mode);
                result.files.emplace(entry->d_name, !link);
            }
        }
        closedir(dir);
        return result;
    }

    std::filesystem::path root_;
    const FolderStamps& recorded_;
    std::int64_t settledBefore_ = 0;
    // Node-based: the entries stay where they are as folders are added.
    std::unordered_map<std::string, Folder> folders_;
    Folder* last_ = nullptr;
    std::string_view lastName_;
    std::string key_;
};

// The installed list's lines as views, "\r" dropped, lines without a "|" left out (they name nothing).
struct InstalledLine {
    std::string_view path;
    std::string_view md5;
};

// The views point into text, which must outlive the result and stay unchanged. Lines keep their
// order and duplicates, which the step-by-step walk in DiffAgainstInstalled relies on.
std::vector<InstalledLine> InstalledLines(std::string_view text) {
    std::vector<InstalledLine> lines;
    // A guess from the size (an entry is a path and 32 hex digits) spares a pass over the text.
    lines.reserve(text.size() / 48 + 1);
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto bar = line.find('|');
        if (bar == std::string_view::npos) continue;
        lines.push_back({line.substr(0, bar), TrimView(SecondFieldView(line, bar))});
    }
    return lines;
}

}  // namespace

InstalledList ReadInstalledForDiff(const std::filesystem::path& listFile) {
    InstalledList installed;
    {
        // Opened at the end so that tellg gives the size for a single read. The text is cut to
        // gcount afterwards, so a file that became shorter in between leaves no zero bytes behind.
        std::ifstream in(listFile, std::ios::binary | std::ios::ate);
        if (!in) return installed;
        const auto size = in.tellg();
        if (size <= 0) return installed;
        installed.text.resize(static_cast<std::size_t>(size));
        in.seekg(0);
        in.read(installed.text.data(), size);
        installed.text.resize(static_cast<std::size_t>(in.gcount()));
    }
    const auto identity = IdentityOf(listFile);
    std::ifstream record(FolderStampsFile(listFile), std::ios::binary);
    std::string line;
    // From here on each early return hands back the text with empty stamps, which makes the diff
    // read the folders instead of relying on a record that does not fit.
    if (!identity || !std::getline(record, line)) return installed;
    std::string_view header = line;
    ListIdentity recorded;
    if (!header.starts_with("list|")) return installed;
    header.remove_prefix(5);
    if (!ParseNumber(header, recorded.device) || !ParseNumber(header, recorded.inode) ||
        !ParseNumber(header, recorded.size) || !ParseNumber(header, recorded.modifyNanoseconds) ||
        !ParseNumber(header, recorded.changeNanoseconds) || !header.empty() || !(recorded == *identity))
        return installed;
    // Gathered aside and moved over at the end, so one damaged line voids the whole record rather
    // than leaving half of it in force.
    FolderStamps stamps;
    while (std::getline(record, line)) {
        std::string_view rest = line;
        const auto bar = rest.find('|');
        if (bar == std::string_view::npos) return installed;
        const std::string folder(rest.substr(0, bar));
        rest.remove_prefix(bar + 1);
        FolderStamp stamp;
        if (!ParseNumber(rest, stamp.device) || !ParseNumber(rest, stamp.inode) ||
            !ParseNumber(rest, stamp.changeNanoseconds) || !ParseNumber(rest, stamp.modifyNanoseconds) || !rest.empty())
            return installed;  // a damaged record is no record
        stamps.emplace(folder, stamp);
    }
    installed.stamps = std::move(stamps);
    return installed;
}

std::unordered_map<std::string, std::string> InstalledMap(const InstalledList& installed) {
    std::unordered_map<std::string, std::string> map;
    for (const auto& line : InstalledLines(installed.text)) map[std::string(line.path)] = std::string(line.md5);
    return map;
}

std::filesystem::path FolderStampsFile(const std::filesystem::path& listFile) {
    auto file = listFile;
    file.replace_extension(".stamps.txt");
    return file;
}

void RecordFolderStamps(const std::filesystem::path& listFile, const FolderStamps& verified,
                        const std::vector<std::string>& touchedPaths) {
    const auto recordFile = FolderStampsFile(listFile);
    std::error_code ignored;
    const auto identity = IdentityOf(listFile);
    // Without a list there is nothing to tie the stamps to, so a record left from earlier goes
    // too.
    if (!identity) {
        std::filesystem::remove(recordFile, ignored);
        return;
    }
    std::unordered_set<std::string_view> touched;
    // Trimmed because the diff took its folder names from trimmed paths while the entries keep the
    // raw ones; " lua/a.lua" has to strike out "lua". The views stay valid as long as touchedPaths
    // does.
    for (const auto& path : touchedPaths) touched.insert(FolderOf(TrimView(path)));
    std::string text = "list|" + std::to_string(identity->device) + "|" + std::to_string(identity->inode) + "|" +
                       std::to_string(identity->size) + "|" + std::to_string(identity->modifyNanoseconds) + "|" +
                       std::to_string(identity->changeNanoseconds) + "\n";
    for (const auto& [folder, stamp] : verified) {
        // The record uses these characters to part fields and lines, so a folder with one in its
        // name is left out and simply read next time. The data folder itself has an empty name and
        // gives a line that begins with "|".
        if (touched.contains(folder) || folder.find_first_of("|\n\r") != std::string::npos) continue;
        text += folder + "|" + std::to_string(stamp.device) + "|" + std::to_string(stamp.inode) + "|" +
                std::to_string(stamp.changeNanoseconds) + "|" + std::to_string(stamp.modifyNanoseconds) + "\n";
    }
    if (!WriteFileAtomically(recordFile, text)) std::filesystem::remove(recordFile, ignored);
}

// Views into the lines, one reused key for the lookups; text is copied only for needed entries.
ListDiff DiffAgainstInstalled(const std::vector<std::string>& serverLines, const InstalledList& installed,
                              double settleSeconds) {
    ListDiff diff;
    // Gives up the whole diff: needed and verified are emptied, so a caller cannot fetch part of a
    // refused list or record stamps from it.
    auto refuse = [&diff](const std::string& line, std::string reason) {
        diff.refusedLine = line;
        diff.refusedReason = std::move(reason);
        diff.needed.clear();
        diff.verified.clear();
        return diff;
    };
    const std::vector<InstalledLine> lines = InstalledLines(installed.text);
    // Filled at the first line where the two lists part; until then line i matches line i.
    std::unordered_map<std::string_view, std::string_view> lookup;
    bool inStep = true;
    std::size_t next = 0;
    FolderFiles onDisk(WritableFolder(), installed.stamps, settleSeconds);
    for (const std::string& text : serverLines) {
        if (text.size() <= 2) continue;
        const std::string_view line = text;
        const auto bar = line.find('|');
        const std::string_view path = line.substr(0, bar);
        const std::string_view md5 = TrimView(SecondFieldView(line, bar));
        // The raw path is what both lists are compared by, since the installed list is an earlier
        // server list written back as received. The trimmed one is used for the checks and on
        // disk.
        const std::string_view trimmedPath = TrimView(path);
        if (trimmedPath.empty()) return refuse(text, "an entry without a path");
        if (IsHostFile(trimmedPath)) return refuse(text, "an entry naming one of the host's own files");
        if (!StaysInsideWritableFolder(trimmedPath)) return refuse(text, "an entry outside the data folder");
        std::optional<std::string_view> installedMd5;
        // With a, b, c installed and a, c on the server, a matches in step; c meets b, so the
        // table is built and c is found there. The walk does not get back in step after that.
        if (inStep && next < lines.size() && lines[next].path == path) {
            installedMd5 = lines[next++].md5;
        } else {
            if (inStep) {
                inStep = false;
                lookup.reserve(lines.size());
                // The last line of a path wins, as in the installed map.
                for (const auto& entry : lines) lookup.insert_or_assign(entry.path, entry.md5);
            }
            if (const auto known = lookup.find(path); known != lookup.end()) installedMd5 = known->second;
        }
        // The order of the tests is a rule: IsRegularFile may be asked only about installed paths
        // with the same MD5, and the first two tests ensure that. They also spare the disk for
        // entries already known to be needed.
        const bool needed = !installedMd5 || *installedMd5 != md5 || !onDisk.IsRegularFile(trimmedPath);
        if (needed) {
            // The optional can be dereferenced because StaysInsideWritableFolder has accepted this
            // same path above.
            diff.needed.push_back({std::string(path), std::string(md5), *InsideWritableFolder(std::string(trimmedPath))});
        }
    }
    diff.verified = onDisk.Verified();
    return diff;
}

std::optional<std::uint64_t> ListedSize(std::string_view line) {
    const auto first = line.find('|');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = line.find('|', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto end = line.find('|', second + 1);
    const std::string_view field =
        TrimView(line.substr(second + 1, end == std::string_view::npos ? std::string_view::npos : end - second - 1));
    if (field.empty()) return std::nullopt;
    std::uint64_t size = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so the sum cannot wrap: 1844674407370955161 followed by 5 is
        // exactly UINT64_MAX and passes, followed by 6 it saturates.
        if (size > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        size = size * 10 + digit;
    }
    return size;
}

// The needed entries are a subsequence of the lines, so one pass pairs each with its line.
ListedBytes SumListedSizes(const std::vector<std::string>& serverLines, const std::vector<FileListEntry>& needed) {
    ListedBytes sum;
    std::size_t next = 0;
    for (const std::string& text : serverLines) {
        if (next == needed.size()) break;
        if (text.size() <= 2) continue;
        const std::string_view line = text;
        // Compared with the raw path, as the diff stores it. A line that does not match was not
        // needed and is passed over.
        if (line.substr(0, line.find('|')) != needed[next].path) continue;
        ++next;
        if (const auto size = ListedSize(line)) {
            sum.bytes = *size > UINT64_MAX - sum.bytes ? UINT64_MAX : sum.bytes + *size;
        } else {
            ++sum.unsized;
        }
    }
    // Entries that found no line, as when the order differs, are counted as without a size instead
    // of being dropped from the sum unnoticed.
    sum.unsized += needed.size() - next;
    return sum;
}

}  // namespace delivery

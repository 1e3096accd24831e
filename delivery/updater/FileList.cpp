#include "delivery/updater/FileList.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <string_view>
#include <unordered_set>

#include "delivery/updater/PackageTransfers.h"

namespace delivery {
namespace {

std::string Trim(const std::string& text) {
    auto start = text.find_first_not_of(" \t\r\n");
    auto end = text.find_last_not_of(" \t\r\n");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

// The second "|"-separated field.
std::string SecondField(const std::string& line, std::string::size_type bar) {
    if (bar == std::string::npos) return {};
    auto next = line.find('|', bar + 1);
    return line.substr(bar + 1, next == std::string::npos ? std::string::npos : next - bar - 1);
}

}  // namespace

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
    for (char c : relativePath) path += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const char* const kHostFiles[] = {"settings.json", "settings.json.writing", "data.db", "data.db-journal",
                                             "data.db-wal", "data.db-shm", kTemporaryFilesRecord};
    for (const char* name : kHostFiles) {
        if (path == name) return true;
    }
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0;
}

namespace {

std::string_view TrimView(std::string_view text) {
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
    for (std::size_t start = 0; start <= relative.size();) {
        auto end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        const auto segment = relative.substr(start, end - start);
        if (segment.empty() || segment == ".") return false;
        start = end + 1;
    }
    return true;
}

// Which entries of the data folder are regular files, one directory read per listed folder in
// place of one status call per entry. A link counts as what it points to, as with a status call.
class FolderFiles {
public:
    explicit FolderFiles(std::filesystem::path root) : root_(std::move(root)) {}

    bool IsRegularFile(std::string_view relative) {
        std::error_code ec;
        if (!IsPlainRelative(relative)) return std::filesystem::is_regular_file(root_ / std::string(relative), ec);
        const auto slash = relative.rfind('/');
        const std::string_view folder = slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
        key_.assign(folder);
        auto found = folders_.find(key_);
        if (found == folders_.end()) found = folders_.emplace(key_, List(folder)).first;
        key_.assign(relative.substr(slash == std::string_view::npos ? 0 : slash + 1));
        return found->second.contains(key_);
    }

private:
    // The directory read itself, without a path object per name.
    std::unordered_set<std::string> List(std::string_view folder) const {
        std::unordered_set<std::string> files;
        const std::filesystem::path at = folder.empty() ? root_ : root_ / std::string(folder);
        DIR* dir = opendir(at.c_str());
        if (!dir) return files;
        while (const dirent* entry = readdir(dir)) {
            bool regular = entry->d_type == DT_REG;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat status;
                regular = fstatat(dirfd(dir), entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
            }
            if (regular) files.emplace(entry->d_name);
        }
        closedir(dir);
        return files;
    }

    std::filesystem::path root_;
    std::unordered_map<std::string, std::unordered_set<std::string>> folders_;
    std::string key_;
};

}  // namespace

// Views into the lines, one reused key for the lookups; text is copied only for needed entries.
ListDiff DiffAgainstInstalled(const std::vector<std::string>& serverLines,
                              const std::unordered_map<std::string, std::string>& installed) {
    ListDiff diff;
    auto refuse = [&diff](const std::string& line, std::string reason) {
        diff.refusedLine = line;
        diff.refusedReason = std::move(reason);
        diff.needed.clear();
        return diff;
    };
    FolderFiles onDisk(WritableFolder());
    std::string key;
    for (const std::string& text : serverLines) {
        if (text.size() <= 2) continue;
        const std::string_view line = text;
        const auto bar = line.find('|');
        const std::string_view path = line.substr(0, bar);
        const std::string_view md5 = TrimView(SecondFieldView(line, bar));
        const std::string_view trimmedPath = TrimView(path);
        if (trimmedPath.empty()) return refuse(text, "an entry without a path");
        if (IsHostFile(trimmedPath)) return refuse(text, "an entry naming one of the host's own files");
        if (!StaysInsideWritableFolder(trimmedPath)) return refuse(text, "an entry outside the data folder");
        key.assign(path);
        const auto known = installed.find(key);
        const bool needed = known == installed.end() || known->second != md5 || !onDisk.IsRegularFile(trimmedPath);
        if (needed) {
            diff.needed.push_back({key, std::string(md5), *InsideWritableFolder(std::string(trimmedPath))});
        }
    }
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
        if (line.substr(0, line.find('|')) != needed[next].path) continue;
        ++next;
        if (const auto size = ListedSize(line)) {
            sum.bytes = *size > UINT64_MAX - sum.bytes ? UINT64_MAX : sum.bytes + *size;
        } else {
            ++sum.unsized;
        }
    }
    sum.unsized += needed.size() - next;
    return sum;
}

}  // namespace delivery

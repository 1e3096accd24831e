#include "delivery/updater/FileList.h"

#include <cctype>
#include <fstream>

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

bool IsHostFile(const std::string& relativePath) {
    std::string path;
    for (char c : relativePath) path += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (path.rfind("./", 0) == 0) path.erase(0, 2);
    if (path.find('/') != std::string::npos) return false;
    static const char* const kHostFiles[] = {"settings.json", "settings.json.writing", "data.db", "data.db-journal",
                                             "data.db-wal", "data.db-shm", kTemporaryFilesRecord};
    for (const char* name : kHostFiles) {
        if (path == name) return true;
    }
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0;
}

ListDiff DiffAgainstInstalled(const std::vector<std::string>& serverLines,
                              const std::unordered_map<std::string, std::string>& installed) {
    ListDiff diff;
    std::error_code ec;
    auto refuse = [&diff](const std::string& line, std::string reason) {
        diff.refusedLine = line;
        diff.refusedReason = std::move(reason);
        diff.needed.clear();
        return diff;
    };
    for (auto& line : serverLines) {
        if (line.size() <= 2) continue;
        auto bar = line.find('|');
        std::string path = line.substr(0, bar);
        std::string md5 = Trim(SecondField(line, bar));
        const std::string trimmedPath = Trim(path);
        if (trimmedPath.empty()) return refuse(line, "an entry without a path");
        if (IsHostFile(trimmedPath)) return refuse(line, "an entry naming one of the host's own files");
        auto local = InsideWritableFolder(trimmedPath);
        if (!local) return refuse(line, "an entry outside the data folder");
        auto known = installed.find(path);
        bool needed = known == installed.end() || known->second != md5 || !std::filesystem::is_regular_file(*local, ec);
        if (needed) diff.needed.push_back({std::move(path), std::move(md5), std::move(*local)});
    }
    return diff;
}

}  // namespace delivery

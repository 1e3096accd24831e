/*
 * Compares two package lists by path alone and removes from disk what the older one names and the
 * newer one does not. StaleFiles works out the difference in memory; DeleteStaleFiles then puts
 * each path through folder, host-file and file-type checks before removing it. A path that is
 * skipped or cannot be removed is not counted.
 */
#include "delivery/updater/StaleFiles.h"

#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "delivery/updater/FileList.h"
#include "delivery/updater/PackageTransfers.h"
#include "engine/core/Log.h"

namespace delivery {

std::vector<std::string> StaleFiles(const std::unordered_map<std::string, std::string>& previous,
                                    const std::vector<std::string>& currentLines) {
    std::unordered_set<std::string> named;
    named.reserve(currentLines.size());
    for (const auto& line : currentLines) {
        if (line.size() <= 2) continue;
        // A line without a '|' is taken whole, because find then gives npos.
        named.insert(line.substr(0, line.find('|')));
    }
    std::vector<std::string> stale;
    for (const auto& [path, md5] : previous) {
        if (!named.contains(path)) stale.push_back(path);
    }
    return stale;
}

std::size_t DeleteStaleFiles(const std::unordered_map<std::string, std::string>& previous,
                             const std::vector<std::string>& currentLines) {
    std::size_t deleted = 0;
    for (const auto& path : StaleFiles(previous, currentLines)) {
        auto local = InsideWritableFolder(path);
        if (!local || IsHostFile(path)) continue;
        std::error_code error;
        // symlink_status does not follow links, so a link is left alone, as are folders and files
        // already gone.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(*local, error))) continue;
        if (std::filesystem::remove(*local, error)) {
            ++deleted;
            vanta::Log::Info("AppUpdateAndDownload>> removed, no longer listed: " + path);
        } else if (error) {
            vanta::Log::Warning("AppUpdateAndDownload>> cannot remove " + path + ": " + error.message());
        }
    }
    return deleted;
}

}  // namespace delivery

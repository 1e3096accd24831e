/*
 * Reports changed files below a folder, in bursts. Open picks a listening backend or, failing
 * that, one that scans and compares; either adds paths to the set that FileWatcher keeps pending.
 * Poll drives the backend and releases the set after a quiet spell, so nothing is noticed between
 * calls to Poll.
 */
#include "engine/io/FileWatcher.h"

#include <map>
#include <utility>

#include "engine/core/Log.h"

namespace vanta {

namespace fs = std::filesystem;

namespace detail {
// Looks at the last part of the path only; the scan below keeps hidden folders out by not entering
// them.
bool IsIgnoredName(const fs::path& name) {
    const std::string text = name.filename().string();
    return !text.empty() && text[0] == '.';
}
}  // namespace detail

namespace {

// Compares the folder's files with the last scan; scans at most every 200 ms.
class PollingBackend final : public FileWatchBackend {
public:
    // The first scan is the baseline, so files already there aren't reported as changes.
    explicit PollingBackend(fs::path folder) : folder_(std::move(folder)) { files_ = Scan(); }

    bool Collect(std::set<fs::path>& changed) override {
        const auto now = std::chrono::steady_clock::now();
        // False here means no new scan was made, not that the files are known to be unchanged.
        if (now - lastScan_ < std::chrono::milliseconds(200)) return false;
        lastScan_ = now;
        auto files = Scan();
        bool any = false;
        for (const auto& [path, stamp] : files) {
            auto old = files_.find(path);
            // A new path, or one whose time or size differs.
            if (old == files_.end() || old->second != stamp) {
                changed.insert(path);
                any = true;
            }
        }
        // The reverse pass finds removed files, which the new scan can't show.
        for (const auto& [path, stamp] : files_) {
            if (!files.count(path)) {
                changed.insert(path);
                any = true;
            }
        }
        files_ = std::move(files);
        return any;
    }

private:
    using Stamp = std::pair<fs::file_time_type, std::uintmax_t>;

    std::map<fs::path, Stamp> Scan() const {
        std::map<fs::path, Stamp> files;
        std::error_code code;
        fs::recursive_directory_iterator it(folder_, fs::directory_options::skip_permission_denied, code);
        for (; !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
            if (detail::IsIgnoredName(it->path())) {
                // Skipping the entry alone would still descend into it, so a folder like .git is
                // closed off too.
                if (it->is_directory(code)) it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file(code)) continue;
            files[it->path()] = {it->last_write_time(code), it->file_size(code)};
        }
        return files;
    }

    fs::path folder_;
    std::map<fs::path, Stamp> files_;
    std::chrono::steady_clock::time_point lastScan_;
};

}  // namespace

std::unique_ptr<FileWatcher> FileWatcher::Open(const fs::path& folder, std::string& error, Backend kind) {
    std::error_code code;
    if (!fs::is_directory(folder, code)) {
        error = "no folder " + folder.string() + " to watch";
        return nullptr;
    }
    // Reported paths are built from this one, which makes them absolute whatever form the caller
    // passed.
    const fs::path absolute = fs::absolute(folder, code).lexically_normal();
    std::string why;
    std::unique_ptr<FileWatchBackend> backend;
    if (kind == Backend::Listen) backend = detail::OpenListeningBackend(absolute, why);
    if (!backend) {
        // `why` stays empty when polling was asked for, so the warning marks only a fallback.
        if (!why.empty()) Log::Warning("FileWatcher: " + why + "; polling " + absolute.string() + " instead");
        backend = std::make_unique<PollingBackend>(absolute);
    }
    return std::make_unique<FileWatcher>(std::move(backend));
}

std::vector<fs::path> FileWatcher::Poll(std::chrono::steady_clock::duration quiet) {
    const auto now = std::chrono::steady_clock::now();
    // Each new change restarts the wait. With a quiet time of 80 ms, changes seen at 1000 and 1050
    // ms are handed out together from 1130 ms on. A path that changed twice appears once, since
    // the set keeps it once.
    if (backend_->Collect(pending_)) lastChange_ = now;
    if (pending_.empty() || now - lastChange_ < quiet) return {};
    std::vector<fs::path> changed(pending_.begin(), pending_.end());
    pending_.clear();
    return changed;
}

}  // namespace vanta

// The listening backend of FileWatcher on Linux: inotify, one watch per folder.
#include "engine/io/FileWatcher.h"

#if defined(__linux__)
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace vanta::detail {

namespace fs = std::filesystem;

namespace {

// A file counts once its writer closes it or it is renamed into place; creation and each write only
// tell that a burst is still going (a file is created empty and then written).
constexpr std::uint32_t kChangeEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB;
constexpr std::uint32_t kFolderEvents = kChangeEvents | IN_CREATE | IN_MODIFY | IN_DELETE_SELF | IN_ONLYDIR;

class InotifyBackend final : public FileWatchBackend {
public:
    explicit InotifyBackend(int fd) : fd_(fd) {}
    ~InotifyBackend() override { ::close(fd_); }
    InotifyBackend(const InotifyBackend&) = delete;
    InotifyBackend& operator=(const InotifyBackend&) = delete;

    // Watches the folder and every folder below it; false when inotify refuses one.
    bool WatchTree(const fs::path& folder, std::set<fs::path>* found, std::string& why) {
        if (!WatchFolder(folder, why)) return false;
        std::error_code code;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, code);
        for (; !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
            if (IsIgnoredName(it->path())) {
                if (it->is_directory(code)) it.disable_recursion_pending();
                continue;
            }
            if (it->is_directory(code)) {
                if (!WatchFolder(it->path(), why)) return false;
            } else if (found) {
                found->insert(it->path());  // files of a folder that arrived whole
            }
        }
        return true;
    }

    bool Collect(std::set<fs::path>& changed) override {
        bool any = false;
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t length = ::read(fd_, buffer, sizeof(buffer));
            if (length <= 0) break;  // EAGAIN: nothing more for now
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                any = true;
                Handle(*event, changed);
            }
        }
        return any;
    }

private:
    bool WatchFolder(const fs::path& folder, std::string& why) {
        const int wd = ::inotify_add_watch(fd_, folder.c_str(), kFolderEvents);
        if (wd < 0) {
            why = "inotify cannot watch " + folder.string() + ": " + std::strerror(errno);
            return false;
        }
        folders_[wd] = folder;
        return true;
    }

    void Handle(const inotify_event& event, std::set<fs::path>& changed) {
        if (event.mask & IN_IGNORED) {
            folders_.erase(event.wd);
            return;
        }
        auto folder = folders_.find(event.wd);
        if (folder == folders_.end() || event.len == 0) return;
        const fs::path path = folder->second / event.name;
        if (IsIgnoredName(path)) return;
        if (event.mask & IN_ISDIR) {
            // A folder created or moved in: watch it, and its files are changes.
            if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
                std::string why;
                WatchTree(path, &changed, why);
            }
            return;
        }
        if (event.mask & kChangeEvents) changed.insert(path);
    }

    int fd_;
    std::map<int, fs::path> folders_;
};

}  // namespace

std::unique_ptr<FileWatchBackend> OpenListeningBackend(const fs::path& folder, std::string& why) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        why = std::string("inotify does not start: ") + std::strerror(errno);
        return nullptr;
    }
    auto backend = std::make_unique<InotifyBackend>(fd);
    if (!backend->WatchTree(folder, nullptr, why)) return nullptr;
    return backend;
}

}  // namespace vanta::detail

#else

namespace vanta::detail {
std::unique_ptr<FileWatchBackend> OpenListeningBackend(const std::filesystem::path&, std::string&) { return nullptr; }
}  // namespace vanta::detail

#endif

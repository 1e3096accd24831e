#pragma once
// Tells which files below a folder changed, for reloading content while it is edited. On Linux it
// listens to inotify (engine/io/watch/InotifyWatch.cpp); elsewhere, or when inotify is out of
// watches, it compares modification times and sizes at most every 200 ms.
//
// What counts as a change: a file written and closed (an editor's truncate and write), renamed or
// moved into place (an editor's save through a temporary file), created, touched or removed. With
// inotify a half-written file is not reported before its writer closes it; polling only waits for
// the quiet time below. Folders created later are watched
// too. Names starting with "." (editor swap files, .git) are left out.
//
// Bursts are coalesced: Poll() holds changes back until none has come for `quiet`, then hands each
// changed path once. Poll never blocks; call it from one thread (the frame loop).
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vanta {

class FileWatchBackend {
public:
    virtual ~FileWatchBackend() = default;
    // Adds every path that changed since the last call; true when anything changed (also a path
    // already in the set).
    virtual bool Collect(std::set<std::filesystem::path>& changed) = 0;
};

class FileWatcher {
public:
    enum class Backend { Listen, Poll };
    // Nothing, with the reason, when the folder does not exist. Listen falls back to polling when
    // the platform cannot listen.
    static std::unique_ptr<FileWatcher> Open(const std::filesystem::path& folder, std::string& error,
                                             Backend backend = Backend::Listen);

    explicit FileWatcher(std::unique_ptr<FileWatchBackend> backend) : backend_(std::move(backend)) {}

    // Changed paths (absolute, sorted), once no change has come for `quiet`; empty until then.
    std::vector<std::filesystem::path> Poll(std::chrono::steady_clock::duration quiet = std::chrono::milliseconds(80));

private:
    std::unique_ptr<FileWatchBackend> backend_;
    std::set<std::filesystem::path> pending_;
    std::chrono::steady_clock::time_point lastChange_;
};

namespace detail {
// The platform's listening backend; nothing when it cannot start (the caller polls instead).
std::unique_ptr<FileWatchBackend> OpenListeningBackend(const std::filesystem::path& folder, std::string& why);
// Whether a name below the watched folder is left out (starts with ".").
bool IsIgnoredName(const std::filesystem::path& name);
}  // namespace detail

}  // namespace vanta

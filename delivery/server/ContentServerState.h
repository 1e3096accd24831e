#pragma once
// A component's view of the content servers: the two server lists, the current entry, the URL
// layout under it, and the server check that picks a working entry.
//
// URL layout under the current entry's base URL, R = GetResRootPath(version):
//   file list      R + app + ".txt" + Query("ran=" + stamp)      (path and query encoded)
//   one file       R + file + Query("ran=" + md5)                 (path and query encoded)
//   archive        R + app + ".zip" | "raw.zip" | "lua.zip" + SuffixQuery()   (path encoded)
//   description    archive URL before its query + ".txt" + SuffixQuery()
#include <string>
#include <vector>

#include "delivery/server/ServerTypes.h"
#include "engine/core/Routine.h"

namespace delivery {

class ContentServerState {
public:
    enum class Probe {
        PackageArchiveDescription,  // app + ".zip.txt" (the content updater)
        PackageList,                // app + ".txt" (the background downloader)
    };

    // The built-in list of this deployment, by region.
    static std::vector<ConfigUrls> BuiltInList();
    // Installs the list as both server lists and makes its first entry current.
    void SetConfigUrl(std::vector<ConfigUrls> list);

    // "android/" or "ios/", "test/" or "production/", the version, "/".
    std::string GetResRootPath(int version) const;
    // Collapses "//", then applies the current entry's separator.
    std::string EncodeURL(const std::string& path) const;
    // "?" + suffix + "&" + x when there is a suffix, else "?" + x.
    std::string Query(const std::string& x) const;
    // "?" + suffix when there is a suffix, else nothing.
    std::string SuffixQuery() const;
    const ConfigUrls& current() const { return current_; }
    const RemoteConfig& remoteConfig() const { return remote_; }

    void ToastServer() const;

    // Tries every entry of the active list, 3 attempts each with a 5-second time-out and a
    // 1-second pause; `answered` is set when an entry answered 200 and became current.
    vanta::Routine CheckURL(std::string app, int version, Probe probe, bool& answered);

    static constexpr int kAttempts = 3;
    static constexpr double kProbeTimeoutSeconds = 5.0;
    static constexpr float kRetryPauseSeconds = 1.0f;

private:
    void RefreshRemoteConfig();

    RemoteConfig remote_;
    ConfigUrls current_;
};

// Every "//" collapsed, then every "/" replaced by `slash` when it is neither "/" nor empty.
std::string ApplySlash(std::string path, const std::string& slash);

}  // namespace delivery

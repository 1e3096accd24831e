#pragma once
// The transfer steps both package installers share: one file or archive from the current content
// server into the writable data folder (with the archive-description shortcut), and unpacking an
// archive on a worker thread. Each owner (the content updater, the background downloader) has its
// own instance, with its own request slots.
//
// Paths: every local path is checked to lie inside the writable data folder before anything is
// written; a path that would land outside fails the step.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "delivery/server/ContentServerState.h"
#include "delivery/transfer/SingleStreamingWebRequest.h"
#include "engine/core/Routine.h"

namespace delivery {

// The writable data folder as the pipeline writes it: App().persistentDataPath.
std::filesystem::path WritableFolder();
// `relative` joined to the writable folder, or nullopt when it would land outside it (absolute,
// "..", a drive letter or a backslash).
std::optional<std::filesystem::path> InsideWritableFolder(const std::string& relative);
// Writes text to a temporary file beside `file`, then renames it into place.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& text);
bool FileExists(const std::filesystem::path& file);
void RemoveFileQuietly(const std::filesystem::path& file);

// Deletes a package's archives (app + "lua.zip", ".zip", "raw.zip") where present, one per frame,
// with one further frame after the second and the third, as both installers do at their end.
vanta::Routine DeletePackageArchives(std::string app);
// The "download_time" analytics value: whole seconds since startMs (Util.GetTimeString() form),
// written with one decimal place.
std::string DownloadTimeSince(long long startMs);

struct ArchiveDescription {
    std::string md5;
    long long size = 0;
};
// "md5|size" (white space around the size allowed); nullopt unless it splits into exactly two parts.
std::optional<ArchiveDescription> ParseArchiveDescription(const std::string& text);

class PackageTransfers {
public:
    using Progress = std::function<void(float)>;
    using Done = std::function<void()>;

    explicit PackageTransfers(ContentServerState& servers) : servers_(servers) {}
    ~PackageTransfers();

    // Fetches fileUrl (relative to the version root) into localUrl (relative to or inside the
    // writable folder). With isZip the archive description is consulted first: a local copy with
    // the described MD5 completes at once, otherwise the described size is the expected size and
    // the received archive must match the described MD5. With autoMoveFile the transfer goes to
    // localUrl + "_" and is moved into place when complete.
    vanta::Routine DownLoad(std::string fileUrl, std::string localUrl, int version, Progress loadProgress,
                            Done loadComplete, Done loadFail, bool isZip, bool autoMoveFile);
    // The package's file list from the current server (R + app + ".txt", cache-broken with the time
    // stamp); `url` is what was requested, `ok` tells a 200 answer, `body` its text.
    struct ListFetch {
        std::string url;
        bool ok = false;
        std::string body;
    };
    vanta::Routine FetchFileList(std::string app, int version, ListFetch& out);
    // Fetches the archive description next to zipUrl (a full URL without query); sets zipMeta().
    vanta::Routine CheckZipFileMeta(std::string zipUrl);
    // Unpacks on a worker thread, polled once per frame; a failed unpack deletes the archive.
    vanta::Routine UnZip(std::filesystem::path localFile, std::filesystem::path dataPath, bool* unpacked = nullptr);

    // Releases the streaming and the plain request (errors are swallowed).
    void Release();
    const std::optional<std::string>& zipMeta() const { return zipMeta_; }
    int totalSize() const { return totalSize_; }

private:
    ContentServerState& servers_;
    std::shared_ptr<vanta::WebRequest> request_;
    std::unique_ptr<CustomDownloader::SingleStreamingWebRequest> customReq_;
    int totalSize_ = 0;
    std::optional<std::string> zipMeta_;
};

}  // namespace delivery

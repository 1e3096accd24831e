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
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "delivery/server/ContentServerState.h"
#include "delivery/transfer/SingleStreamingWebRequest.h"
#include "engine/core/Routine.h"
#include "engine/net/WebRequest.h"

namespace delivery {

// The writable data folder as the pipeline writes it: App().persistentDataPath.
std::filesystem::path WritableFolder();
// `relative` joined to the writable folder, or nullopt when it would land outside it (absolute,
// "..", a drive letter or a backslash).
std::optional<std::filesystem::path> InsideWritableFolder(const std::string& relative);
// The text checks of InsideWritableFolder alone: true when the relative path stays inside.
bool StaysInsideWritableFolder(std::string_view relative);
// Writes text to a temporary file beside `file`, then renames it into place.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& text);
bool FileExists(const std::filesystem::path& file);
void RemoveFileQuietly(const std::filesystem::path& file);

// Temporary files (a file in transfer, path + "_"; an archive waiting to be unpacked) are recorded
// in this file of the writable folder while they exist, so that the ones a kill or a failure left
// behind can be deleted at the next start.
inline constexpr const char* kTemporaryFilesRecord = "transfers.pending";
void RecordTemporaryFiles(const std::vector<std::filesystem::path>& files);
// Deletes the files (where present) and takes them out of the record.
void DeleteTemporaryFiles(const std::vector<std::filesystem::path>& files);
// Takes files that became content (moved into place) out of the record.
void ForgetTemporaryFiles(const std::vector<std::filesystem::path>& files);
// Deletes every recorded file that is still there, and the record; at start.
void CleanTemporaryFiles();

// With signatures required: the version of the package's last signed list that was installed
// (app + ".version.txt" in the writable folder; 0 when none). A list of an older version is refused.
int InstalledSignedVersion(const std::string& app);
// Records it after an install or update; does nothing unless signatures are required.
void RecordSignedVersion(const std::string& app, int version);

// The package's archives (app + "lua.zip", ".zip", "raw.zip") in the writable folder.
std::vector<std::filesystem::path> PackageArchives(const std::string& app);

// Deletes what a failed install left of a package's archives, but a cut-off archive kept to be
// continued by the next attempt.
void DeleteFailedArchives(const std::string& app);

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

// How a transfer ended. `Absent` is a server that answered 404 for the archive or its
// description: an optional archive that is not there.
enum class TransferOutcome { Complete, Absent, Failed };

class PackageTransfers {
public:
    using Progress = std::function<void(float)>;
    using Done = std::function<void()>;

    // Plain requests (descriptions, file lists, signatures) are tried as the deployment's retry
    // policy says, like archives: a 404 or other 4xx answer is final at once. Each attempt fails
    // after these seconds of engine time; an archive or file fails once no byte arrived for
    // kStallSeconds.
    static constexpr double kDescriptionTimeoutSeconds = 10.0;
    static constexpr double kListTimeoutSeconds = 60.0;
    static constexpr double kStallSeconds = 30.0;
    // A description is one short line; a file list a few megabytes at most.
    static constexpr std::uint64_t kMaxDescriptionBytes = 4096;
    static constexpr std::uint64_t kMaxListBytes = 64u << 20;

    explicit PackageTransfers(ContentServerState& servers) : servers_(servers) {}
    ~PackageTransfers();
    PackageTransfers(const PackageTransfers&) = delete;
    PackageTransfers& operator=(const PackageTransfers&) = delete;

    // Fetches fileUrl (relative to the version root) into localUrl (relative to or inside the
    // writable folder). With isZip the archive's description must be had: a local copy with the
    // described MD5 completes at once, otherwise the body may be at most the described size, must
    // fit in the free space and must match the described MD5. With autoMoveFile the transfer goes
    // to localUrl + "_" and is moved into place when complete.
    //
    // Every call has its own request: several transfers of one owner may run side by side, and a
    // request stays alive while anything still waits on it, so a progress or failure handler may
    // cancel (Release) or start other transfers.
    vanta::Routine DownLoad(std::string fileUrl, std::string localUrl, int version, Progress loadProgress,
                            Done loadComplete, Done loadFail, bool isZip, bool autoMoveFile,
                            TransferOutcome* outcome = nullptr);
    // The package's file list from the current server (R + app + ".txt", cache-broken with the time
    // stamp); `url` is what was requested, `ok` tells a 200 answer, `body` its text. With
    // signatures required the list's signature is fetched too, and a list without a valid one, or
    // older than the installed one, is not ok (`refused` says why).
    struct ListFetch {
        std::string url;
        bool ok = false;
        std::string body;
        std::string refused;
    };
    vanta::Routine FetchFileList(std::string app, int version, ListFetch& out);
    // Fetches the archive description next to zipUrl (a full URL without query); sets zipMeta()
    // on a 200 answer. `status` (optional) receives the answer's status, 0 for a network error.
    // With signatures required and a `name` (the description's file name) the description must
    // carry a valid signature for that name and version; otherwise there is none (status -1).
    vanta::Routine CheckZipFileMeta(std::string zipUrl, long* status = nullptr, std::string name = {}, int version = 0);
    // Unpacks on a worker thread, polled once per frame; a failed unpack deletes the archive. One
    // unpack runs in the process at a time, and Release() stops this owner's unpacks, so that a
    // cancelled unpack never writes into a folder a newer install is filling.
    vanta::Routine UnZip(std::filesystem::path localFile, std::filesystem::path dataPath, bool* unpacked = nullptr);

    // What went wrong while releasing; empty texts when nothing did.
    struct ReleaseErrors {
        std::string customReq;
        std::string request;
    };
    // Releases every streaming and plain request of this owner and stops its unpacks.
    ReleaseErrors Release();
    const std::optional<std::string>& zipMeta() const { return zipMeta_; }
    int totalSize() const { return totalSize_; }

    // One unpack on a worker thread (defined in the source).
    struct Unpack;

private:
    // One GET of a list, description or signature into `answered` (the last attempt's request).
    // A retryable failure (RetryPolicy) is tried again with the deployment's settings; a release
    // of this owner ends it without another attempt.
    vanta::Routine SendPlain(std::string url, double timeoutSeconds, std::uint64_t maxBodyBytes,
                             std::shared_ptr<vanta::WebRequest>& answered);
    // Fetches `signatureUrl` and checks it holds for the bytes; `refused` gets why not.
    vanta::Routine CheckSignature(std::string signatureUrl, std::string name, int version, std::string bytes,
                                  std::string& refused);

    ContentServerState& servers_;
    std::vector<std::shared_ptr<vanta::WebRequest>> requests_;
    std::vector<std::shared_ptr<CustomDownloader::SingleStreamingWebRequest>> customReqs_;
    std::vector<std::weak_ptr<Unpack>> unpacks_;
    unsigned releases_ = 0;
    int totalSize_ = 0;
    std::optional<std::string> zipMeta_;
};

}  // namespace delivery

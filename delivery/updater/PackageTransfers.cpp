/*
 * Brings a package's lists, archives and files from the content server into the writable folder
 * and unpacks the archives, in routines that wait between frames while a job does the unpacking.
 * FetchFileList gets a list, DownLoad checks an archive's description, then streams and verifies
 * the archive with retries, and UnZip unpacks it. Release cancels an owner's work by emptying its
 * request lists and raising releases_, which routines compare when they resume. The records of
 * temporary and partial files are shared by the whole process; CleanTemporaryFiles empties both,
 * so it belongs before new transfers.
 */
#include "delivery/updater/PackageTransfers.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <map>
#include <fstream>
#include <system_error>

#include "delivery/server/ContentSignature.h"
#include "delivery/server/Deployment.h"
#include "delivery/transfer/SingleStreamingWebRequest.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/io/Archive.h"
#include "engine/io/FreeSpace.h"
#include "engine/jobs/Jobs.h"
#include "engine/net/WebRequest.h"
#include "runtime/Util.h"

namespace delivery {

namespace fs = std::filesystem;
using vanta::Log;

fs::path WritableFolder() { return vanta::App().persistentDataPath; }

// Judges the text alone and touches no disk. An empty path, a leading "/" and a drive such as "C:"
// are refused at once, since joining an absolute path to a folder would replace the folder.
bool StaysInsideWritableFolder(std::string_view relative) {
    // Plain text checks in one pass: this runs once per list entry, for lists of tens of thousands
    // of files.
    if (relative.empty() || relative.front() == '/' || (relative.size() >= 2 && relative[1] == ':')) return false;
    std::size_t segmentStart = 0;
    for (std::size_t i = 0; i <= relative.size(); ++i) {
        // The end counts as one more "/", so a closing ".." is tested like any other segment. In
        // "a/../b" the segment from 2 to 4 is ".." and is refused, while "a..b" is an ordinary
        // name. A NUL is refused because the system would end the path there.
        const char c = i < relative.size() ? relative[i] : '/';
        if (c == '\\' || c == '\0') return false;
        if (c != '/') continue;
        if (i - segmentStart == 2 && relative[segmentStart] == '.' && relative[segmentStart + 1] == '.') return false;
        segmentStart = i + 1;
    }
    return true;
}

std::optional<fs::path> InsideWritableFolder(const std::string& relative) {
    if (!StaysInsideWritableFolder(relative)) return std::nullopt;
    return WritableFolder() / relative;
}

namespace {

// An absolute path the pipeline was handed: it must lie inside the writable folder.
std::optional<fs::path> CheckedLocalPath(const std::string& localUrl) {
    std::string writable = WritableFolder().string();
    // Text that does not contain the writable folder is taken as relative to it and has to pass
    // the relative check, so an absolute path elsewhere is refused for its leading "/".
    if (localUrl.find(writable) == std::string::npos) return InsideWritableFolder(localUrl);
    fs::path normal = fs::path(localUrl).lexically_normal();
    fs::path base = WritableFolder().lexically_normal();
    // Compared by whole path components after ".." has been folded: with "/data/files" as the
    // base, "/data/files2/a" and "/data/files/../a" both fail, though a text search finds the base
    // in each.
    auto [baseEnd, pathIt] = std::mismatch(base.begin(), base.end(), normal.begin(), normal.end());
    if (baseEnd != base.end()) return std::nullopt;
    for (auto it = pathIt; it != normal.end(); ++it) {
        if (*it == "..") return std::nullopt;
    }
    return normal;
}

// A file that cannot be hashed gives an empty string instead of an exception, so the routines can
// compare the result directly.
std::string Md5OrEmpty(const fs::path& file) {
    try {
        return LuaFramework::Util::md5file(file);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

bool FileExists(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

void RemoveFileQuietly(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

// A reader sees the old file or the whole new one. The text goes to a ".writing" file beside the
// target, which keeps the rename within one file system, and a failure on the way leaves the old
// file as it was.
bool WriteFileAtomically(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    fs::path temp = file;
    temp += ".writing";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Flushed before the test, because a full disk may show only when the buffered bytes are
        // written out. The block then closes the stream before the rename.
        out.flush();
        if (!out) {
            Log::Error("Cannot write " + temp.string());
            RemoveFileQuietly(temp);
            return false;
        }
    }
    fs::rename(temp, file, ec);
    if (ec) {
        Log::Error("Cannot move " + temp.string() + " into place: " + ec.message());
        RemoveFileQuietly(temp);
        return false;
    }
    return true;
}

namespace {

// The record as this process knows it (main thread only), mirrored to the record file.
std::vector<std::string>& KnownTemporaryFiles() {
    static std::vector<std::string> files;
    return files;
}

void SaveTemporaryFilesRecord() {
    const auto& files = KnownTemporaryFiles();
    const fs::path record = WritableFolder() / kTemporaryFilesRecord;
    if (files.empty()) {
        RemoveFileQuietly(record);
        return;
    }
    std::string text;
    for (const auto& file : files) text += file + "\n";
    // A record that cannot be written only costs the clean-up after a kill.
    WriteFileAtomically(record, text);
}

// Archives cut off by a retryable failure, kept to be continued (main thread only): file -> the
// MD5 of the archive they are part of.
std::map<std::string, std::string>& PartialFiles() {
    static std::map<std::string, std::string> partials;
    return partials;
}

}  // namespace

// DownLoad calls this before the first byte arrives, so a process killed during the transfer
// leaves a name for CleanTemporaryFiles to find. A file already known is not listed twice, since
// retries and continued transfers use the same name.
void RecordTemporaryFiles(const std::vector<fs::path>& files) {
    auto& known = KnownTemporaryFiles();
    for (const auto& file : files) {
        if (std::find(known.begin(), known.end(), file.string()) == known.end()) known.push_back(file.string());
    }
    SaveTemporaryFilesRecord();
}

void ForgetTemporaryFiles(const std::vector<fs::path>& files) {
    auto& known = KnownTemporaryFiles();
    const auto before = known.size();
    for (const auto& file : files) std::erase(known, file.string());
    // Files that were not recorded leave the list as it was, and the record is then not rewritten.
    if (known.size() != before) SaveTemporaryFilesRecord();
}

void DeleteTemporaryFiles(const std::vector<fs::path>& files) {
    // Removed first and forgotten second: a kill in between leaves a record of a file that is
    // gone, which does no harm, while the other order could leave a file that no record names.
    for (const auto& file : files) RemoveFileQuietly(file);
    ForgetTemporaryFiles(files);
}

// Deletes what the last run left behind. It must not run beside a transfer, whose target is in the
// same record and would be removed under it. The partial files go too, since their bytes are
// deleted here.
void CleanTemporaryFiles() {
    std::ifstream in(WritableFolder() / kTemporaryFilesRecord, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Only ever paths inside the writable folder, whatever the record says.
        if (!line.empty() && CheckedLocalPath(line)) RemoveFileQuietly(line);
    }
    in.close();
    KnownTemporaryFiles().clear();
    PartialFiles().clear();
    RemoveFileQuietly(WritableFolder() / kTemporaryFilesRecord);
}

// A missing or unreadable record reads as 0, which leaves FetchFileList no lower bound for a
// version of 0 or above.
int InstalledSignedVersion(const std::string& app) {
    std::ifstream in(WritableFolder() / (app + ".version.txt"), std::ios::binary);
    int version = 0;
    if (!(in >> version)) return 0;
    return version;
}

void RecordSignedVersion(const std::string& app, int version) {
    // Without required signatures the version was not vouched for, so it does not become the lower
    // bound for later lists.
    if (!SignaturesRequired()) return;
    WriteFileAtomically(WritableFolder() / (app + ".version.txt"), std::to_string(version) + "\n");
}

std::vector<fs::path> PackageArchives(const std::string& app) {
    return {WritableFolder() / (app + "lua.zip"), WritableFolder() / (app + ".zip"), WritableFolder() / (app + "raw.zip")};
}

// Spares the archives that DownLoad kept as partial, so the next attempt can continue them. They
// stay in the temporary record and are removed by CleanTemporaryFiles if that attempt does not
// come in this run.
void DeleteFailedArchives(const std::string& app) {
    auto archives = PackageArchives(app);
    std::erase_if(archives, [](const fs::path& archive) { return PartialFiles().contains(archive.string()); });
    DeleteTemporaryFiles(archives);
}

// Spreads the deletions over several frames, one frame after the first archive and two after each
// of the others. The names repeat those of PackageArchives and have to change together with them.
vanta::Routine DeletePackageArchives(std::string app) {
    const std::string archives[] = {app + "lua.zip", app + ".zip", app + "raw.zip"};
    for (int i = 0; i < 3; ++i) {
        DeleteTemporaryFiles({WritableFolder() / archives[i]});
        co_await vanta::NextFrame{};
        if (i >= 1) co_await vanta::NextFrame{};
    }
}

std::string DownloadTimeSince(long long startMs) {
    long long elapsedMs = std::stoll(LuaFramework::Util::GetTimeString()) - startMs;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(elapsedMs / 1000));
    return seconds;
}

// Accepts exactly one bar, as in "0f|123", with white space around both parts. A negative or zero
// size is let through here and turned down by DownLoad.
std::optional<ArchiveDescription> ParseArchiveDescription(const std::string& text) {
    auto bar = text.find('|');
    if (bar == std::string::npos || text.find('|', bar + 1) != std::string::npos) return std::nullopt;
    auto trim = [](std::string s) {
        auto start = s.find_first_not_of(" \t\r\n");
        auto end = s.find_last_not_of(" \t\r\n");
        return start == std::string::npos ? std::string() : s.substr(start, end - start + 1);
    };
    ArchiveDescription description;
    description.md5 = trim(text.substr(0, bar));
    std::string size = trim(text.substr(bar + 1));
    try {
        std::size_t used = 0;
        description.size = std::stoll(size, &used);
        // stoll stops at the first character it cannot use: "12kb" gives 12 with used at 2 of 4,
        // so it is refused. An empty or too large number throws instead.
        if (used != size.size()) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return description;
}

// Shared by the waiting routine and the worker. The flag is atomic because the main thread sets it
// while the worker may be reading it; result is a plain value and may be read only once Finished()
// is true.
struct PackageTransfers::Unpack {
    std::atomic<bool> cancel{false};
    vanta::JobHandle job;
    vanta::ArchiveResult result;
    bool Finished() const { return job.IsCompleted(); }
};

namespace {

// The unpack that runs in the process now (main thread only): the next one starts once it ended.
std::shared_ptr<PackageTransfers::Unpack>& RunningUnpack() {
    static std::shared_ptr<PackageTransfers::Unpack> running;
    return running;
}

template <typename T>
void Forget(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& item) {
    std::erase(list, item);
}

}  // namespace

PackageTransfers::~PackageTransfers() { Release(); }

// Tries to stop everything this owner has under way and goes on past a failure, keeping the last
// error of each kind. It does not wait for the routines or the worker to end.
PackageTransfers::ReleaseErrors PackageTransfers::Release() {
    ReleaseErrors errors;
    // Raised before any request is stopped, so a routine that resumes because of the stop already
    // sees a different count and neither retries nor reports.
    ++releases_;
    // Taken out first: a release may run handlers that start new transfers on this owner.
    auto streams = std::exchange(customReqs_, {});
    for (auto& stream : streams) {
        try {
            stream->Dispose();
            if (!stream->ReleaseError().empty()) errors.customReq = stream->ReleaseError();
        } catch (const std::exception& error) {
            errors.customReq = error.what();
        }
    }
    auto requests = std::exchange(requests_, {});
    for (auto& request : requests) {
        try {
            request->Abort();
        } catch (const std::exception& error) {
            errors.request = error.what();
        }
    }
    for (auto& weak : std::exchange(unpacks_, {})) {
        // The unpack is asked to end and not waited for. A weak pointer that no longer locks
        // belongs to one that is already over.
        if (auto unpack = weak.lock()) unpack->cancel = true;
    }
    return errors;
}

// Sends a small request until it answers 200, fails in a way not worth repeating or uses up its
// attempts; attempts counts the first try, so 3 means at most two waits. The last request is
// handed out even when it failed, and callers judge it themselves. Since answered is a reference,
// the caller has to stay alive until the routine ends.
vanta::Routine PackageTransfers::SendPlain(std::string url, double timeoutSeconds, std::uint64_t maxBodyBytes,
                                            std::shared_ptr<vanta::WebRequest>& answered) {
    const auto retry = ContentDeployment::Current().retry;
    const unsigned releasesAtStart = releases_;
    for (int attempt = 1;; ++attempt) {
        auto request = vanta::WebRequest::Get(url);
        request->SetTimeout(timeoutSeconds);
        request->SetMaxBodyBytes(maxBodyBytes);
        // Listed while it runs so that Release can abort it.
        requests_.push_back(request);
        request->Send();
        auto done = [request] { return request->isDone(); };
        co_await vanta::WaitUntil(done);
        Forget(requests_, request);
        // Set before the release test, because callers read the request without a null check even
        // after a cancel.
        answered = request;
        // A released owner was cancelled: its aborted request is not tried again.
        if (releases_ != releasesAtStart) co_return;
        const bool networkError = request->isNetworkError();
        // A network error has no usable status, so 0 stands in for it and cannot be mistaken for
        // an answer.
        const long status = networkError ? 0 : request->responseCode();
        if (status == 200 || attempt >= retry.attempts || !CustomDownloader::RetryPolicy::Retryable(networkError, status))
            co_return;
        const double wait = retry.WaitBefore(attempt);
        Log::Warning("Download... attempt " + std::to_string(attempt) + " of " + std::to_string(retry.attempts) +
                     " failed (" + (networkError ? request->error() : "status " + std::to_string(status)) +
                     "), next in " + std::to_string(wait) + " s: " + url);
        co_await vanta::WaitRealSeconds(static_cast<float>(wait));
        if (releases_ != releasesAtStart) co_return;
    }
}

// The list counts as fetched only with ok set; the body is filled in on a failure too. When
// signatures are required, the text must pass its signature before the version is compared, and
// either refusal clears ok and gives its reason in refused.
vanta::Routine PackageTransfers::FetchFileList(std::string app, int version, ListFetch& out) {
    out = ListFetch{};
    out.url = servers_.current().url + servers_.EncodeURL(servers_.GetResRootPath(version) + app + ".txt" +
                                                          servers_.Query("ran=" + LocalTimeStamp()));
    Log::Info("Download..." + out.url);
    std::shared_ptr<vanta::WebRequest> request;
    co_await SendPlain(out.url, kListTimeoutSeconds, kMaxListBytes, request);
    out.ok = !request->isNetworkError() && request->responseCode() == 200;
    if (!out.ok && request->isNetworkError()) Log::Error("Download... " + out.url + ": " + request->error());
    out.body = request->text();
    if (!out.ok || !SignaturesRequired()) co_return;
    const std::string name = app + ".txt";
    // The signature's suffix goes before the query, since it is part of the file name on the
    // server.
    co_await CheckSignature(servers_.current().url + servers_.EncodeURL(servers_.GetResRootPath(version) + name +
                                                                        kSignatureSuffix +
                                                                        servers_.Query("ran=" + LocalTimeStamp())),
                            name, version, out.body, out.refused);
    // An equal version passes, so the installed version can be fetched again: with 7 installed, 7
    // and 8 are accepted and 6 is refused.
    if (out.refused.empty() && version < InstalledSignedVersion(app)) {
        out.refused = "version " + std::to_string(version) + " is older than the installed version " +
                      std::to_string(InstalledSignedVersion(app));
    }
    if (!out.refused.empty()) {
        Log::Error("Download... refused " + out.url + ": " + out.refused);
        out.ok = false;
    }
}

// An empty refused means the signature held. One that cannot be fetched is a refusal as well, so a
// server without signatures does not pass. The arguments are copies, because the routine outlives
// the expressions they were made from while it waits.
vanta::Routine PackageTransfers::CheckSignature(std::string signatureUrl, std::string name, int version,
                                                std::string bytes, std::string& refused) {
    refused.clear();
    std::shared_ptr<vanta::WebRequest> request;
    co_await SendPlain(signatureUrl, kDescriptionTimeoutSeconds, kMaxDescriptionBytes, request);
    if (request->isNetworkError() || request->responseCode() != 200) {
        refused = "no signature (" + (request->isNetworkError() ? request->error()
                                                                 : "status " + std::to_string(request->responseCode())) +
                  ")";
        co_return;
    }
    std::string error;
    if (!VerifySignedContent(name, version, bytes, request->text(), error)) refused = "bad signature: " + error;
}

// Leaves the description in zipMeta_ and its outcome in status: the server's status, 0 for a
// network error, or -1 for a refused signature. An empty name leaves the signature out.
vanta::Routine PackageTransfers::CheckZipFileMeta(std::string zipUrl, long* status, std::string name, int version) {
    // Emptied first, so a failed request cannot leave the description of an earlier archive to be
    // used for this one.
    zipMeta_.reset();
    std::shared_ptr<vanta::WebRequest> request;
    co_await SendPlain(zipUrl + ".txt" + servers_.SuffixQuery(), kDescriptionTimeoutSeconds, kMaxDescriptionBytes,
                       request);
    long code = request->isNetworkError() ? 0 : request->responseCode();
    if (code == 200 && SignaturesRequired() && !name.empty()) {
        std::string refused;
        co_await CheckSignature(zipUrl + ".txt" + kSignatureSuffix + servers_.SuffixQuery(), name, version,
                                request->text(), refused);
        if (!refused.empty()) {
            Log::Error("Download... refused the description of " + zipUrl + ": " + refused);
            code = -1;
        }
    }
    if (code == 200) zipMeta_ = request->text();
    if (status) *status = code;
}

// Runs one transfer from the first check to the final name. An archive is described, compared with
// the local copy, checked against free space, streamed and verified; a plain file skips the steps
// that need a description. Each finished path reports once through finish, with outcome set before
// the handler is called. A cancelled transfer calls no handler and leaves outcome as it was.
vanta::Routine PackageTransfers::DownLoad(std::string fileUrl, std::string localUrl, int version, Progress loadProgress,
                                          Done loadComplete, Done loadFail, bool isZip, bool autoMoveFile,
                                          TransferOutcome* outcome) {
    auto finish = [&](TransferOutcome result) {
        if (outcome) *outcome = result;
        if (result == TransferOutcome::Complete) {
            if (loadComplete) loadComplete();
        } else if (loadFail) {
            loadFail();
        }
    };
    Log::Info("Download..." + fileUrl + "   " + localUrl);
    auto local = CheckedLocalPath(localUrl);
    if (!local) {
        Log::Error("Download... refused: " + localUrl + " is outside the writable data folder");
        finish(TransferOutcome::Failed);
        co_return;
    }
    std::string url = servers_.current().url + servers_.EncodeURL(servers_.GetResRootPath(version) + fileUrl);
    totalSize_ = 0;
    std::optional<ArchiveDescription> description;
    if (isZip) {
        // Without its description an archive can be neither bounded nor checked.
        long status = 0;
        co_await CheckZipFileMeta(url, &status, fileUrl + ".txt", version);
        if (zipMeta_) description = ParseArchiveDescription(*zipMeta_);
        if (!description || description->size <= 0) {
            Log::Error("Download... no usable description for " + url + " (status " + std::to_string(status) + ")");
            // A 404 tells the caller that the server has no such archive, which is kept apart from
            // one that exists but could not be had.
            finish(status == 404 ? TransferOutcome::Absent : TransferOutcome::Failed);
            co_return;
        }
        // An archive that is already whole, perhaps from a run that stopped before unpacking, is
        // taken as it is, without a transfer or progress calls.
        if (FileExists(*local) && Md5OrEmpty(*local) == description->md5) {
            Log::Info("Download...和本地相同:" + local->string());
            finish(TransferOutcome::Complete);
            co_return;
        }
        // The member is an int, so a larger size is capped at its maximum; the checks below use
        // the full size from the description.
        totalSize_ = static_cast<int>(std::min<long long>(description->size, std::numeric_limits<int>::max()));
    }
    const auto& deployment = ContentDeployment::Current();
    fs::path target = *local;
    if (autoMoveFile) target += "_";
    // A cut-off archive's partial file is continued only while the server's archive is the one it
    // was cut from; otherwise its bytes are worth nothing.
    const bool resumable = isZip && deployment.resumeTransfers;
    std::int64_t resumeFrom = 0;
    if (auto partial = PartialFiles().find(target.string()); partial != PartialFiles().end()) {
        std::error_code sizeError;
        const auto size = fs::file_size(target, sizeError);
        // With 600 of 1000 bytes on disk the transfer starts at 600. A changed MD5, a file deleted
        // meanwhile (sizeError) or one that is not shorter than the archive drops the entry and
        // the file, and the transfer starts at 0.
        if (resumable && description && partial->second == description->md5 && !sizeError &&
            static_cast<long long>(size) < description->size) {
            resumeFrom = static_cast<std::int64_t>(size);
        } else {
            PartialFiles().erase(partial);
            DeleteTemporaryFiles({target});
        }
    }
    if (description) {
        // The archive and, once unpacked, its files: twice its size, less what a partial file holds.
        const auto needed = 2 * static_cast<std::uintmax_t>(description->size) - static_cast<std::uintmax_t>(resumeFrom);
        const auto available = vanta::AvailableBytes(WritableFolder());
        if (available && needed > *available) {
            Log::Error("Download... " + url + " needs " + std::to_string(needed) + " bytes of free space, " +
                       std::to_string(*available) + " are free");
            finish(TransferOutcome::Failed);
            co_return;
        }
    }
    url += servers_.SuffixQuery();
    Log::Info("Download..." + url);
    std::error_code ec;
    fs::create_directories(local->parent_path(), ec);
    // A file in transfer, or an archive that waits for its unpack; a script's archive kept under
    // its "_" name is the script's.
    const bool temporary = autoMoveFile != isZip;
    if (temporary) RecordTemporaryFiles({target});

    const auto retry = deployment.retry;
    const unsigned releasesAtStart = releases_;
    for (int attempt = 1;; ++attempt) {
        CustomDownloader::SingleStreamingWebRequest::Limits limits;
        // Plain files have no description, so 0 is passed for both the limit and the expected
        // size.
        limits.maxBytes = description ? description->size : 0;
        limits.stallSeconds = kStallSeconds;
        limits.resumeFrom = resumeFrom;
        if (resumeFrom > 0) Log::Info("Download... resuming at byte " + std::to_string(resumeFrom) + ": " + url);
        auto request = std::make_shared<CustomDownloader::SingleStreamingWebRequest>(
            url, target.string(), description ? description->size : 0, limits);
        request->OnProgress = [loadProgress](float p) {
            if (loadProgress) loadProgress(p);
        };
        customReqs_.push_back(request);
        {
            // The scheduler shares the request while it asks keepWaiting(), so a handler that
            // releases this owner's transfers from inside OnProgress cannot free it under that call.
            vanta::Wait whileRunning(std::shared_ptr<vanta::WaitObject>{request});
            co_await whileRunning;
        }
        // Release() took it away: the transfer was cancelled (perhaps from its own progress
        // handler, with the routines waiting on it stopped while this one still runs), so nothing
        // is reported and nothing of the callers is touched.
        if (std::find(customReqs_.begin(), customReqs_.end(), request) == customReqs_.end()) {
            PartialFiles().erase(target.string());
            RemoveFileQuietly(target);
            ForgetTemporaryFiles({target});
            co_return;
        }
        // This and the search above work on the same list: being still listed is the proof that
        // Release did not run during the transfer.
        Forget(customReqs_, request);
        // Dispose first: closing the file is what tells whether its last bytes reached the disk.
        request->Dispose();
        bool failed = request->IsError();
        const bool fileFailed = !request->ReleaseError().empty();
        if (fileFailed) failed = true;
        // A failure to write the local file is not retried, as asking the server again would not
        // change it.
        bool retryable = failed && !fileFailed &&
                         CustomDownloader::RetryPolicy::Retryable(request->WasNetworkError(), request->ResponseCode());

        // A transfer that ended short or damaged must never be installed: an archive with a
        // description has to match its MD5. A resumed one that does not was continued from bytes
        // of another archive: it starts over.
        // The MD5 taken as the bytes arrived covers the whole file only when it was not continued.
        if (!failed && description &&
            (resumeFrom > 0 ? Md5OrEmpty(target) : request->BodyMd5()) != description->md5) {
            Log::Error("Download... " + url + " does not match its description's MD5");
            failed = true;
            // Read before resumeFrom is set to 0 on the next line; the other way round a damaged
            // continuation would not be tried again. A transfer from byte 0 that does not match
            // ends here, as no earlier bytes explain it.
            retryable = resumeFrom > 0;
            resumeFrom = 0;
            RemoveFileQuietly(target);
        }
        if (!failed) break;

        std::error_code sizeError;
        // Only the archive's own bytes are worth continuing, not an error page.
        const long status = request->ResponseCode();
        // Status 0 is a connection that broke without an answer, and 206 is the answer to a
        // continued request.
        const bool archiveBytes = status == 0 || status == 200 || status == 206;
        const auto kept = resumable && retryable && archiveBytes ? fs::file_size(target, sizeError) : 0;
        // After an MD5 mismatch the file is already gone, so sizeError is set and nothing is kept.
        // That test has to come first, because file_size returns a huge number on failure.
        const bool keepPartial = !sizeError && kept > 0 && static_cast<long long>(kept) < description->size;
        if (keepPartial) {
            PartialFiles()[target.string()] = description->md5;
            resumeFrom = static_cast<std::int64_t>(kept);
        } else {
            PartialFiles().erase(target.string());
            RemoveFileQuietly(target);
            resumeFrom = 0;
        }
        if (!retryable || attempt >= retry.attempts) {
            // A kept partial stays on disk, in PartialFiles and in the temporary record, so a
            // later call for the same archive picks it up.
            if (!keepPartial) DeleteTemporaryFiles({target});
            finish(request->ResponseCode() == 404 ? TransferOutcome::Absent : TransferOutcome::Failed);
            co_return;
        }
        const double wait = retry.WaitBefore(attempt);
        Log::Warning("Download... attempt " + std::to_string(attempt) + " of " + std::to_string(retry.attempts) +
                     " failed, next in " + std::to_string(wait) + " s: " + url);
        co_await vanta::WaitRealSeconds(static_cast<float>(wait));
        if (releases_ != releasesAtStart) {
            // Cancelled while waiting.
            PartialFiles().erase(target.string());
            DeleteTemporaryFiles({target});
            co_return;
        }
    }
    // The file is whole now; an entry left here would make the next call treat it as cut off.
    PartialFiles().erase(target.string());
    if (autoMoveFile && !isZip && FileExists(target)) {
        // rename() replaces the old file in one step.
        fs::rename(target, *local, ec);
        if (ec) {
            Log::Error("Download... cannot move " + target.string() + ": " + ec.message());
            DeleteTemporaryFiles({target});
            finish(TransferOutcome::Failed);
            co_return;
        }
        // The "_" name no longer exists after the move, so it leaves the record. An archive stays
        // recorded until it is deleted after its unpack.
        ForgetTemporaryFiles({target});
    }
    finish(TransferOutcome::Complete);
}

// Unpacks on a worker and checks for its end once a frame, one unpack at a time in the process.
// The value in unpacked is false until the work has succeeded, so it holds for a cancelled or
// stopped routine as well.
vanta::Routine PackageTransfers::UnZip(fs::path localFile, fs::path dataPath, bool* unpacked) {
    if (unpacked) *unpacked = false;
    auto unpack = std::make_shared<Unpack>();
    // Kept as a weak pointer: Release can reach the flag through it without keeping a finished
    // unpack alive.
    unpacks_.push_back(unpack);
    std::erase_if(unpacks_, [](const std::weak_ptr<Unpack>& weak) { return weak.expired(); });
    auto earlierRunning = [] { return RunningUnpack() && !RunningUnpack()->Finished(); };
    while (earlierRunning()) co_await vanta::WaitEndOfFrame{};
    // Cancelled while it waited for its turn: nothing was started, and the archive stays where it
    // is.
    if (unpack->cancel) co_return;
    // No wait may come between the test above, this line and the start of the job. Two routines
    // can wake in the same frame, and the second has to find the first one's job already running
    // when it tests again.
    RunningUnpack() = unpack;
    // The worker holds the state: a stopped routine leaves it running to its (cancelled) end.
    unpack->job = vanta::Jobs::Run([localFile, dataPath, unpack] {
        vanta::UnpackOptions options;
        options.cancel = &unpack->cancel;
        unpack->result = vanta::UnzipToFolder(localFile, dataPath, options);
    });
    while (!unpack->Finished()) co_await vanta::WaitEndOfFrame{};
    if (!unpack->result.ok) {
        Log::Error("UnZip " + localFile.string() + " failed: " + unpack->result.error);
        // A failed archive is removed because DownLoad would otherwise find its MD5 unchanged,
        // report it as complete and lead to the same failure again.
        if (FileExists(localFile)) RemoveFileQuietly(localFile);
    }
    if (unpacked) *unpacked = unpack->result.ok;
}

}  // namespace delivery

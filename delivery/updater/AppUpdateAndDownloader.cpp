#include "delivery/updater/AppUpdateAndDownloader.h"

#include <fstream>
#include <sstream>
#include <unordered_set>

#include "delivery/PlatformServices.h"
#include "delivery/background/AppBackgroundDownload.h"
#include "delivery/server/Deployment.h"
#include "delivery/updater/FileList.h"
#include "delivery/updater/StaleFiles.h"
#include "delivery/transfer/DownloadSingleFiles.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/jobs/Jobs.h"
#include "engine/io/FreeSpace.h"
#include "engine/net/WebRequest.h"
#include "runtime/Util.h"
#include "config/AppConst.h"

namespace fs = std::filesystem;
using delivery::AnalyticsMap;
using delivery::FileExists;
using delivery::RemoveFileQuietly;
using delivery::WritableFolder;
using LuaFramework::AppConst;
using vanta::Log;

namespace {

// Lists up to this long are compared inside the frame (well under a millisecond); longer ones on a
// worker.
constexpr std::size_t kListLinesDiffedInFrame = 4096;

AnalyticsMap PackageParameters(const std::string& app) { return {delivery::PackageAnalyticsParameter(app)}; }

}  // namespace

struct AppUpdateAndDownloader::PendingFile {
    std::shared_ptr<CustomDownloader::DownloadSingleFiles::Asset> asset;  // fetched to LocalFile(): local + "_"
    std::string path;  // as the list names it
    fs::path local;
    std::string md5;
};

void AppUpdateAndDownloader::Awake() {
    Singleton::Awake();
    if (isDuplicate()) return;
    // What an earlier run left in transfer when it was killed or failed.
    delivery::CleanTemporaryFiles();
    auto builtIn = delivery::ContentServerState::BuiltInList();
    servers_.SetConfigUrl(builtIn);
    // The background downloader picks its servers from the same built-in list.
    AppBackgroundDownload::Instance().SetConfigUrl(std::move(builtIn));
}

void AppUpdateAndDownloader::OnDestroy() {
    if (isDuplicate()) {
        Singleton::OnDestroy();
        return;
    }
    transfers_.Release();
    DisposeSingleFiles();
    Singleton::OnDestroy();
}

int AppUpdateAndDownloader::CheckVersion() const {
    return _currentSonApp == MAINAPP ? AppConst::config.wrapVersion : _currentVersion;
}

void AppUpdateAndDownloader::UpdateGame(const std::string& app, int version) {
    if (version <= 0) version = AppConst::config.wrapVersion;
    CancelDownload();
    _currentSonApp = app;
    _currentVersion = version;
    StartRoutine(UpdateRoutine());
}

void AppUpdateAndDownloader::DisposeSingleFiles() {
    if (!CustomDownloader::DownloadSingleFiles::IsInited()) return;
    auto& queue = CustomDownloader::DownloadSingleFiles::Instance();
    queue.DisposeAll();
    vanta::DestroyImmediate(&queue.gameObject());
}

void AppUpdateAndDownloader::CancelDownload() {
    DetachFromBackground();
    StopAllRoutines();
    transfers_.Release();
    DisposeSingleFiles();
}

void AppUpdateAndDownloader::FinishFailedUpdate(const std::string& app) {
    // OnComplete is read after OnFail returns: a failure handler that clears it suppresses it.
    OnFail(app);
    OnComplete(app);
}

vanta::Routine AppUpdateAndDownloader::UpdateRoutine() {
    const std::string app = _currentSonApp;
    if (!AppConst::UpdateMode) {
        co_await vanta::NextFrame{};
        OnComplete(app);
        co_return;
    }
    bool answered = false;
    co_await servers_.CheckURL(app, CheckVersion(), delivery::ContentServerState::Probe::PackageArchiveDescription,
                               answered);
    if (!answered) {
        CancelDownload();
        OnFail(app);
        co_return;
    }

    const fs::path listFile = WritableFolder() / (app + ".txt");
    auto installedList = std::make_shared<const delivery::InstalledList>(delivery::ReadInstalledForDiff(listFile));
    const std::string root = servers_.GetResRootPath(_currentVersion);
    const std::string baseUrl = servers_.current().url;
    delivery::PackageTransfers::ListFetch list;
    co_await transfers_.FetchFileList(app, _currentVersion, list);
    if (!list.ok) {
        Log::Error("AppUpdateAndDownload>> 更新失败:" + list.url);
        FinishFailedUpdate(app);
        co_return;
    }

    // Shared, never copied: the diff and the swap-in read it on workers while this routine waits.
    const auto sharedLines = std::make_shared<const std::vector<std::string>>(delivery::SplitListLines(list.body));
    const std::vector<std::string>& serverLines = *sharedLines;
    delivery::ListDiff diff;
    if (serverLines.size() <= kListLinesDiffedInFrame) {
        diff = delivery::DiffAgainstInstalled(serverLines, *installedList);
    } else {
        // A long list would hold the frame: the diff runs on a worker and the result is taken in a
        // later frame. The job owns what it reads, so a cancelled update cannot pull it away.
        struct DiffJob {
            std::shared_ptr<const std::vector<std::string>> lines;
            std::shared_ptr<const delivery::InstalledList> installed;
            delivery::ListDiff diff;
        };
        auto job = std::make_shared<DiffJob>(DiffJob{sharedLines, installedList, {}});
        auto work = [job] { job->diff = delivery::DiffAgainstInstalled(*job->lines, *job->installed); };
        const vanta::JobHandle handle = vanta::Jobs::Run(work);
        auto finished = [handle] { return handle.IsCompleted(); };
        co_await vanta::WaitUntil(finished);
        if (handle.Failed()) {
            Log::Error("AppUpdateAndDownload>> cannot compare the file lists: " + handle.Error());
            FinishFailedUpdate(app);
            co_return;
        }
        diff = std::move(job->diff);
    }
    if (diff.refusedLine) {
        // A list that names what is not content fails the whole update.
        Log::Error("AppUpdateAndDownload>> refused list line, " + diff.refusedReason + ": " + *diff.refusedLine);
        delivery::SendAnalyticsEvent("update_fail", PackageParameters(app));
        FinishFailedUpdate(app);
        co_return;
    }
    std::vector<PendingFile> pending;
    for (auto& entry : diff.needed) {
        std::string webUrl = baseUrl + servers_.EncodeURL(root + entry.path + servers_.Query("ran=" + entry.md5));
        fs::path temp = entry.local;
        temp += "_";
        pending.push_back({std::make_shared<CustomDownloader::DownloadSingleFiles::Asset>(webUrl, temp.string()), entry.path,
                           entry.local, entry.md5});
    }

    if (app != MAINAPP && pending.size() > 30) {
        DownloadSonApp(app, _currentVersion);
        co_return;
    }
    if (pending.empty()) {
        // Every listed file was there: the next diff need not read the folders that stay unchanged.
        delivery::RecordFolderStamps(listFile, diff.verified, {});
        OnNoUpdate();
        co_return;
    }

    hasUpdate = true;
    delivery::SendAnalyticsEvent("update_start", PackageParameters(app));
    // The group fails at once, before a byte is written, when what its lines say it takes does not
    // fit; files whose line gives no size are checked one by one as they are written.
    const auto listed = delivery::SumListedSizes(serverLines, diff.needed);
    if (const auto available = vanta::AvailableBytes(WritableFolder()); available && listed.bytes > *available) {
        Log::Error("AppUpdateAndDownload>> not enough free space for " + app + ": " + std::to_string(pending.size()) +
                   " files need " + std::to_string(listed.bytes) + " bytes, " + std::to_string(*available) +
                   " are free in " + WritableFolder().string());
        delivery::SendAnalyticsEvent("update_fail", PackageParameters(app));
        FinishFailedUpdate(app);
        co_return;
    }
    std::reverse(pending.begin(), pending.end());
    std::vector<std::shared_ptr<CustomDownloader::DownloadSingleFiles::Asset>> assets;
    std::vector<fs::path> temporaries;
    for (auto& file : pending) {
        assets.push_back(file.asset);
        temporaries.emplace_back(file.asset->LocalFile());
    }
    delivery::RecordTemporaryFiles(temporaries);

    // Shared with the queue's callbacks, which may outlive this routine's frame.
    struct GroupOutcome {
        bool finished = false;
        bool failed = false;
    };
    auto outcome = std::make_shared<GroupOutcome>();
    vanta::Ref<AppUpdateAndDownloader> self(this);
    auto& queue = CustomDownloader::DownloadSingleFiles::Instance();
    queue.retryPolicy = delivery::ContentDeployment::Current().retry;
    queue.LoadGroup(
        assets, [outcome](const auto&) { outcome->finished = true; }, [outcome](const auto&) { outcome->failed = true; },
        [self](const auto&, float p) {
            if (self) self->OnProgress(p);
        });
    auto groupDone = [outcome] { return outcome->finished || outcome->failed; };
    co_await vanta::WaitUntil(groupDone);
    bool failed = outcome->failed;

    // Checking and moving in a few hundred files takes longer than a frame, so it runs on a worker
    // while the frames go on. The job owns what it touches and always runs to its end: an update
    // cancelled meanwhile still leaves the files and the list whole, as one cancelled just after.
    struct SwapJob {
        std::string app;
        int version = 0;
        std::vector<PendingFile> pending;
        std::shared_ptr<const std::vector<std::string>> lines;
        delivery::FolderStamps verified;
        bool mismatch = false;
        std::string swapError;
    };
    auto swap = std::make_shared<SwapJob>(SwapJob{app, _currentVersion, pending, sharedLines, diff.verified, false, {}});
    if (!failed) {
        auto work = [swap] {
            // Nothing is swapped in unless every fetched file is what the list says it is.
            for (auto& file : swap->pending) {
                std::string actual;
                try {
                    actual = LuaFramework::Util::md5file(file.asset->LocalFile());
                } catch (const std::exception&) {
                }
                if (actual != file.md5) {
                    Log::Error("AppUpdateAndDownload>> MD5 mismatch, not installed: " + file.local.string());
                    swap->mismatch = true;
                }
            }
            if (swap->mismatch) return;
            // The swap-in must leave a list that describes the files truly whenever it stops: first
            // the installed list loses the files about to be replaced (so they count as not
            // installed), then each file is renamed over its old copy in one step, and only then the
            // new list is written.
            swap->swapError = SwapIn(swap->app, swap->pending, *swap->lines);
            if (!swap->swapError.empty()) return;
            // The folders that took new files changed after their stamps were taken: they are read
            // again next time.
            std::vector<std::string> moved;
            for (const auto& file : swap->pending) moved.push_back(file.path);
            delivery::RecordFolderStamps(WritableFolder() / (swap->app + ".txt"), swap->verified, moved);
            delivery::RecordSignedVersion(swap->app, swap->version);
        };
        const vanta::JobHandle handle = vanta::Jobs::Run(work);
        auto swapped = [handle] { return handle.IsCompleted(); };
        co_await vanta::WaitUntil(swapped);
        if (handle.Failed()) swap->swapError = "cannot move the files into place: " + handle.Error();
        failed = swap->mismatch;
    }
    if (failed) {
        DisposeSingleFiles();
        delivery::DeleteTemporaryFiles(temporaries);
        delivery::SendAnalyticsEvent("update_fail", PackageParameters(app));
        FinishFailedUpdate(app);
        co_return;
    }
    if (!swap->swapError.empty()) {
        Log::Error("AppUpdateAndDownload>> " + swap->swapError);
        delivery::DeleteTemporaryFiles(temporaries);
        delivery::SendAnalyticsEvent("update_fail", PackageParameters(app));
        FinishFailedUpdate(app);
        co_return;
    }
    delivery::ForgetTemporaryFiles(temporaries);
    delivery::DeleteStaleFiles(delivery::InstalledMap(*installedList), serverLines);
    delivery::SendAnalyticsEvent("update_completed", PackageParameters(app));
    OnComplete(app);
}

std::string AppUpdateAndDownloader::SwapIn(const std::string& app, const std::vector<PendingFile>& pending,
                                           const std::vector<std::string>& serverLines) {
    const fs::path listFile = WritableFolder() / (app + ".txt");
    if (FileExists(listFile)) {
        std::unordered_set<std::string> replaced;
        for (auto& file : pending) replaced.insert(file.path);
        if (!delivery::WriteFileAtomically(listFile, delivery::InstalledListWithout(listFile, replaced)))
            return "cannot record the files being replaced in " + listFile.string();
    }
    for (auto& file : pending) {
        std::error_code ec;
        fs::rename(file.asset->LocalFile(), file.local, ec);
        if (ec) return "cannot move " + file.asset->LocalFile() + " into place: " + ec.message();
    }
    if (!delivery::WriteFileAtomically(listFile, delivery::JoinListLines(serverLines)))
        return "cannot write " + listFile.string();
    return {};
}

vanta::Routine AppUpdateAndDownloader::DownloadZip(std::string fileUrl, std::string localUrl, int step, int total,
                                                   bool must, delivery::TransferOutcome* outcome) {
    float start = 0.0f, width = 0.4f;
    if (total == 3) {
        if (step == 1) {
            start = 0.0f, width = 0.1f;
        } else if (step == 2) {
            start = 0.1f, width = 0.4f;
        } else {
            start = 0.5f, width = 0.4f;
        }
    } else if (step != 1) {
        start = 0.5f;
    }
    std::string app = _currentSonApp;
    auto progress = [this, start, width](float p) { OnProgress(start + width * p); };
    auto fail = [this, must, app] {
        if (must) OnFail(app);
    };
    co_await transfers_.DownLoad(fileUrl, localUrl, _currentVersion, progress, nullptr, fail, true, false, outcome);
    OnProgress(start + width);
    co_await vanta::NextFrame{};
}

void AppUpdateAndDownloader::DownloadAFile(const std::string& app, const std::string& fileUrl,
                                           const std::string& localUrl, vanta::Callback<float> onProgress,
                                           vanta::Callback<> onComplete, vanta::Callback<> onFail, bool isZip) {
    if (fileUrl.find('/') == std::string::npos) return;
    _currentSonApp = app;
    // The file path keeps the layout scripts were written against: the first segment, the base
    // URL, then the remaining segments.
    auto slash = fileUrl.find('/');
    std::string path = fileUrl.substr(0, slash) + "/" + servers_.current().url + fileUrl.substr(slash + 1);
    auto progress = [onProgress](float p) { onProgress(p); };
    auto complete = [onComplete] { onComplete(); };
    auto fail = [onFail] { onFail(); };
    StartRoutine(transfers_.DownLoad(path, localUrl, _currentVersion, progress, complete, fail, isZip, true));
}

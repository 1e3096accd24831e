/*
 * Works through a list of sub-apps one at a time, with a single routine doing each install: server
 * check, archive transfer and unpacking, file list, cleanup. BGDDownloadSonApp fills the queue and
 * StartAt launches the routine, which calls CheckStartNewDownload at its end to reach the next
 * entry. The queue, index and generation counter are shared by these steps. Cancelling clears the
 * queue and bumps the counter, which is how a routine resuming from a wait or callback learns that
 * the queue is no longer its own.
 */
#include "delivery/background/AppBackgroundDownload.h"

#include "delivery/PlatformServices.h"
#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"
#include "runtime/Util.h"
#include "config/AppConst.h"

namespace fs = std::filesystem;
using delivery::FileExists;
using delivery::WritableFolder;
using LuaFramework::AppConst;
using vanta::Log;

namespace {
// The error_code overload keeps a missing or unreadable path from throwing; it counts as no
// folder.
bool FolderExists(const fs::path& folder) {
    std::error_code ec;
    return fs::is_directory(folder, ec);
}
}  // namespace

// Empty when no queue is set or the index is outside it, as with the -1 that a cancel leaves.
std::string AppBackgroundDownload::getNowDownloadingApp() const {
    if (!_BGDsubAppList || _BGDsubAppList->empty() || _BGDNowDownloadIndex < 0 ||
        _BGDNowDownloadIndex >= static_cast<int>(_BGDsubAppList->size())) {
        return {};
    }
    return (*_BGDsubAppList)[static_cast<std::size_t>(_BGDNowDownloadIndex)]._ProjectName;
}

// The list file is written only after the requested archives have been unpacked, so its presence
// marks a finished install. Folders are checked for asset and raw parts only, since Lua archives
// unpack straight into the writable folder and have none of their own. Versions are not compared.
bool AppBackgroundDownload::BGDCheckSubAppInstalled(const std::string& app, int downloadFileType,
                                                    const std::string& fileExPathAB, const std::string& fileExPathRaw) {
    if (!FileExists(WritableFolder() / (app + ".txt"))) return false;
    if ((downloadFileType & delivery::ABFile) && !FolderExists(WritableFolder() / (fileExPathAB + app))) return false;
    if ((downloadFileType & delivery::RawFile) && !FolderExists(WritableFolder() / (fileExPathRaw + app))) return false;
    return true;
}

void AppBackgroundDownload::OnDestroy() {
    if (!isDuplicate()) {
        transfers_.Release();
    }
    Singleton::OnDestroy();
}

// Also used as the reset before a new queue and at the end of a finished one, so it must cope with
// nothing running. It sends no callback; callers report failures themselves.
void AppBackgroundDownload::BGDCancelDownload() {
    ++generation_;
    running_.Stop();
    running_ = {};
    _BGDsubAppList.reset();
    _BGDNowDownloadIndex = -1;
    _BGDdownloadFileType = 0;
    _BGDfileExPathAB.clear();
    _BGDfileExPathRaw.clear();
    auto errors = transfers_.Release();
    if (!errors.customReq.empty()) Log::Info("_customReq error : " + errors.customReq);
    if (!errors.request.empty()) Log::Info("_request error : " + errors.request);
}

void AppBackgroundDownload::BGDDownloadSonApp(std::vector<delivery::SubAppConfig> list, int downloadFileType,
                                              const std::string& fileExPathAB, const std::string& fileExPathRaw) {
    // Must come before the new list is stored, because it clears the list, index, flags and
    // prefixes.
    BGDCancelDownload();
    _BGDsubAppList = std::move(list);
    int first = -1;
    for (std::size_t i = 0; i < _BGDsubAppList->size(); ++i) {
        if (!BGDCheckSubAppInstalled((*_BGDsubAppList)[i]._ProjectName, downloadFileType, fileExPathAB, fileExPathRaw)) {
            first = static_cast<int>(i);
            break;
        }
    }
    if (first < 0) {
        BGDCancelDownload();
        Log::Info("nothing to download");
        return;
    }
    // StartAt comes last because the routine reads these settings.
    _BGDdownloadFileType = downloadFileType;
    _BGDfileExPathAB = fileExPathAB;
    _BGDfileExPathRaw = fileExPathRaw;
    StartAt(first);
}

void AppBackgroundDownload::StartAt(int index) {
    // Bumped before the routine starts, so the new routine records the new number and an older one
    // sees a mismatch.
    ++generation_;
    _BGDNowDownloadIndex = index;
    running_ = StartRoutine(InstallRoutine());
}

// Looks only past the current index. With three entries, the first just finished and the second
// already installed, it starts index 2. When nothing is left, the queue is cleared.
void AppBackgroundDownload::CheckStartNewDownload() {
    if (!_BGDsubAppList) return;
    int count = static_cast<int>(_BGDsubAppList->size());
    if (_BGDNowDownloadIndex + 1 >= count) {
        BGDCancelDownload();
        return;
    }
    for (int i = _BGDNowDownloadIndex + 1; i < count; ++i) {
        auto& entry = (*_BGDsubAppList)[static_cast<std::size_t>(i)];
        if (!BGDCheckSubAppInstalled(entry._ProjectName, _BGDdownloadFileType, _BGDfileExPathAB, _BGDfileExPathRaw)) {
            StartAt(i);
            return;
        }
    }
    BGDCancelDownload();
    Log::Info("All Download, nothing to download");
}

vanta::Routine AppBackgroundDownload::BGDDownloadZip(std::string fileUrl, std::string localUrl, int step, int total,
                                                     delivery::TransferOutcome& outcome) {
    // Each archive gets a slice of the overall bar. One archive fills 0 to 1; two take 0 to 0.4
    // and 0.5 to 0.9; three take 0 to 0.1, 0.1 to 0.5 and 0.5 to 0.9. Halfway through the second
    // of three therefore reports 0.1 + 0.4 * 0.5 = 0.3.
    float start = 0.0f, width = 0.4f;
    if (total == 1) {
        width = 1.0f;
    } else if (total == 3) {
        if (step == 1) {
            width = 0.1f;
        } else if (step == 2) {
            start = 0.1f;
        } else {
            start = 0.5f;
        }
    } else if (step != 1) {
        start = 0.5f;
    }
    outcome = delivery::TransferOutcome::Failed;
    auto progress = [this, start, width](float p) { OnBGDProgress(start + width * p); };
    co_await transfers_.DownLoad(fileUrl, localUrl, _currentVersion, progress, nullptr, nullptr, true, false, &outcome);
    if (outcome != delivery::TransferOutcome::Complete) {
        // A transfer failure ends the whole queue, without the failure event.
        std::string app = _currentSonApp;
        delivery::DeleteFailedArchives(app);
        // Cancel before the callback: a handler may queue a new list, which a later cancel would
        // wipe.
        BGDCancelDownload();
        OnBGDFail(app);
        co_return;
    }
    OnBGDProgress(start + width);
    co_await vanta::NextFrame{};
}

vanta::Routine AppBackgroundDownload::InstallRoutine() {
    // A copy, because a cancel during one of the waits destroys the list.
    auto entry = (*_BGDsubAppList)[static_cast<std::size_t>(_BGDNowDownloadIndex)];
    const unsigned generation = generation_;
    const std::string app = entry._ProjectName;
    if (!AppConst::UpdateMode) {
        // Waiting a frame lets BGDDownloadSonApp return before the failure is reported.
        co_await vanta::NextFrame{};
        BGDCancelDownload();
        OnBGDFail(app);
        co_return;
    }
    _currentSonApp = app;
    _currentVersion = entry._Version;
    if (app.empty()) co_return;
    // For mainapp only the server probe uses wrapVersion; the transfers and the file list below
    // use the entry's version.
    int checkVersion = app == "mainapp" ? AppConst::config.wrapVersion : _currentVersion;
    bool answered = false;
    co_await servers_.CheckURL(app, checkVersion, delivery::ContentServerState::Probe::PackageList, answered);
    if (!answered) {
        BGDCancelDownload();
        OnBGDFail(app);
        co_return;
    }

    delivery::AnalyticsMap parameters{delivery::PackageAnalyticsParameter(app)};
    long long startMs = std::stoll(LuaFramework::Util::GetTimeString());
    delivery::SendAnalyticsEvent("download_start", parameters);
    // Kept locally because a cancel resets the member to 0. Lua plus raw, for example, gives two
    // steps.
    const int flags = _BGDdownloadFileType;
    const int steps = ((flags & delivery::LuaFile) ? 1 : 0) + ((flags & delivery::ABFile) ? 1 : 0) +
                      ((flags & delivery::RawFile) ? 1 : 0);
    int step = 0;
    // Handles failures after a successful transfer: a refused target folder, failed unpacking or
    // an unusable file list. It ends the queue, so the caller must return right after it.
    auto failInstall = [this, &parameters, app] {
        delivery::DeleteFailedArchives(app);
        delivery::SendAnalyticsEvent("download_fail", parameters);
        BGDCancelDownload();
        OnBGDFail(app);
    };

    struct Part {
        int flag;
        std::string archive;
        std::string prefix;
    };
    const Part parts[] = {{delivery::LuaFile, app + "lua.zip", ""},
                          {delivery::ABFile, app + ".zip", _BGDfileExPathAB},
                          {delivery::RawFile, app + "raw.zip", _BGDfileExPathRaw}};
    for (auto& part : parts) {
        if (!(flags & part.flag)) continue;
        if (part.flag != delivery::LuaFile) co_await vanta::NextFrame{};
        ++step;
        auto outcome = delivery::TransferOutcome::Failed;
        fs::path local = WritableFolder() / part.archive;
        co_await BGDDownloadZip(part.archive, local.string(), step, steps, outcome);
        // A failed transfer has already cancelled the queue and reported it.
        if (outcome != delivery::TransferOutcome::Complete || generation != generation_) co_return;
        // An empty prefix means the writable folder itself; any other must resolve inside it, or
        // the install fails before unpacking.
        auto target = part.prefix.empty() ? std::optional<fs::path>(WritableFolder())
                                          : delivery::InsideWritableFolder(part.prefix);
        if (!target) {
            failInstall();
            co_return;
        }
        bool unpacked = false;
        co_await transfers_.UnZip(local, *target, &unpacked);
        if (!unpacked) {
            failInstall();
            co_return;
        }
    }

    // The list is fetched and written last, so an install interrupted earlier is not taken for
    // complete and will be downloaded again.
    delivery::PackageTransfers::ListFetch list;
    co_await transfers_.FetchFileList(app, _currentVersion, list);
    if (!list.ok || !delivery::WriteFileAtomically(WritableFolder() / (app + ".txt"), list.body)) {
        failInstall();
        co_return;
    }
    delivery::RecordSignedVersion(app, _currentVersion);

    co_await delivery::DeletePackageArchives(app);
    parameters.emplace_back("download_time", delivery::DownloadTimeSince(startMs));
    delivery::SendAnalyticsEvent("download_completed", parameters);
    OnBGDProgress(1.0f);
    OnBGDComplete(app);
    // A completion handler that replaced or cancelled the queue has decided what runs next.
    if (generation != generation_) co_return;
    CheckStartNewDownload();
}

// Sub-app installation and removal, and the hand-over to the background queue.
#include <cctype>

#include "delivery/PlatformServices.h"
#include "delivery/background/AppBackgroundDownload.h"
#include "delivery/updater/AppUpdateAndDownloader.h"
#include "delivery/updater/FileList.h"
#include "delivery/updater/StaleFiles.h"
#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"
#include "runtime/Util.h"
#include "config/AppConst.h"

namespace fs = std::filesystem;
using delivery::FileExists;
using delivery::WritableFolder;
using LuaFramework::AppConst;
using vanta::Log;

// Has two ways to install. If the background queue is on this very sub-app, the call borrows the
// queue's three callbacks and waits for its result; otherwise it cancels both transfers and runs
// InstallRoutine itself. A version of 0 or less stands for the configured wrapVersion.
void AppUpdateAndDownloader::DownloadSonApp(const std::string& sonAppName, int version) {
    if (version <= 0) version = AppConst::config.wrapVersion;
    auto& background = AppBackgroundDownload::Instance();
    if (!sonAppName.empty() && background.getNowDownloadingApp() == sonAppName) {
        // Attach to the background transfer of the same sub-app instead of starting a second one,
        // for that sub-app only: once it completes or fails, the queue's own callbacks come back.
        DetachFromBackground();
        // Keeps copies of the queue's callbacks so that DetachFromBackground can put them back.
        // The detach just before matters: without it a second attach would save the first attach's
        // lambdas as if they were the queue's own.
        attached_ = {true, background.OnBGDProgress, background.OnBGDComplete, background.OnBGDFail};
        vanta::Ref<AppUpdateAndDownloader> self(this);
        background.OnBGDComplete = [self, sonAppName](const std::string& name) {
            if (!self) return;
            // The queue may go on to other sub-apps while attached, so results under another name
            // are passed to the saved callback.
            if (name != sonAppName) {
                self->attached_.complete(name);
                return;
            }
            self->DetachFromBackground();
            self->OnProgress(1.0f);
            self->OnComplete(sonAppName);
        };
        background.OnBGDFail = [self, sonAppName, version](const std::string& name) {
            if (!self) return;
            if (name != sonAppName) {
                self->attached_.fail(name);
                return;
            }
            self->DetachFromBackground();
            // A background failure falls back to a foreground install of the same name and
            // version, so the caller hears OnFail only if that attempt fails too. The queue is
            // cancelled first, as on the direct path below.
            AppBackgroundDownload::Instance().BGDCancelDownload();
            self->CancelDownload();
            self->_currentSonApp = sonAppName;
            self->_currentVersion = version;
            self->StartRoutine(self->InstallRoutine());
        };
        background.OnBGDProgress = [self, sonAppName](float p) {
            if (!self) return;
            // Progress arrives without a name, so the sub-app the queue is on now decides who gets
            // it.
            if (AppBackgroundDownload::Instance().getNowDownloadingApp() == sonAppName) {
                self->OnProgress(p);
            } else {
                self->attached_.progress(p);
            }
        };
        return;
    }
    // Cancel first, then replace the members: InstallRoutine copies the name when it starts but
    // reads _currentVersion again late, for the list and the recorded version.
    background.BGDCancelDownload();
    CancelDownload();
    _currentSonApp = sonAppName;
    _currentVersion = version;
    StartRoutine(InstallRoutine());
}

// Installs one sub-app in a fixed order: probe the server, fetch and unpack the main archive, the
// same for the raw one, fetch the list, write it, then clean up. The list goes to disk after the
// content because IsAppIsInstalled looks for it, so a first install that fails on the way does not
// leave one behind.
vanta::Routine AppUpdateAndDownloader::InstallRoutine() {
    const std::string app = _currentSonApp;
    if (!AppConst::UpdateMode) {
        // Waits a frame so that OnFail does not run inside the DownloadSonApp call that started
        // the routine.
        co_await vanta::NextFrame{};
        OnFail(app);
        co_return;
    }
    if (app.empty()) co_return;
    // Tested with ".txt" added because that is the path the list is written to further down.
    if (!delivery::InsideWritableFolder(app + ".txt")) {
        Log::Error("AppUpdateAndDownload>> refused sub-app name: " + app);
        co_await vanta::NextFrame{};
        OnFail(app);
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
    // The order counts: the completed event drops the first entry by position, so the server's URL
    // has to stay first.
    delivery::AnalyticsMap parameters{{"download_from", servers_.current().url}, delivery::PackageAnalyticsParameter(app)};
    long long startMs = std::stoll(LuaFramework::Util::GetTimeString());
    delivery::SendAnalyticsEvent("download_start", parameters);
    co_await vanta::NextFrame{};

    // For failures that nobody has reported yet. It calls OnFail, so it must not be used after the
    // required DownloadZip, which has already done so.
    auto failInstall = [this, &parameters, app](const std::string& why) {
        Log::Error("AppUpdateAndDownload>> " + app + ": " + why);
        delivery::DeleteFailedArchives(app);
        delivery::SendAnalyticsEvent("download_fail", parameters);
        OnFail(app);
    };
    using delivery::TransferOutcome;
    // The required archive; its failure has already called OnFail through DownloadZip.
    const fs::path archive = WritableFolder() / (app + ".zip");
    // Starts as Failed, so a transfer that ends without setting an outcome counts as a failure.
    auto outcome = TransferOutcome::Failed;
    co_await DownloadZip(app + ".zip", archive.string(), 2, 2, true, &outcome);
    if (outcome != TransferOutcome::Complete) {
        delivery::DeleteFailedArchives(app);
        delivery::SendAnalyticsEvent("download_fail", parameters);
        co_return;
    }
    bool unpacked = false;
    co_await transfers_.UnZip(archive, WritableFolder(), &unpacked);
    if (!unpacked) {
        failInstall("the archive could not be unpacked");
        co_return;
    }
    co_await vanta::NextFrame{};

    // Optional means absent (a 404); a raw archive that is there but fails only passes when the
    // package's list names no raw file.
    const fs::path rawArchive = WritableFolder() / (app + "raw.zip");
    auto rawOutcome = TransferOutcome::Failed;
    co_await DownloadZip(app + "raw.zip", rawArchive.string(), 3, 2, false, &rawOutcome);
    if (rawOutcome == TransferOutcome::Complete) {
        co_await transfers_.UnZip(rawArchive, WritableFolder(), &unpacked);
        if (!unpacked) {
            failInstall("the raw archive could not be unpacked");
            co_return;
        }
    }

    delivery::PackageTransfers::ListFetch list;
    co_await transfers_.FetchFileList(app, _currentVersion, list);
    if (!list.ok) {
        failInstall("the file list could not be had");
        co_return;
    }
    // A failed raw archive can be judged only now, since it takes the list to tell whether raw
    // files belong to the package. For an app "shop" the folder looked for is "shopraw/".
    if (rawOutcome == TransferOutcome::Failed && delivery::ListNamesFolder(list.body, app + "raw/")) {
        failInstall("the raw archive failed and the list names raw files");
        co_return;
    }
    // Must be read before the write below replaces the file; afterwards the old names are lost and
    // DeleteStaleFiles would have nothing to compare.
    const auto previous = delivery::ReadInstalledList(WritableFolder() / (app + ".txt"));
    if (!delivery::WriteFileAtomically(WritableFolder() / (app + ".txt"), list.body)) {
        failInstall("the file list could not be written");
        co_return;
    }
    delivery::RecordSignedVersion(app, _currentVersion);
    delivery::DeleteStaleFiles(previous, delivery::SplitListLines(list.body));
    co_await delivery::DeletePackageArchives(app);

    parameters.erase(parameters.begin());  // "download_from"
    parameters.emplace_back("download_time", delivery::DownloadTimeSince(startMs));
    delivery::SendAnalyticsEvent("download_completed", parameters);
    OnProgress(1.0f);
    OnComplete(app);
}

// Hands the queue its own callbacks back. attached_ is emptied first, so a second call does
// nothing. If the queue is not inited, the saved callbacks are simply dropped.
void AppUpdateAndDownloader::DetachFromBackground() {
    if (!attached_.active) return;
    auto saved = std::exchange(attached_, {});
    if (!AppBackgroundDownload::IsInited()) return;
    auto& background = AppBackgroundDownload::Instance();
    background.OnBGDProgress = std::move(saved.progress);
    background.OnBGDComplete = std::move(saved.complete);
    background.OnBGDFail = std::move(saved.fail);
}

// Needs both the list and the folder. The error_code form makes a failed folder query read as not
// installed instead of throwing.
bool AppUpdateAndDownloader::IsAppIsInstalled(const std::string& app) {
    auto list = delivery::InsideWritableFolder(app + ".txt");
    auto folder = delivery::InsideWritableFolder(app);
    std::error_code ec;
    return list && folder && FileExists(*list) && fs::is_directory(*folder, ec);
}

// Works on the lower-case name: "Shop" removes shop.txt, its stamps file, the folders shop and
// shopraw, and the archives shoplua.zip, shop.zip and shopraw.zip. A name with a slash is refused,
// as it would reach into another folder.
void AppUpdateAndDownloader::DeleteApp(const std::string& name) {
    std::string app = name;
    for (auto& c : app) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Removal only ever touches the sub-app's own paths inside the data folder.
    auto list = delivery::InsideWritableFolder(app + ".txt");
    auto folder = delivery::InsideWritableFolder(app);
    if (!list || !folder || app.find('/') != std::string::npos) {
        Log::Error("DeleteApp refused: " + name);
        return;
    }
    // Shared by the calls below and not read afterwards, so one removal that fails neither throws
    // nor keeps the rest from being tried.
    std::error_code ec;
    fs::remove(*list, ec);  // first: a half-removed sub-app never counts as installed
    fs::remove(delivery::FolderStampsFile(*list), ec);
    if (fs::is_directory(*folder, ec)) fs::remove_all(*folder, ec);
    fs::path raw = WritableFolder() / (app + "raw");
    if (fs::is_directory(raw, ec)) fs::remove_all(raw, ec);
    for (auto& archive : {app + "lua.zip", app + ".zip", app + "raw.zip"}) fs::remove(WritableFolder() / archive, ec);
}

// Checks everything before it touches the queue: a bad prefix, version or name throws
// std::invalid_argument and leaves the queued downloads as they were. An empty prefix is accepted.
void AppUpdateAndDownloader::BGDDownloadSonApp(const std::vector<std::string>& names,
                                               const std::vector<std::string>& versions, int downloadFileType,
                                               const std::string& fileExPathAB, const std::string& fileExPathRaw) {
    for (auto* prefix : {&fileExPathAB, &fileExPathRaw}) {
        if (!prefix->empty() && !delivery::InsideWritableFolder(*prefix)) {
            throw std::invalid_argument("BGDDownloadSonApp: folder prefix outside the writable data folder: " + *prefix);
        }
    }
    auto& background = AppBackgroundDownload::Instance();
    // The same names in the same order count as already queued, and the call returns before any
    // version is parsed. A queued a, b does not match b, a.
    if (auto& queued = background.getDownloadSubappList(); queued && queued->size() == names.size()) {
        bool same = true;
        for (std::size_t i = 0; i < names.size(); ++i) same = same && (*queued)[i]._ProjectName == names[i];
        if (same) return;
    }
    std::vector<delivery::SubAppConfig> list;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string text = k < versions.size() ? versions[k] : std::string();
        std::size_t used = 0;
        int version = 0;
        try {
            version = std::stoi(text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // stoi stops at the first character it cannot use, so "12a" gives 12 with used at 2
        // against a size of 3 and is refused. A missing version is an empty text, for which stoi
        // throws, as it does for a number too big for int; both leave used at 0.
        if (used == 0 || used != text.size()) {
            throw std::invalid_argument("BGDDownloadSonApp: version is not a decimal integer: '" + text + "'");
        }
        Log::Warning(std::to_string(version));
        if (!delivery::InsideWritableFolder(names[k] + ".txt")) {
            throw std::invalid_argument("BGDDownloadSonApp: refused sub-app name: " + names[k]);
        }
        list.emplace_back(names[k], version);
    }
    background.BGDDownloadSonApp(std::move(list), downloadFileType, fileExPathAB, fileExPathRaw);
}

void AppUpdateAndDownloader::BGDCancelDownload() { AppBackgroundDownload::Instance().BGDCancelDownload(); }

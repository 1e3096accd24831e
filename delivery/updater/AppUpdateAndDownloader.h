#pragma once
// The content updater: brings the installed copy of a content package ("mainapp" or a sub-app) in
// the writable data folder up to the version on the content server.
//
// It runs one operation at a time (per-file update, whole-package installation, packaged-content
// extraction); each reports through the single-slot callbacks below, which the caller sets before
// starting. The installed file list (app + ".txt") is the installation marker: it is written last,
// atomically, and only after every file it names is in place and matches its MD5.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "delivery/server/ContentServerState.h"
#include "delivery/server/ServerTypes.h"
#include "delivery/updater/PackageTransfers.h"
#include "engine/core/Delegate.h"
#include "engine/scene/Singleton.h"

namespace CustomDownloader {
class DownloadSingleFiles;
}

class AppUpdateAndDownloader : public vanta::Singleton<AppUpdateAndDownloader> {
public:
    static constexpr const char* kObjectName = "AppUpdateAndDownloader";
    static constexpr const char* MAINAPP = "mainapp";

    using ConfigUrls = delivery::ConfigUrls;
    using RemoteConfig = delivery::RemoteConfig;
    using SubAppConfig = delivery::SubAppConfig;
    using DownloadFileEnum = delivery::DownloadFileEnum;

    vanta::Callback<float> OnProgress;
    vanta::Callback<std::string> OnComplete;
    vanta::Callback<std::string> OnFail;
    vanta::Callback<> OnNoUpdate;
    bool hasUpdate = false;
    std::chrono::system_clock::time_point startTime = std::chrono::system_clock::now();
    // Scripts may set it; nothing reads it.
    void setAllowMultiThreadDownload(bool allow) { _allowMultiThreadDownload = allow; }

    // Per-file update of a package; a version of 0 or less means the configured content version.
    void UpdateGame(const std::string& app, int version);
    // Stops every routine and transfer of the updater; no callback is called.
    void CancelDownload();
    void DownloadAFile(const std::string& app, const std::string& fileUrl, const std::string& localUrl,
                       vanta::Callback<float> onProgress, vanta::Callback<> onComplete, vanta::Callback<> onFail,
                       bool isZip);

    // Sub-apps.
    void DownloadSonApp(const std::string& sonAppName, int version);
    static bool IsAppIsInstalled(const std::string& app);
    static void DeleteApp(const std::string& app);
    // Names and versions as scripts pass them (versions as decimal texts); throws
    // std::invalid_argument for a version that is no decimal integer or a folder prefix outside
    // the writable data folder (the running queue is left alone then).
    void BGDDownloadSonApp(const std::vector<std::string>& subAppListName,
                           const std::vector<std::string>& subAppListVersion, int downloadFileType,
                           const std::string& fileExPathAB, const std::string& fileExPathRaw);
    void BGDCancelDownload();

    // Packaged content.
    void InitGame();
    void InitSubApp();

    // Building blocks (routines the caller waits on).
    // `outcome` (optional) tells the caller how the transfer ended.
    vanta::Routine DownloadZip(std::string fileUrl, std::string localUrl, int step, int total, bool must,
                               delivery::TransferOutcome* outcome = nullptr);
    // `failed` (optional) is set when the source was there but could not be copied.
    vanta::Routine CopyFile(std::string srcFile, std::string desFile, bool* failed = nullptr);

    delivery::ContentServerState& servers() { return servers_; }
    const std::string& currentSonApp() const { return _currentSonApp; }
    int currentVersion() const { return _currentVersion; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    int CheckVersion() const;
    vanta::Routine UpdateRoutine();
    vanta::Routine InstallRoutine();
    vanta::Routine InitGameRoutine();
    vanta::Routine InitSubAppRoutine();
    vanta::Routine CopyArchive(std::string name, bool* failed);
    void FinishFailedUpdate(const std::string& app);
    struct PendingFile;
    // Moves the fetched files into place and writes the new list; the error text, or empty. Touches
    // only files, so it may run on a worker.
    static std::string SwapIn(const std::string& app, const std::vector<PendingFile>& pending,
                       const std::vector<std::string>& serverLines);
    // Gives the background downloader back the callbacks it had before DownloadSonApp attached
    // to its transfer; does nothing when not attached.
    void DetachFromBackground();
    void DisposeSingleFiles();

    std::string _currentSonApp;
    int _currentVersion = 1;
    bool _allowMultiThreadDownload = false;
    delivery::ContentServerState servers_;
    delivery::PackageTransfers transfers_{servers_};

    struct BackgroundAttachment {
        bool active = false;
        vanta::Callback<float> progress;
        vanta::Callback<std::string> complete;
        vanta::Callback<std::string> fail;
    };
    BackgroundAttachment attached_;
};

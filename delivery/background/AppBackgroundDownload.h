#pragma once
// Installs a queue of sub-apps one after the other in the background. It has its own server state,
// request slots and callbacks, independent of the content updater. Any failure cancels the whole
// queue and reports the failing sub-app; already installed entries are skipped.
#include <optional>
#include <string>
#include <vector>

#include "delivery/server/ContentServerState.h"
#include "delivery/server/ServerTypes.h"
#include "delivery/updater/PackageTransfers.h"
#include "engine/core/Delegate.h"
#include "engine/scene/Singleton.h"

class AppBackgroundDownload : public vanta::Singleton<AppBackgroundDownload> {
public:
    static constexpr const char* kObjectName = "AppBackgroundDownload";

    vanta::Callback<float> OnBGDProgress;
    vanta::Callback<std::string> OnBGDComplete;
    vanta::Callback<std::string> OnBGDFail;

    std::string getNowDownloadingApp() const;
    const std::optional<std::vector<delivery::SubAppConfig>>& getDownloadSubappList() const { return _BGDsubAppList; }

    // Replaces the queue and starts at its first entry that is not installed yet. The prefixes
    // name folders relative to the writable data folder (checked by the caller).
    void BGDDownloadSonApp(std::vector<delivery::SubAppConfig> list, int downloadFileType,
                           const std::string& fileExPathAB, const std::string& fileExPathRaw);
    void BGDCancelDownload();
    static bool BGDCheckSubAppInstalled(const std::string& app, int downloadFileType, const std::string& fileExPathAB,
                                        const std::string& fileExPathRaw);

    void SetConfigUrl(std::vector<delivery::ConfigUrls> list) { servers_.SetConfigUrl(std::move(list)); }
    delivery::ContentServerState& servers() { return servers_; }
    int nowDownloadIndex() const { return _BGDNowDownloadIndex; }

protected:
    void OnDestroy() override;

private:
    vanta::Routine InstallRoutine();
    vanta::Routine BGDDownloadZip(std::string fileUrl, std::string localUrl, int step, int total,
                                  delivery::TransferOutcome& outcome);
    void CheckStartNewDownload();
    void StartAt(int index);

    std::optional<std::vector<delivery::SubAppConfig>> _BGDsubAppList;
    int _BGDNowDownloadIndex = -1;
    int _BGDdownloadFileType = 0;
    std::string _BGDfileExPathAB;
    std::string _BGDfileExPathRaw;
    vanta::RoutineHandle running_;
    // Changes whenever the queue is cancelled or moves on: a routine whose handler replaced the
    // queue must not move on itself.
    unsigned generation_ = 0;
    std::string _currentSonApp;
    int _currentVersion = 1;
    delivery::ContentServerState servers_;
    delivery::PackageTransfers transfers_{servers_};
};

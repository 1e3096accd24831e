#pragma once
// One running transfer of the single-file queue, on its own child object "Item".
//
// StartDownload fetches the asset into memory; on success it writes the local file (creating its
// folder; an existing file is replaced only once the new one is fully written; a file larger than
// the free space of its folder's file system fails before a byte is written), calls the asset's
// onComplete and marks itself complete, for the queue to remove. On failure (transfer or writing)
// it calls the asset's onError and stays incomplete. Destroying the item stops the transfer; no
// callback of the asset is called afterwards.
#include <memory>

#include "delivery/transfer/DownloadSingleFiles.h"
#include "delivery/transfer/SimpleDownload.h"
#include "engine/core/Routine.h"
#include "engine/scene/Component.h"

namespace CustomDownloader {

class Item : public vanta::Behaviour {
public:
    using Asset = DownloadSingleFiles::Asset;

    // A failure that `retry` calls retryable is tried again after its wait, up to its attempts.
    void StartDownload(std::shared_ptr<Asset> asset, RetryPolicy retry = {});
    void StopDownload();

    const std::shared_ptr<Asset>& asset() const { return _asset; }
    bool isComplete() const { return _isComplete; }

protected:
    void OnDestroy() override;

private:
    vanta::Routine Download(std::shared_ptr<Asset> asset, RetryPolicy retry);

    std::shared_ptr<Asset> _asset;
    std::shared_ptr<SimpleDownload> _downloader;
    bool _isComplete = false;
    vanta::RoutineHandle _routine;
};

}  // namespace CustomDownloader

#include "delivery/transfer/Item.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/io/FreeSpace.h"

namespace CustomDownloader {

namespace {

namespace fs = std::filesystem;

// Writes beside the target and renames over it, so that a failed write never leaves a half file
// where the old one was. Returns the reason of a failure, or an empty text.
std::string WriteLocalFile(const std::string& localFile, const std::vector<std::uint8_t>& bytes) {
    const fs::path path(localFile);
    std::error_code error;
    if (path.has_parent_path() && !fs::is_directory(path.parent_path(), error)) {
        fs::create_directories(path.parent_path(), error);
        if (error) return "cannot create the folder: " + error.message();
    }
    // Checked before the first byte: a disk that cannot take the file fails it cleanly instead of
    // leaving a cut-off copy. The body is whole here, so its length is its Content-Length.
    const auto available = vanta::AvailableBytes(path.has_parent_path() ? path.parent_path() : fs::path("."));
    if (available && bytes.size() > *available)
        return "not enough free space: " + std::to_string(bytes.size()) + " bytes to write, " +
               std::to_string(*available) + " are free";
    fs::path partial = path;
    partial += ".part";
    {
        std::ofstream out(partial, std::ios::out | std::ios::binary | std::ios::trunc);
        if (!out.is_open()) return "cannot create the file";
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (out.fail()) {
            fs::remove(partial, error);
            return "cannot write the file";
        }
    }
    fs::rename(partial, path, error);
    if (error) {
        const std::string reason = "cannot replace the file: " + error.message();
        fs::remove(partial, error);
        return reason;
    }
    return {};
}

}  // namespace

void Item::StartDownload(std::shared_ptr<Asset> asset, RetryPolicy retry) {
    _asset = std::move(asset);
    _isComplete = false;
    vanta::Log::Info("DownloadSingleFiles>> start load:" + _asset->LocalFile());
    _routine = StartRoutine(Download(_asset, retry));
}

void Item::StopDownload() {
    StopRoutine(_routine);
    _routine = {};
    if (_downloader) _downloader->Dispose();
    _downloader.reset();
    _asset.reset();
}

void Item::OnDestroy() { StopDownload(); }

vanta::Routine Item::Download(std::shared_ptr<Asset> asset, RetryPolicy retry) {
    // The routine keeps its own references: a callback below may destroy this item, which drops
    // the members, while the rest of this step still runs.
    std::shared_ptr<SimpleDownload> downloader;
    for (int attempt = 1;; ++attempt) {
        downloader = std::make_shared<SimpleDownload>(asset->WebUrl());
        _downloader = downloader;
        co_await vanta::Wait(std::shared_ptr<vanta::WaitObject>(downloader));
        if (!downloader->isError() || attempt >= retry.attempts ||
            !RetryPolicy::Retryable(downloader->isNetworkError(), downloader->responseCode()))
            break;
        const double wait = retry.WaitBefore(attempt);
        vanta::Log::Warning("DownloadSingleFiles>> retry " + std::to_string(attempt) + " in " + std::to_string(wait) +
                            " s:" + asset->LocalFile());
        downloader->Dispose();
        co_await vanta::WaitRealSeconds(static_cast<float>(wait));
    }

    std::string writeFailure;
    if (!downloader->isError()) writeFailure = WriteLocalFile(asset->LocalFile(), downloader->Data());
    if (downloader->isError() || !writeFailure.empty()) {
        vanta::Log::Error("DownloadSingleFiles>> error:" + asset->LocalFile());
        if (!writeFailure.empty()) vanta::Log::Error("DownloadSingleFiles>> " + writeFailure + ": " + asset->LocalFile());
        // A copy, so that the callback may replace the asset's callbacks while it runs. Copied
        // from a const reference: Callback's converting constructor would wrap a plain lvalue.
        const vanta::Callback<> onError = std::as_const(asset->onError);
        onError();
        co_return;
    }

    const auto onComplete = std::as_const(asset->onComplete);
    onComplete(asset);
    vanta::Log::Info("DownloadSingleFiles>> success:" + asset->LocalFile());
    if (!destroyed_) _isComplete = true;
}

}  // namespace CustomDownloader

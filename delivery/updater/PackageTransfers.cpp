#include "delivery/updater/PackageTransfers.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "delivery/transfer/SingleStreamingWebRequest.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/io/Archive.h"
#include "engine/jobs/Jobs.h"
#include "engine/net/WebRequest.h"
#include "runtime/Util.h"

namespace delivery {

namespace fs = std::filesystem;
using vanta::Log;

fs::path WritableFolder() { return vanta::App().persistentDataPath; }

std::optional<fs::path> InsideWritableFolder(const std::string& relative) {
    // Plain text checks: this runs once per list entry, for lists of tens of thousands of files.
    if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string::npos ||
        relative.find('\0') != std::string::npos || (relative.size() >= 2 && relative[1] == ':')) {
        return std::nullopt;
    }
    for (std::size_t start = 0; start <= relative.size();) {
        auto end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        if (end - start == 2 && relative.compare(start, 2, "..") == 0) return std::nullopt;
        start = end + 1;
    }
    return WritableFolder() / relative;
}

namespace {

// An absolute path the pipeline was handed: it must lie inside the writable folder.
std::optional<fs::path> CheckedLocalPath(const std::string& localUrl) {
    std::string writable = WritableFolder().string();
    if (localUrl.find(writable) == std::string::npos) return InsideWritableFolder(localUrl);
    fs::path normal = fs::path(localUrl).lexically_normal();
    fs::path base = WritableFolder().lexically_normal();
    auto [baseEnd, pathIt] = std::mismatch(base.begin(), base.end(), normal.begin(), normal.end());
    if (baseEnd != base.end()) return std::nullopt;
    for (auto it = pathIt; it != normal.end(); ++it) {
        if (*it == "..") return std::nullopt;
    }
    return normal;
}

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

bool WriteFileAtomically(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    fs::path temp = file;
    temp += ".writing";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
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

vanta::Routine DeletePackageArchives(std::string app) {
    const std::string archives[] = {app + "lua.zip", app + ".zip", app + "raw.zip"};
    for (int i = 0; i < 3; ++i) {
        RemoveFileQuietly(WritableFolder() / archives[i]);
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
        if (used != size.size()) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return description;
}

PackageTransfers::~PackageTransfers() { Release(); }

void PackageTransfers::Release() {
    if (customReq_) {
        try {
            customReq_->Dispose();
        } catch (...) {
        }
        customReq_.reset();
    }
    if (request_) {
        request_->Abort();
        request_.reset();
    }
}

vanta::Routine PackageTransfers::FetchFileList(std::string app, int version, ListFetch& out) {
    out = ListFetch{};
    out.url = servers_.current().url + servers_.EncodeURL(servers_.GetResRootPath(version) + app + ".txt" +
                                                          servers_.Query("ran=" + LocalTimeStamp()));
    Log::Info("Download..." + out.url);
    request_ = vanta::WebRequest::Get(out.url);
    auto request = request_;
    request->Send();
    auto done = [request] { return request->isDone(); };
    co_await vanta::WaitUntil(done);
    out.ok = !request->isNetworkError() && request->responseCode() == 200;
    out.body = request->text();
    if (request_ == request) request_.reset();
}

vanta::Routine PackageTransfers::CheckZipFileMeta(std::string zipUrl) {
    zipMeta_.reset();
    request_ = vanta::WebRequest::Get(zipUrl + ".txt" + servers_.SuffixQuery());
    auto request = request_;
    request->Send();
    auto done = [request] { return request->isDone(); };
    co_await vanta::WaitUntil(done);
    if (!request->isNetworkError() && request->responseCode() == 200) zipMeta_ = request->text();
    if (request_ == request) request_.reset();
}

vanta::Routine PackageTransfers::DownLoad(std::string fileUrl, std::string localUrl, int version, Progress loadProgress,
                                          Done loadComplete, Done loadFail, bool isZip, bool autoMoveFile) {
    auto fail = [&] {
        if (loadFail) loadFail();
    };
    Log::Info("Download..." + fileUrl + "   " + localUrl);
    auto local = CheckedLocalPath(localUrl);
    if (!local) {
        Log::Error("Download... refused: " + localUrl + " is outside the writable data folder");
        fail();
        co_return;
    }
    std::string url = servers_.current().url + servers_.EncodeURL(servers_.GetResRootPath(version) + fileUrl);
    totalSize_ = 0;
    std::optional<ArchiveDescription> description;
    if (isZip) {
        co_await CheckZipFileMeta(url);
        if (zipMeta_) description = ParseArchiveDescription(*zipMeta_);
        if (description) {
            if (FileExists(*local) && Md5OrEmpty(*local) == description->md5) {
                Log::Info("Download...和本地相同:" + local->string());
                if (loadComplete) loadComplete();
                co_return;
            }
            totalSize_ = static_cast<int>(description->size);
        }
    }
    url += servers_.SuffixQuery();
    Log::Info("Download..." + url);
    std::error_code ec;
    fs::create_directories(local->parent_path(), ec);
    fs::path target = *local;
    if (autoMoveFile) target += "_";

    customReq_ = std::make_unique<CustomDownloader::SingleStreamingWebRequest>(url, target.string(), totalSize_);
    customReq_->OnProgress = [loadProgress](float p) {
        if (loadProgress) loadProgress(p);
    };
    co_await vanta::Wait(*customReq_);
    bool failed = customReq_->IsError();
    Release();

    // A transfer that ended short or damaged must never be installed: an archive with a
    // description has to match its MD5.
    if (!failed && description && Md5OrEmpty(target) != description->md5) {
        Log::Error("Download... " + url + " does not match its description's MD5");
        failed = true;
    }
    if (failed) {
        RemoveFileQuietly(target);
        fail();
        co_return;
    }
    if (autoMoveFile && !isZip && FileExists(target)) {
        RemoveFileQuietly(*local);
        fs::rename(target, *local, ec);
        if (ec) {
            Log::Error("Download... cannot move " + target.string() + ": " + ec.message());
            fail();
            co_return;
        }
    }
    if (loadComplete) loadComplete();
}

vanta::Routine PackageTransfers::UnZip(fs::path localFile, fs::path dataPath, bool* unpacked) {
    auto result = std::make_shared<vanta::ArchiveResult>();
    auto job = vanta::Jobs::Run([localFile, dataPath, result] { *result = vanta::UnzipToFolder(localFile, dataPath); });
    while (!job.IsCompleted()) co_await vanta::WaitEndOfFrame{};
    if (!result->ok) {
        Log::Error("UnZip " + localFile.string() + " failed: " + result->error);
        if (FileExists(localFile)) RemoveFileQuietly(localFile);
    }
    if (unpacked) *unpacked = result->ok;
}

}  // namespace delivery

/*
 * Keeps the server lists and the entry in use, and builds request paths from them. SetConfigUrl
 * supplies the starting lists; CheckURL may refresh them from the SDK, then probes entries in
 * order and makes the first that answers current. EncodeURL, Query and SuffixQuery read that
 * current entry, so their results can change after a check.
 */
#include "delivery/server/ContentServerState.h"

#include "delivery/PlatformServices.h"
#include "delivery/server/Deployment.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"
#include "config/AppConst.h"

namespace delivery {

using LuaFramework::AppConst;

namespace {
// The search resumes behind the inserted text, so a replacement containing the searched string
// cannot loop forever.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}
}  // namespace

// Searching again from the start collapses longer runs too: "a///b" becomes "a//b", then "a/b".
// Pass paths only, since the "//" after a URL scheme would be collapsed as well.
std::string ApplySlash(std::string path, const std::string& slash) {
    for (auto at = path.find("//"); at != std::string::npos; at = path.find("//")) path.replace(at, 2, "/");
    if (!slash.empty() && slash != "/") ReplaceAll(path, "/", slash);
    return path;
}

// Order matters, as CheckURL tries entries from the front: outside China the storage host comes
// before the global CDN.
std::vector<ConfigUrls> ContentServerState::BuiltInList() {
    const auto& deployment = ContentDeployment::Current();
    if (IsInCN()) return {ConfigUrls(deployment.chinaCdnUrl, "/", "")};
    return {ConfigUrls(deployment.storageHostUrl + "file/kivra314/", "/", ""), ConfigUrls(deployment.globalCdnUrl, "/", "")};
}

// An empty list leaves a default-constructed current entry.
void ContentServerState::SetConfigUrl(std::vector<ConfigUrls> list) {
    remote_.urls = list;
    remote_.test_urls = std::move(list);
    current_ = remote_.urls.empty() ? ConfigUrls() : remote_.urls.front();
}

// Version 12 on Android in debug mode gives "android/test/12/". Platforms other than Android get
// "ios/".
std::string ContentServerState::GetResRootPath(int version) const {
    std::string root = vanta::App().platform == vanta::PlatformKind::Android ? "android/" : "ios/";
    root += AppConst::DebugMode ? "test/" : "production/";
    return root + std::to_string(version) + "/";
}

std::string ContentServerState::EncodeURL(const std::string& path) const { return ApplySlash(path, current_.slash); }

std::string ContentServerState::Query(const std::string& x) const {
    return current_.suffix.empty() ? "?" + x : "?" + current_.suffix + "&" + x;
}

std::string ContentServerState::SuffixQuery() const { return current_.suffix.empty() ? "" : "?" + current_.suffix; }

void ContentServerState::ToastServer() const {
    std::string text = "Download From:" + current_.url;
    if (AppConst::DebugMode) MakeToast(text);
    vanta::Log::Info(text);
}

// An empty or unparsable answer keeps the lists already held. The current entry is not touched
// here; only a successful probe moves it.
void ContentServerState::RefreshRemoteConfig() {
    if (AppConst::config.testLocalUrl || IsInCN()) return;
    std::string text = MainAppUrls();
    if (text.empty()) return;
    std::string error;
    if (auto parsed = ParseRemoteConfig(text, error)) {
        remote_ = std::move(*parsed);
    } else {
        vanta::Log::Info("============RemoteConfig Error==============");
        vanta::Log::Info(text);
        vanta::Log::Info(error);
        vanta::Log::Info("============RemoteConfig Error==============");
    }
}

vanta::Routine ContentServerState::CheckURL(std::string app, int version, Probe probe, bool& answered) {
    answered = false;
    std::string root = GetResRootPath(version);
    RefreshRemoteConfig();
    // A copy: a later check may replace the lists while this one waits.
    std::vector<ConfigUrls> entries = AppConst::DebugMode ? remote_.test_urls : remote_.urls;
    std::string probeName = app + (probe == Probe::PackageArchiveDescription ? ".zip.txt" : ".txt");
    for (const auto& entry : entries) {
        if (entry.url.empty()) continue;
        // Only the root gets the entry's separator; the base URL keeps its own slashes.
        std::string entryRoot = entry.slash.empty() ? root : ApplySlash(root, entry.slash);
        std::string url = entry.url + entryRoot + probeName;
        if (!entry.suffix.empty()) url += "?" + entry.suffix;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            vanta::Log::Info("CheckURL:" + url);
            auto request = vanta::WebRequest::Get(url);
            request->SetTimeout(kProbeTimeoutSeconds);
            request->Send();
            auto done = [request] { return request->isDone(); };
            co_await vanta::WaitUntil(done);
            if (!request->isNetworkError() && request->responseCode() == 200) {
                // Reached only on success, so when every entry fails the previous current entry
                // stays and `answered` remains false.
                current_ = entry;
                ToastServer();
                answered = true;
                co_return;
            }
            // The pause follows the third attempt too, so a silent entry can cost about 3 * (5 +
            // 1) = 18 seconds before the next is tried.
            co_await vanta::WaitSeconds(kRetryPauseSeconds);
        }
    }
}

}  // namespace delivery

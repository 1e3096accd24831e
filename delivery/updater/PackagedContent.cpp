// Extraction of the content packaged inside the app into the writable data folder.
#include <fstream>
#include <sstream>

#include "delivery/updater/AppUpdateAndDownloader.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "engine/io/Archive.h"
#include "engine/net/WebRequest.h"
#include "config/AppConst.h"
#include "config/Obfuscator.h"

namespace fs = std::filesystem;
using delivery::FileExists;
using delivery::RemoveFileQuietly;
using delivery::WritableFolder;
using LuaFramework::AppConst;
using vanta::Log;

namespace {

constexpr const char* kMiniVersion = "MiniVersion";

bool OnAndroid() { return vanta::App().platform == vanta::PlatformKind::Android; }

fs::path StreamingFolder() { return vanta::App().streamingAssetsPath; }

std::string FileUrl(const fs::path& path) { return "file://" + path.string(); }

// The packaged folder is read as the device reads it: through a web-style request on Android
// (inside the package there), as plain files elsewhere.
struct PackagedRead {
    bool ok = false;
    std::string text;
};

vanta::Routine ReadPackaged(fs::path file, PackagedRead& out) {
    out = {};
    if (OnAndroid()) {
        auto request = vanta::WebRequest::Get(FileUrl(file));
        request->Send();
        auto done = [request] { return request->isDone(); };
        co_await vanta::WaitUntil(done);
        if (!request->isNetworkError()) {
            out.ok = true;
            out.text = request->text();
        }
        co_return;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) co_return;
    std::ostringstream text;
    text << in.rdbuf();
    out.ok = true;
    out.text = text.str();
}

// False when the archive is there and could not be unpacked.
bool Unpack(const fs::path& archive) {
    if (!FileExists(archive)) return true;
    auto result = vanta::UnzipToFolder(archive, WritableFolder());
    if (!result.ok) Log::Error("UnZip " + archive.string() + " failed: " + result.error);
    return result.ok;
}

std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> names;
    std::string::size_type start = 0;
    while (true) {
        auto comma = text.find(',', start);
        names.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

}  // namespace

void AppUpdateAndDownloader::InitGame() {
    // The desktop runs the app's packaged folder as a phone does (archives to extract); only the
    // editor reads its content where it was built.
    if (vanta::App().platform != vanta::PlatformKind::Editor) {
        StartRoutine(InitGameRoutine());
    } else {
        OnComplete(MAINAPP);
    }
}

void AppUpdateAndDownloader::InitSubApp() { StartRoutine(InitSubAppRoutine()); }

vanta::Routine AppUpdateAndDownloader::CopyFile(std::string srcFile, std::string desFile, bool* failed) {
    Log::Info("CopyFile: " + srcFile);
    std::error_code ec;
    fs::create_directories(fs::path(desFile).parent_path(), ec);
    if (OnAndroid()) {
        auto request = vanta::WebRequest::Get(FileUrl(srcFile));
        request->Send();
        auto done = [request] { return request->isDone(); };
        co_await vanta::WaitUntil(done);
        if (!request->isNetworkError() && !request->data().empty()) {
            const auto& bytes = request->data();
            if (!delivery::WriteFileAtomically(desFile, std::string(bytes.begin(), bytes.end())) && failed) *failed = true;
        }
        co_await vanta::NextFrame{};
    } else if (FileExists(srcFile)) {
        fs::copy_file(srcFile, desFile, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            Log::Error("CopyFile " + srcFile + ": " + ec.message());
            RemoveFileQuietly(desFile);
            if (failed) *failed = true;
        }
    }
    co_await vanta::WaitEndOfFrame{};
}

vanta::Routine AppUpdateAndDownloader::CopyArchive(std::string name, bool* failed) {
    RemoveFileQuietly(WritableFolder() / name);
    if (vanta::App().platform == vanta::PlatformKind::IOS) {
        fs::path scrambled = StreamingFolder() / (name + Obfuscator::encoded_file_suffix());
        if (FileExists(scrambled)) {
            Log::Info("####CopyEncodedFile: " + scrambled.string());
            co_await CopyFile(scrambled.string(), (WritableFolder() / scrambled.filename()).string(), failed);
            Obfuscator::DecodeFiles(name);
            co_return;
        }
    }
    co_await CopyFile((StreamingFolder() / name).string(), (WritableFolder() / name).string(), failed);
}

vanta::Routine AppUpdateAndDownloader::InitGameRoutine() {
    auto& settings = vanta::Settings::Current();
    if (FileExists(WritableFolder() / "mainapp.txt") && AppConst::config.resVersion == settings.GetInt(kMiniVersion, 0)) {
        OnComplete(MAINAPP);
        co_return;
    }
    PackagedRead list;
    co_await ReadPackaged(StreamingFolder() / "mainapp.txt", list);
    if (!list.ok) {
        Log::Error("InitGame: the packaged mainapp.txt cannot be read");
        co_return;
    }
    bool failed = false;
    for (const char* name : {"lua.zip", "mainapp.zip", "mainappraw.zip"}) {
        co_await CopyArchive(name, &failed);
        co_await vanta::WaitEndOfFrame{};
        if (!Unpack(WritableFolder() / name)) failed = true;
        co_await vanta::WaitEndOfFrame{};
        RemoveFileQuietly(WritableFolder() / name);
        co_await vanta::WaitEndOfFrame{};
    }
    if (failed) {
        // Not recorded as extracted, so the next start tries again; the installed list may no
        // longer describe the files (part of the snapshot may be in), so it goes and the update
        // fetches whatever differs from the server.
        Log::Error("InitGame: the packaged content could not be extracted; the next start tries again");
        RemoveFileQuietly(WritableFolder() / "mainapp.txt");
    } else {
        settings.SetInt(kMiniVersion, AppConst::config.resVersion);
        settings.Save();
        if (!delivery::WriteFileAtomically(WritableFolder() / "mainapp.txt", list.text)) {
            settings.SetInt(kMiniVersion, 0);
            settings.Save();
        }
    }
    co_await vanta::WaitSeconds(0.1f);
    OnComplete(MAINAPP);
}

vanta::Routine AppUpdateAndDownloader::InitSubAppRoutine() {
    const std::string configured = OnAndroid() ? AppConst::config.androidLocalPro : AppConst::config.iosLocalPro;
    auto names = SplitNames(configured);
    const float n = static_cast<float>(names.size());
    co_await vanta::NextFrame{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // An empty configuration (or a stray comma) names no sub-app: nothing to extract or log.
        if (name.empty()) continue;
        auto installedList = delivery::InsideWritableFolder(name + ".txt");
        if (!installedList) {
            Log::Error("InitSubApp: refused packaged sub-app name: " + name);
            continue;
        }
        if (FileExists(*installedList)) continue;
        PackagedRead list;
        co_await ReadPackaged(StreamingFolder() / (name + ".txt"), list);
        if (!list.ok) {
            // Without its list the sub-app is not extracted, and it must not be marked installed.
            Log::Error("InitSubApp: the packaged list of " + name + " cannot be read");
            continue;
        }
        const std::string archives[] = {name + "lua.zip", name + ".zip", name + "raw.zip"};
        bool failed = false;
        for (int j = 0; j < 3; ++j) {
            Log::Info("start copy sub app" + archives[j]);
            if (OnAndroid()) Log::Info("start copy sub app" + (StreamingFolder() / archives[j]).string());
            co_await CopyArchive(archives[j], &failed);
            co_await vanta::WaitEndOfFrame{};
            fs::path copy = WritableFolder() / archives[j];
            if (FileExists(copy)) {
                if (!Unpack(copy)) failed = true;
                co_await vanta::WaitEndOfFrame{};
                RemoveFileQuietly(copy);
                co_await vanta::WaitEndOfFrame{};
            }
            OnProgress(static_cast<float>(i) / n + static_cast<float>(j + 1) / 3.0f / n);
        }
        // A sub-app that could not be extracted stays uninstalled and is tried at the next start.
        if (failed) {
            Log::Error("InitSubApp: " + name + " could not be extracted; the next start tries again");
        } else {
            delivery::WriteFileAtomically(*installedList, list.text);
        }
    }
    co_await vanta::WaitSeconds(0.1f);
    OnComplete("AllSubApp");
}

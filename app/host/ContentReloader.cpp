#include "app/host/ContentReloader.h"

#include <vector>

#include "engine/core/Log.h"
#include "runtime/audio/AudioManager.h"
#include "runtime/bundles/AssetBundleManager.h"
#include "runtime/lua/LuaManager.h"
#include "runtime/resources/ResManager.h"

namespace vanta::host {

namespace fs = std::filesystem;

std::unique_ptr<ContentReloader> ContentReloader::Start(std::shared_ptr<ContentFolder> content, std::string& error) {
    auto watcher = FileWatcher::Open(content->folder(), error);
    if (!watcher) return nullptr;
    Log::Info("vanta-host: watching " + content->folder().string() + " for saves");
    return std::make_unique<ContentReloader>(std::move(content), std::move(watcher));
}

void ContentReloader::ReloadBundleFile(const fs::path& file, const std::string& bundleName) {
    // Images the loaded bundle's materials show are swapped in place; the rest of the bundle is
    // built anew the next time it loads.
    int textures = 0;
    auto* bundles = LuaFramework::AssetBundleManager::InstanceOrNull();
    if (auto loaded = bundles ? bundles->GetAssetBundle(bundleName) : nullptr) {
        if (auto fresh = content_->OpenBundle(bundleName); fresh && *fresh) {
            textures = loaded->ReloadMaterialTexturesFrom(*fresh->bundle);
            fresh->bundle->Unload(false);
        } else if (fresh) {
            Log::Error("vanta-host: " + bundleName + ": " + fresh->error);
        }
    }
    Log::Info("vanta-host: " + file.string() + " changed; " + bundleName + " is built with it the next time it loads" +
              (textures > 0 ? " (" + std::to_string(textures) + " material texture" + (textures == 1 ? "" : "s") +
                                  " reloaded in place)"
                            : ""));
}

void ContentReloader::Poll() {
    const auto changed = watcher_->Poll();
    if (changed.empty()) return;
    std::vector<std::string> scripts;
    for (const auto& file : changed) {
        std::error_code code;
        const bool exists = fs::is_regular_file(file, code);
        const auto change = content_->Classify(file);
        using Kind = ContentFolder::Change::Kind;
        if (change.kind == Kind::Other) continue;
        if (!exists) {
            Log::Info("vanta-host: " + file.string() + " was removed; what is loaded from it stays");
            continue;
        }
        switch (change.kind) {
            case Kind::Script: scripts.push_back(change.name); break;
            case Kind::RawFile: {
                int items = 0;
                if (auto* resources = D3GM_Utils::ResManager::InstanceOrNull()) items += resources->ReloadFile(change.name);
                if (auto* audio = D3GM_Utils::AudioManager::InstanceOrNull()) items += audio->ReloadFile(change.name);
                Log::Info("vanta-host: reloaded " + change.name + " (" + std::to_string(items) + " loaded item" +
                          (items == 1 ? "" : "s") + " took it)");
                break;
            }
            case Kind::BundleFile: ReloadBundleFile(file, change.name); break;
            case Kind::Other: break;
        }
    }
    if (scripts.empty()) return;
    auto* lua = LuaFramework::LuaManager::InstanceOrNull();
    if (!lua || !lua->Lua()) {
        Log::Info("vanta-host: no Lua state runs yet; the saved scripts are read when it starts");
        return;
    }
    lua->ReloadScripts(scripts);
}

}  // namespace vanta::host

/*
 * Turns settled file changes into reloads of the running content. Poll takes the watcher's list,
 * has ContentFolder classify each path, and acts by kind: raw files go to the resource and audio
 * managers, bundle files to ReloadBundleFile, and scripts are gathered and passed to the Lua
 * manager together at the end. A manager that does not exist yet is skipped.
 */
#include "app/host/ContentReloader.h"

#include <vector>

#include "engine/core/Log.h"
#include "runtime/audio/AudioManager.h"
#include "runtime/bundles/AssetBundleManager.h"
#include "runtime/lua/LuaManager.h"
#include "runtime/resources/ResManager.h"
#include "shell/launch/LaunchAssets.h"

namespace vanta::host {

namespace fs = std::filesystem;

std::unique_ptr<ContentReloader> ContentReloader::Start(std::shared_ptr<ContentFolder> content, std::string& error) {
    auto watcher = FileWatcher::Open(content->folder(), error);
    if (!watcher) return nullptr;
    Log::Info("vanta-host: watching " + content->folder().string() + " for saves");
    return std::make_unique<ContentReloader>(std::move(content), std::move(watcher));
}

void ContentReloader::ReloadBundleFile(const fs::path& file, const std::string& bundleName) {
    // What shows at once is swapped in place: the images the loaded bundle's materials show, and
    // the background music when it is this file's clip. The rest of the bundle is built anew the
    // next time it loads.
    std::vector<std::string> swapped;
    auto* bundles = LuaFramework::AssetBundleManager::InstanceOrNull();
    auto loaded = bundles ? bundles->GetAssetBundle(bundleName) : nullptr;
    auto* audio = D3GM_Utils::AudioManager::InstanceOrNull();
    auto* music = audio ? audio->BgmAudioSource() : nullptr;
    const std::string stem = file.stem().string();
    // The clip is recognised by name: saving bgm01.ogg matches while a clip named "bgm01" is set
    // as the music.
    const bool playingIt = music && music->clip() && music->clip()->name() == stem;
    if (loaded || playingIt) {
        // Built only when something on show can use it; otherwise the work is left to the next
        // load. An empty optional means the folder has no such bundle, a false result that
        // building failed, and in both cases what is loaded stays as it was.
        auto fresh = content_->OpenBundle(bundleName);
        if (fresh && !*fresh) Log::Error("vanta-host: " + bundleName + ": " + fresh->error);
        if (fresh && *fresh) {
            if (loaded) {
                const int textures = loaded->ReloadMaterialTexturesFrom(*fresh->bundle);
                if (textures > 0) swapped.push_back(std::to_string(textures) + " material texture" + (textures == 1 ? "" : "s"));
            }
            if (playingIt) {
                if (auto clip = launch::ClipFromBundle(*fresh->bundle, stem)) {
                    audio->PlayBgMusic(clip, false);
                    swapped.push_back("the background music");
                }
            }
            // Comes after both swaps, since they take their textures and clip from this bundle.
            fresh->bundle->Unload(false);
        }
    }
    std::string note;
    // With both swaps done the note reads " (2 material textures, the background music reloaded in
    // place)"; with none it stays empty.
    for (const auto& part : swapped) note += (note.empty() ? " (" : ", ") + part;
    if (!note.empty()) note += " reloaded in place)";
    Log::Info("vanta-host: " + file.string() + " changed; " + bundleName + " is built with it the next time it loads" + note);
}

void ContentReloader::Poll() {
    const auto changed = watcher_->Poll();
    if (changed.empty()) return;
    std::vector<std::string> scripts;
    for (const auto& file : changed) {
        std::error_code code;
        // The error code overload returns false instead of throwing when the file is gone, as it
        // is after a deletion.
        const bool exists = fs::is_regular_file(file, code);
        const auto change = content_->Classify(file);
        using Kind = ContentFolder::Change::Kind;
        // Tested before the removal message, so files that are no part of the content are passed
        // over without a log line.
        if (change.kind == Kind::Other) continue;
        if (!exists) {
            Log::Info("vanta-host: " + file.string() + " was removed; what is loaded from it stays");
            continue;
        }
        switch (change.kind) {
            case Kind::Script: scripts.push_back(change.name); break;
            case Kind::RawFile: {
                int items = 0;
                // The name alone does not tell whether an image or a sound changed, so both
                // managers are asked and their counts added.
                if (auto* resources = D3GM_Utils::ResManager::InstanceOrNull()) items += resources->ReloadFile(change.name);
                if (auto* audio = D3GM_Utils::AudioManager::InstanceOrNull()) items += audio->ReloadFile(change.name);
                Log::Info("vanta-host: reloaded " + change.name + " (" + std::to_string(items) + " loaded item" +
                          (items == 1 ? "" : "s") + " took it)");
                break;
            }
            case Kind::BundleFile: ReloadBundleFile(file, change.name); break;
            // Already skipped above; the case keeps the switch complete over the enum.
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

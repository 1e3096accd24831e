/*
 * Turns named entries of a loaded bundle into usable objects: each loader fetches the raw asset by
 * name, returns null when it is not there, and otherwise builds a clip, font or object tree from
 * its content. PlayLaunchMusic builds on the clip loader.
 */
#include "shell/launch/LaunchAssets.h"

#include "engine/audio/AudioClip.h"
#include "engine/bundle/Asset.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Font.h"
#include "runtime/audio/AudioManager.h"
#include "shell/launch/MainAppLaunchPageManager.h"

namespace launch {

std::shared_ptr<vanta::AudioClip> ClipFromBundle(vanta::AssetBundle& bundle, const std::string& name) {
    auto asset = bundle.LoadAsset<vanta::BinaryAsset>(name);
    if (!asset) return nullptr;
    auto loaded = vanta::AudioClip::FromMemory(name, asset->bytes());
    if (!loaded) vanta::Log::Error("Audio clip " + name + ": " + loaded.error);
    return loaded.clip;
}

std::shared_ptr<vanta::Font> FontFromBundle(vanta::AssetBundle& bundle, const std::string& name) {
    auto asset = bundle.LoadAsset<vanta::BinaryAsset>(name);
    return asset ? vanta::Font::FromBytes(asset->bytes(), name) : nullptr;
}

vanta::SceneObject* InstantiateTemplate(vanta::AssetBundle& bundle, const std::string& name) {
    auto asset = bundle.LoadAsset<vanta::TemplateAsset>(name);
    if (!asset) return nullptr;
    auto built = vanta::BuildTemplate(asset->json(), nullptr, bundle.Lookup());
    if (!built) {
        vanta::Log::Error("Template " + name + " is damaged: " + built.error);
        return nullptr;
    }
    // Only the first root is handed back, so a template is expected to have a single root object.
    return built.roots.front();
}

void PlayLaunchMusic(vanta::AssetBundle& bundle) {
    // With no clip nothing is played, and the caller is not told.
    if (auto clip = ClipFromBundle(bundle, MainAppLaunchPageManager::kLaunchMusic)) {
        D3GM_Utils::AudioManager::Instance().PlayBgMusic(clip, true);
    }
}

}  // namespace launch

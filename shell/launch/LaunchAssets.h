#pragma once
// Reading the launch content's assets out of loaded bundles.
#include <memory>
#include <string>

namespace vanta {
class AssetBundle;
class AudioClip;
class Font;
class SceneObject;
}  // namespace vanta

namespace launch {

std::shared_ptr<vanta::AudioClip> ClipFromBundle(vanta::AssetBundle& bundle, const std::string& name);
std::shared_ptr<vanta::Font> FontFromBundle(vanta::AssetBundle& bundle, const std::string& name);
// Builds the bundle's object template; nullptr when the bundle has no such template.
vanta::SceneObject* InstantiateTemplate(vanta::AssetBundle& bundle, const std::string& name);
// Plays the bundle's clip as background music, continuing it when it already plays.
void PlayLaunchMusic(vanta::AssetBundle& bundle);

}  // namespace launch

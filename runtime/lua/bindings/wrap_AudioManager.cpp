// Lua plays sounds through D3GM_Utils.AudioManager. Clips (VantaEngine.AudioClip) come from the
// resource manager or from bundles; PlayMusic and PlayBgMusic take a clip or a resource path.
#include <optional>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "runtime/audio/AudioManager.h"
#include "runtime/lua/bindings/Wraps.h"
#include "script/LuaClass.h"

namespace LuaFramework::wrap {

using namespace vanta::script;
using D3GM_Utils::AudioManager;

namespace {

// An empty type that only gives the LoadPath table a class to be registered under; no object of it
// is made here.
struct LoadPathTag {};

// A clip at `index`, or nothing when the value there is a path.
std::shared_ptr<vanta::AudioClip> ClipAt(lua_State* L, int index) {
    // Tests the actual type, so only a real string counts as a path. Any other value, a number
    // included, goes to the clip conversion.
    if (lua_type(L, index) == LUA_TSTRING) return nullptr;
    return Stack<std::shared_ptr<vanta::AudioClip>>::Get(L, index);
}

// Registers the clip and source types that the manager's methods take and return. Clip properties
// have no setter and are read-only to scripts, as is isPlaying on a source.
void WrapAudioTypes(LuaState& state) {
    ClassBuilder<vanta::AudioClip>(state, "VantaEngine.AudioClip")
        .Base<vanta::Object>()
        .Property("length", &vanta::AudioClip::length)
        .Property("channels", &vanta::AudioClip::channels)
        .Property("frequency", &vanta::AudioClip::frequency)
        .Property("samples", &vanta::AudioClip::samples);
    ClassBuilder<vanta::AudioSource>(state, "VantaEngine.AudioSource")
        .Base<vanta::Behaviour>()
        .Property(
            "clip", [](vanta::AudioSource& self) { return self.clip(); },
            [](vanta::AudioSource& self, std::shared_ptr<vanta::AudioClip> clip) { self.setClip(std::move(clip)); })
        .Property("volume", &vanta::AudioSource::volume, &vanta::AudioSource::setVolume)
        .Property("loop", &vanta::AudioSource::loop, &vanta::AudioSource::setLoop)
        .Property("mute", &vanta::AudioSource::mute, &vanta::AudioSource::setMute)
        .Property("time", &vanta::AudioSource::time, &vanta::AudioSource::setTime)
        .Property("isPlaying", &vanta::AudioSource::isPlaying)
        .Method("Play", &vanta::AudioSource::Play)
        .Method("Stop", &vanta::AudioSource::Stop)
        .Method("Pause", &vanta::AudioSource::Pause)
        .Method("UnPause", &vanta::AudioSource::UnPause);
}

}  // namespace

// Optional arguments carry their defaults here, since Lua callers may leave them out:
// PlaySoundEffect(clip) plays at volume 1 with no delay. The two methods that accept a path or a
// clip read the Lua stack themselves, because their second argument has no single C++ type.
void wrap_AudioManager(LuaState& state) {
    WrapAudioTypes(state);
    ClassBuilder<AudioManager>(state, "D3GM_Utils.AudioManager")
        .Base<vanta::Behaviour>()
        .StaticProperty("Instance", []() -> AudioManager* { return &AudioManager::Instance(); })
        .StaticProperty("IsInited", []() { return AudioManager::IsInited(); })
        .Property("BgmAudioSource", &AudioManager::BgmAudioSource)
        .Field("loadPath", &AudioManager::loadPath)
        .Field("searchPath", &AudioManager::searchPath)
        .Property("volume", &AudioManager::volume, &AudioManager::setVolume)
        .Property("bgMusicVolume", &AudioManager::bgMusicVolume, &AudioManager::setBgMusicVolume)
        .Method("PlaySoundEffect",
                [](AudioManager& self, std::shared_ptr<vanta::AudioClip> clip, std::optional<float> volume,
                   std::optional<float> delay) { self.PlaySoundEffect(clip, volume.value_or(1.0f), delay.value_or(0.0f)); })
        .Method("StopSoundEffect", &AudioManager::StopSoundEffect)
        // PlayMusic(pathOrClip, volume, isLoop, dontDestroy[, useSearchPath]): the track's id, or
        // nil (see the manager for when).
        .Method("PlayMusic",
                [](lua_State* L) {
                    // Index 1 is the manager itself, so the script's own arguments start at 2.
                    // PlayMusic("a", nil, true) gives volume 1, isLoop true, and false for both
                    // dontDestroy and useSearchPath.
                    AudioManager& self = Stack<AudioManager>::Get(L, 1);
                    float volume = Stack<std::optional<float>>::Get(L, 3).value_or(1.0f);
                    bool isLoop = Stack<std::optional<bool>>::Get(L, 4).value_or(false);
                    bool dontDestroy = Stack<std::optional<bool>>::Get(L, 5).value_or(false);
                    std::optional<std::string> id;
                    // A null clip also falls through to the path branch, where the value is then
                    // read as a string.
                    if (auto clip = ClipAt(L, 2)) {
                        id = self.PlayMusic(clip, volume, isLoop, dontDestroy);
                    } else {
                        // Read only for a path; with a clip a sixth value is ignored.
                        bool useSearchPath = Stack<std::optional<bool>>::Get(L, 6).value_or(false);
                        id = self.PlayMusic(Stack<std::string>::Get(L, 2), volume, isLoop, dontDestroy, useSearchPath);
                    }
                    // An empty id is pushed as nil, so there is one result in either case and the
                    // count below stays right.
                    Stack<std::optional<std::string>>::Push(L, id);
                    return 1;
                })
        .Method("StopMusicByGUID", &AudioManager::StopMusicByGUID)
        .Method("StopMusicByPath", &AudioManager::StopMusicByPath)
        .Method("GetMusicByGUID", &AudioManager::GetMusicByGUID)
        .Method("GetMusicByPath", &AudioManager::GetMusicByPath)
        // PlayBgMusic(pathOrClip, isContinue[, useSearchPath]).
        .Method("PlayBgMusic",
                [](lua_State* L) {
                    AudioManager& self = Stack<AudioManager>::Get(L, 1);
                    bool isContinue = Stack<std::optional<bool>>::Get(L, 3).value_or(false);
                    // Chooses between path and clip as PlayMusic does; the search flag is at index
                    // 4 here and again counts only for a path.
                    if (auto clip = ClipAt(L, 2)) {
                        self.PlayBgMusic(clip, isContinue);
                    } else {
                        self.PlayBgMusic(Stack<std::string>::Get(L, 2), isContinue,
                                         Stack<std::optional<bool>>::Get(L, 4).value_or(false));
                    }
                    // Tells Lua that the call has no results.
                    return 0;
                })
        .Method("StopBgMusic", &AudioManager::StopBgMusic)
        .Method("StopAll", [](AudioManager& self, std::optional<bool> stopBgMusic) {
            // StopAll() passes false, so a script has to ask for the background music to be
            // included.
            self.StopAll(stopBgMusic.value_or(false));
        });
    // Scripts read these as plain numbers, LoadPath.Resources as 0 and LoadPath.StreamingAssets as
    // 1. They are written out by hand, so they must be kept in step with the values the manager
    // uses.
    ClassBuilder<LoadPathTag>(state, "D3GM_Utils.AudioManager.LoadPath").Constant("Resources", 0).Constant("StreamingAssets", 1);
}

}  // namespace LuaFramework::wrap

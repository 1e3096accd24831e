#pragma once
// Plays the app's sounds: one background music channel (the manager object's own audio source),
// any number of music tracks known by a generated id and by the path they were started with, and
// one-shot sound effects. Every track and effect lives on a child object of the manager:
// "Music_" + id for tracks, the clip's name for effects.
//
// Clips named by path come from the built-in resource store, or, with `loadPath` StreamingAssets,
// from files: the writable data folder first, then the streaming folder. File loads arrive on later
// frames, so calls that load from files answer with nothing and the track is found by path later.
//
// Tracks that neither loop nor play any more are dropped from both maps at the next physics step.
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Routine.h"
#include "engine/scene/Object.h"
#include "engine/scene/Singleton.h"

namespace D3GM_Utils {

class AudioManager : public vanta::Singleton<AudioManager> {
public:
    static constexpr const char* kObjectName = "AudioManager";

    enum class LoadPath : std::int32_t { Resources = 0, StreamingAssets = 1 };

    LoadPath loadPath = LoadPath::Resources;
    // Put before a resource path when a call asks for it.
    std::string searchPath;

    vanta::AudioSource* BgmAudioSource() const { return m_musicAS.get(); }

    // The listener's volume, for everything that plays.
    float volume() const;
    void setVolume(float value);
    float bgMusicVolume() const;
    void setBgMusicVolume(float value);

    // Nothing for no clip or a global volume below 0.01. The effect's object goes away once the
    // delay and the clip's length have passed.
    void PlaySoundEffect(const std::shared_ptr<vanta::AudioClip>& clip, float volume, float delay = 0.0f);
    // Destroys the first non-looping effect below the manager whose name contains the text.
    void StopSoundEffect(const std::string& resourcePath);

    // The id of the track, or nothing (empty path, clip not found, or a file load still on its way).
    // A path that already has a live track plays that one again if it stopped, without restarting
    // it otherwise.
    std::optional<std::string> PlayMusic(const std::string& resourcePath, float volume, bool isLoop, bool dontDestroy,
                                         bool useSearchPath);
    std::optional<std::string> PlayMusic(const std::shared_ptr<vanta::AudioClip>& clip, float volume, bool isLoop,
                                         bool dontDestroy);
    void StopMusicByGUID(const std::string& id);
    void StopMusicByPath(const std::string& path);
    vanta::AudioSource* GetMusicByGUID(const std::string& id) const;
    vanta::AudioSource* GetMusicByPath(const std::string& path) const;

    void PlayBgMusic(const std::string& resourcePath, bool isContinue, bool useSearchPath);
    // With isContinue, a channel already playing this clip goes on undisturbed; otherwise the clip
    // plays from the start.
    void PlayBgMusic(const std::shared_ptr<vanta::AudioClip>& clip, bool isContinue);
    void StopBgMusic();
    // Stops and removes every track and effect; the background channel too when asked.
    void StopAll(bool stopBgMusic);

    // A sound file changed on disk (developer runs): every track playing it by that path gets the
    // new clip, playing on from the start. Returns how many tracks take it.
    int ReloadFile(const std::string& relativePath);

    const std::map<std::string, vanta::Ref<vanta::AudioSource>>& musicById() const { return m_musicAudio; }
    const std::map<std::string, vanta::Ref<vanta::AudioSource>>& musicByPath() const { return m_musicPathAudio; }

protected:
    void Awake() override;
    void FixedUpdate() override;

private:
    using ClipCallback = std::function<void(std::shared_ptr<vanta::AudioClip>)>;
    // Fetches a clip file (writable data folder first) and hands it over when it decodes.
    void LoadClipFromFiles(const std::string& path, bool useSearchPath, ClipCallback onLoaded);
    vanta::Routine FetchClip(std::string location, std::string name, ClipCallback onLoaded);
    vanta::Routine PlayDelayed(vanta::Ref<vanta::SceneObject> object, vanta::Ref<vanta::AudioSource> source,
                               float delay, float length);
    std::shared_ptr<vanta::AudioClip> LoadBuiltIn(const std::string& resourcePath, bool useSearchPath) const;

    vanta::Ref<vanta::AudioSource> m_musicAS;
    std::map<std::string, vanta::Ref<vanta::AudioSource>> m_musicAudio;
    std::map<std::string, vanta::Ref<vanta::AudioSource>> m_musicPathAudio;
    std::vector<std::string> m_removeGuids;
};

}  // namespace D3GM_Utils

/*
 * Plays background music on the manager's own AudioSource, and music tracks and one-shot effects
 * on child objects made for each sound. A music track is indexed by a fresh id and, when started
 * by path, by that path too; both maps refer to the same source, so stopping a track has to clean
 * up both. Clips come either built in, at once, or from files through a routine that hands the
 * clip to a callback later. FixedUpdate retires tracks that have ended. Awake must run before
 * background music can play, since it sets the source.
 */
#include "runtime/audio/AudioManager.h"

#include <filesystem>
#include <system_error>

#include "engine/audio/AudioDevice.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneObject.h"
#include "runtime/Util.h"
#include "runtime/resources/ContentFetch.h"
#include "runtime/resources/LooseContent.h"

namespace D3GM_Utils {

void AudioManager::Awake() {
    Singleton::Awake();
    // A duplicate instance stops here, so it neither adds a source nor takes one over.
    if (isDuplicate()) return;
    // A source already on the object keeps its own settings; loop and play-on-awake are set just
    // for one added here.
    auto* own = gameObject().GetComponent<vanta::AudioSource>();
    if (!own) {
        own = &gameObject().AddComponent<vanta::AudioSource>();
        own->setLoop(true);
        own->setPlayOnAwake(false);
    }
    m_musicAS = own;
}

float AudioManager::volume() const { return vanta::AudioSystem::volume(); }
void AudioManager::setVolume(float value) { vanta::AudioSystem::SetVolume(value); }

float AudioManager::bgMusicVolume() const { return m_musicAS ? m_musicAS->volume() : 0.0f; }
void AudioManager::setBgMusicVolume(float value) {
    if (m_musicAS) m_musicAS->setVolume(value);
}

// With the global volume under 0.01 the effect is dropped, not played silently, so raising the
// volume later does not bring it back. Each effect gets its own child object, which lets effects
// overlap, and the object is destroyed once the clip's length has passed.
void AudioManager::PlaySoundEffect(const std::shared_ptr<vanta::AudioClip>& clip, float volume, float delay) {
    if (!clip || vanta::AudioSystem::volume() < 0.01f) return;
    auto& object = vanta::SceneObject::Create(clip->name());
    object.transform().SetParent(&transform(), false);
    object.transform().setPosition({0.0f, 0.0f, 0.0f});
    auto& source = object.AddComponent<vanta::AudioSource>();
    source.setPlayOnAwake(false);
    source.setLoop(false);
    source.setVolume(volume);
    source.setClip(clip);
    if (delay <= 0.0f) {
        source.Play();
        vanta::Destroy(&object, clip->length());
        return;
    }
    StartRoutine(PlayDelayed(&object, &source, delay, clip->length()));
}

// With a delay of 0.5 s and a clip of 2 s, the sound starts at 0.5 s and the object goes at 2.5 s.
// StopSoundEffect or StopAll may destroy the object during either wait, so the parameters are Refs
// and are tested again after each one.
vanta::Routine AudioManager::PlayDelayed(vanta::Ref<vanta::SceneObject> object, vanta::Ref<vanta::AudioSource> source,
                                         float delay, float length) {
    co_await vanta::WaitSeconds(delay);
    if (source) source->Play();
    co_await vanta::WaitSeconds(length);
    if (object) vanta::Destroy(object.get());
}

// Stops the first match only. The text is looked for inside the object's name, which for an effect
// is its clip's name: "hit" also matches "hit_01". Looping sources and the manager's own source
// are passed over, so background music is not stopped.
void AudioManager::StopSoundEffect(const std::string& resourcePath) {
    for (auto* source : gameObject().GetComponentsInChildren<vanta::AudioSource>(false)) {
        if (&source->gameObject() == &gameObject()) continue;
        if (source->loop() || source->gameObject().name().find(resourcePath) == std::string::npos) continue;
        vanta::Destroy(&source->gameObject());
        return;
    }
}

std::shared_ptr<vanta::AudioClip> AudioManager::LoadBuiltIn(const std::string& resourcePath, bool useSearchPath) const {
    return LoadBuiltInAudioClip((useSearchPath ? searchPath : std::string()) + resourcePath);
}

// An empty result does not always mean failure: when loading from files the track starts later,
// and can then be reached with GetMusicByPath under the same resourcePath.
std::optional<std::string> AudioManager::PlayMusic(const std::string& resourcePath, float volume, bool isLoop,
                                                   bool dontDestroy, bool useSearchPath) {
    if (resourcePath.empty()) {
        vanta::Log::Warning("PlayMusic got Null or empty resourcePath");
        return std::nullopt;
    }
    // A path whose source still exists is reused under its old id. The new volume and dontDestroy
    // are ignored, and isLoop applies only if the source has to be restarted.
    if (auto it = m_musicPathAudio.find(resourcePath); it != m_musicPathAudio.end() && it->second) {
        auto* source = it->second.get();
        if (!source->isPlaying()) {
            source->setLoop(isLoop);
            source->Play();
        }
        for (auto& [id, track] : m_musicAudio) {
            if (track.get() == source) return id;
        }
        return std::nullopt;
    }
    if (loadPath == LoadPath::StreamingAssets) {
        LoadClipFromFiles(resourcePath, useSearchPath,
                          [this, resourcePath, volume, isLoop, dontDestroy](std::shared_ptr<vanta::AudioClip> clip) {
                              if (auto id = PlayMusic(clip, volume, isLoop, dontDestroy)) {
                                  m_musicPathAudio[resourcePath] = m_musicAudio[*id];
                              }
                          });
        return std::nullopt;
    }
    auto clip = LoadBuiltIn(resourcePath, useSearchPath);
    if (!clip) return std::nullopt;
    auto id = PlayMusic(clip, volume, isLoop, dontDestroy);
    if (id) m_musicPathAudio[resourcePath] = m_musicAudio[*id];
    return id;
}

std::optional<std::string> AudioManager::PlayMusic(const std::shared_ptr<vanta::AudioClip>& clip, float volume,
                                                   bool isLoop, bool dontDestroy) {
    if (!clip) return std::nullopt;
    auto id = LuaFramework::Util::GUID();
    auto& object = vanta::SceneObject::Create("Music_" + id);
    if (dontDestroy) vanta::DontDestroyOnLoad(&object);
    object.transform().SetParent(&transform(), false);
    object.transform().setPosition({0.0f, 0.0f, 0.0f});
    auto& source = object.AddComponent<vanta::AudioSource>();
    source.setPlayOnAwake(false);
    source.setLoop(isLoop);
    source.setVolume(volume);
    source.setClip(clip);
    source.Play();
    m_musicAudio[id] = &source;
    return id;
}

// If the source was already destroyed elsewhere, just the id entry is removed. A path entry left
// behind then holds an empty Ref, which PlayMusic skips and later overwrites.
void AudioManager::StopMusicByGUID(const std::string& id) {
    auto it = m_musicAudio.find(id);
    if (it == m_musicAudio.end()) return;
    if (auto* source = it->second.get()) {
        source->Stop();
        for (auto path = m_musicPathAudio.begin(); path != m_musicPathAudio.end(); ++path) {
            if (path->second.get() == source) {
                m_musicPathAudio.erase(path);
                break;
            }
        }
        vanta::Destroy(&source->gameObject());
    }
    m_musicAudio.erase(id);
}

// Mirror of StopMusicByGUID: the id entry is found by comparing sources, since the path map does
// not store ids.
void AudioManager::StopMusicByPath(const std::string& path) {
    auto it = m_musicPathAudio.find(path);
    if (it == m_musicPathAudio.end()) return;
    if (auto* source = it->second.get()) {
        source->Stop();
        for (auto track = m_musicAudio.begin(); track != m_musicAudio.end(); ++track) {
            if (track->second.get() == source) {
                m_musicAudio.erase(track);
                break;
            }
        }
        vanta::Destroy(&source->gameObject());
    }
    m_musicPathAudio.erase(path);
}

// Gives nullptr for an unknown id and also for a track whose source has been destroyed.
vanta::AudioSource* AudioManager::GetMusicByGUID(const std::string& id) const {
    auto it = m_musicAudio.find(id);
    return it == m_musicAudio.end() ? nullptr : it->second.get();
}

vanta::AudioSource* AudioManager::GetMusicByPath(const std::string& path) const {
    auto it = m_musicPathAudio.find(path);
    return it == m_musicPathAudio.end() ? nullptr : it->second.get();
}

// From files, the current music plays on until the new clip is ready, and simply continues if the
// load fails.
void AudioManager::PlayBgMusic(const std::string& resourcePath, bool isContinue, bool useSearchPath) {
    if (loadPath == LoadPath::StreamingAssets) {
        LoadClipFromFiles(resourcePath, useSearchPath, [this, isContinue](std::shared_ptr<vanta::AudioClip> clip) {
            PlayBgMusic(clip, isContinue);
        });
        return;
    }
    PlayBgMusic(LoadBuiltIn(resourcePath, useSearchPath), isContinue);
}

void AudioManager::PlayBgMusic(const std::shared_ptr<vanta::AudioClip>& clip, bool isContinue) {
    if (!clip || !m_musicAS) return;
    // Compares clip objects, not names, so music that already plays this very clip is not
    // restarted.
    if (isContinue && m_musicAS->isPlaying() && m_musicAS->clip() == clip) return;
    m_musicAS->Stop();
    m_musicAS->setClip(clip);
    m_musicAS->Play();
}

void AudioManager::StopBgMusic() {
    if (m_musicAS) m_musicAS->Stop();
}

void AudioManager::StopAll(bool stopBgMusic) {
    for (auto& [id, track] : m_musicAudio) {
        if (auto* source = track.get()) {
            source->Stop();
            vanta::Destroy(&source->gameObject());
        }
    }
    m_musicAudio.clear();
    m_musicPathAudio.clear();
    // Sound effects are in neither map, so the remaining children are destroyed as well. The list
    // is held in a local before any child is destroyed.
    const auto children = transform().children();
    for (auto* child : children) vanta::Destroy(&child->gameObject());
    if (stopBgMusic) StopBgMusic();
}

void AudioManager::FixedUpdate() {
    if (m_musicAudio.empty()) return;
    m_removeGuids.clear();
    for (auto& [id, track] : m_musicAudio) {
        auto* source = track.get();
        // A looping track that is not playing keeps its entry, so PlayMusic can start it again by
        // path; a non-looping one is treated as finished.
        if (!source || (!source->loop() && !source->isPlaying())) m_removeGuids.push_back(id);
    }
    // The ids are gathered first because StopMusicByGUID erases from the map that the loop above
    // walks.
    for (auto& id : m_removeGuids) StopMusicByGUID(id);
    m_removeGuids.clear();
}

// Looks in the loose content first, then the writable folder, then the streaming folder. The
// search path is put in front as it is, with no separator added: "Audio/" and "bgm/a.ogg" give
// "Audio/bgm/a.ogg", and the clip is named "a".
void AudioManager::LoadClipFromFiles(const std::string& path, bool useSearchPath, ClipCallback onLoaded) {
    const std::string relative = (useSearchPath ? searchPath : std::string()) + path;
    if (auto* loose = LuaFramework::CurrentLooseContent()) {
        if (auto found = loose->FileFor(relative)) {
            StartRoutine(FetchClip("file://" + found->string(), std::filesystem::path(path).stem().string(), std::move(onLoaded)));
            return;
        }
    }
    const std::string inWritable = vanta::App().persistentDataPath.string() + "/" + relative;
    // With an error code, a failed existence test does not throw; it falls through to the
    // streaming folder.
    std::error_code error;
    const std::string location = std::filesystem::exists(inWritable, error)
                                     ? "file://" + inWritable
                                     : vanta::App().streamingAssetsPath.string() + "/" + relative;
    StartRoutine(FetchClip(location, std::filesystem::path(path).stem().string(), std::move(onLoaded)));
}

// Returns how many tracks had a reload started, not how many succeeded. A track matches by its
// path alone or with the search path in front: with searchPath "Audio/", the file "Audio/a.ogg"
// reloads the track stored as "a.ogg".
int AudioManager::ReloadFile(const std::string& relativePath) {
    int tracks = 0;
    for (const auto& [path, source] : m_musicPathAudio) {
        if (!source || (path != relativePath && searchPath + path != relativePath)) continue;
        const bool useSearchPath = path != relativePath;
        // The callback holds its own Ref, not the map entry, because the track may be stopped and
        // erased before the load ends.
        vanta::Ref<vanta::AudioSource> track = source;
        LoadClipFromFiles(path, useSearchPath, [track](std::shared_ptr<vanta::AudioClip> clip) {
            auto* playing = track.get();
            if (!playing) return;
            // Must be read before Stop. Afterwards a looping track always plays, while a
            // non-looping one resumes from the new clip only if it was still playing.
            const bool wasPlaying = playing->isPlaying();
            playing->Stop();
            playing->setClip(std::move(clip));
            if (wasPlaying || playing->loop()) playing->Play();
        });
        ++tracks;
    }
    return tracks;
}

// Location and name are taken by value so that they outlive the caller while the routine waits.
// The callback runs only with a usable clip; a failed fetch or decode ends the routine without
// calling it.
vanta::Routine AudioManager::FetchClip(std::string location, std::string name, ClipCallback onLoaded) {
    auto request = StartFetch(location);
    co_await vanta::WaitUntil([&request] { return request->isDone(); });
    if (auto error = FetchError(*request); !error.empty()) {
        vanta::Log::Warning("Sound not found: " + error);
        co_return;
    }
    auto load = vanta::AudioClip::FromMemory(name, request->data());
    // The fetched bytes are released before the callback runs, as the clip has been made by then.
    request.reset();
    if (load) onLoaded(load.clip);
}

}  // namespace D3GM_Utils

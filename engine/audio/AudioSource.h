#pragma once
// A component that plays clips on its object.
//
// One main voice plays `clip` (Play, Pause, UnPause, Stop, `time`, `loop`); PlayOneShot adds
// voices that play a clip once over it and end by themselves. Stop, Pause and UnPause act on all of
// them; `isPlaying` is true while any of them plays (not while paused). With `playOnAwake` the
// clip starts whenever the source becomes enabled and active; disabling or destroying the source
// stops everything. All audio pausing (AudioSystem::SetPaused) holds voices without changing what
// `isPlaying` reports.
//
// A source plays at the listener unless `spatial` is set: then its voices sit at its object's world
// position (followed each frame), heard from the AudioListener's pose.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/Component.h"

namespace vanta {

class AudioClip;
class AudioVoice;

class AudioSource : public Behaviour {
public:
    AudioSource();
    ~AudioSource() override;

    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // Taking a different clip stops the main voice.
    void setClip(std::shared_ptr<AudioClip> clip);
    float volume() const { return volume_; }
    // Clamped to 0..1.
    void setVolume(float volume);
    bool loop() const { return loop_; }
    void setLoop(bool loop);
    bool mute() const { return mute_; }
    void setMute(bool mute);
    bool playOnAwake() const { return playOnAwake_; }
    void setPlayOnAwake(bool play) { playOnAwake_ = play; }
    bool spatial() const { return spatial_; }
    void setSpatial(bool spatial);

    bool isPlaying() const;
    // Seconds into the clip of the main voice.
    float time() const;
    void setTime(float seconds);

    void Play();
    void Stop();
    void Pause();
    void UnPause();
    // Plays `clip` once at volume * volumeScale, alongside whatever else plays.
    void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.0f);

    // Plays `clip` once at a world position on an object of its own ("One shot audio"), which goes
    // away when the sound ends. Returns that source, or nullptr for no clip.
    static AudioSource* PlayClipAtPoint(std::shared_ptr<AudioClip> clip, const glm::vec3& position,
                                        float volume = 1.0f);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void LateUpdate() override;

private:
    void Place(AudioVoice& voice);
    float EffectiveGain(float scale) const;
    void ApplyGain();
    void DropEndedOneShots();

    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1.0f;
    bool loop_ = false;
    bool mute_ = false;
    bool playOnAwake_ = true;
    bool spatial_ = false;
    bool destroyWhenDone_ = false;
    float pendingTime_ = 0.0f;

    std::shared_ptr<AudioVoice> voice_;
    struct OneShot {
        std::shared_ptr<AudioVoice> voice;
        float scale;
    };
    std::vector<OneShot> oneShots_;
};

}  // namespace vanta

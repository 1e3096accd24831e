/*
 * Plays sound through one reusable main voice and a list of one-shot voices, all obtained from the
 * audio device when playback is asked for. Volume, mute, loop and start time are stored on the
 * source and pushed to the voices, because a voice may not exist yet or may be replaced.
 * LateUpdate moves spatial voices along with the object and removes objects made by
 * PlayClipAtPoint once they fall silent.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace vanta {

AudioSource::AudioSource() = default;
AudioSource::~AudioSource() = default;

void AudioSource::Awake() { AudioSystem::EnsureFrameHook(); }

void AudioSource::OnEnable() {
    if (playOnAwake_ && clip_) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() {
    Stop();
    voice_.reset();
    oneShots_.clear();
}

void AudioSource::setSpatial(bool spatial) {
    spatial_ = spatial;
    if (!spatial_) return;
    if (voice_) Place(*voice_);
    for (auto& shot : oneShots_) Place(*shot.voice);
}

void AudioSource::Place(AudioVoice& voice) {
    if (spatial_) voice.SetPosition(transform().position());
}

// Placing voices here picks up movement made during this frame's Update calls.
void AudioSource::LateUpdate() {
    if (spatial_) {
        if (voice_) Place(*voice_);
        for (auto& shot : oneShots_) Place(*shot.voice);
    }
    if (destroyWhenDone_ && !isPlaying()) {
        // Cleared first, so destruction is requested once even if another LateUpdate comes before
        // the object goes.
        destroyWhenDone_ = false;
        vanta::Destroy(&gameObject());
    }
}

// Position, spatial flag and volume are set before Play, so the voice starts in the right place at
// the right gain.
AudioSource* AudioSource::PlayClipAtPoint(std::shared_ptr<AudioClip> clip, const glm::vec3& position, float volume) {
    if (!clip) return nullptr;
    auto& object = SceneObject::Create("One shot audio");
    object.transform().setPosition(position);
    auto& source = object.AddComponent<AudioSource>();
    source.setPlayOnAwake(false);
    source.setSpatial(true);
    source.setVolume(volume);
    source.setClip(std::move(clip));
    source.Play();
    source.destroyWhenDone_ = true;
    return &source;
}

// Setting the same clip again leaves playback untouched. A voice is bound to the clip it was
// created for, so a different clip drops it and the next Play creates another; one-shots carry on.
void AudioSource::setClip(std::shared_ptr<AudioClip> clip) {
    if (clip == clip_) return;
    if (voice_) voice_->Stop();
    voice_.reset();
    clip_ = std::move(clip);
}

void AudioSource::setVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    ApplyGain();
}

void AudioSource::setLoop(bool loop) {
    loop_ = loop;
    if (voice_) voice_->SetLoop(loop);
}

void AudioSource::setMute(bool mute) {
    mute_ = mute;
    ApplyGain();
}

// Mute wins over everything and a negative scale counts as 0. Volume 0.5 with scale 1.5 gives
// 0.75; the product is not capped at 1 here.
float AudioSource::EffectiveGain(float scale) const { return mute_ ? 0.0f : volume_ * std::max(scale, 0.0f); }

void AudioSource::ApplyGain() {
    if (voice_) voice_->SetGain(EffectiveGain(1.0f));
    // Each one-shot keeps its own scale, so a volume change preserves its loudness relative to the
    // others.
    for (auto& shot : oneShots_) shot.voice->SetGain(EffectiveGain(shot.scale));
}

bool AudioSource::isPlaying() const {
    if (voice_ && voice_->state() == VoiceState::Playing) return true;
    return std::any_of(oneShots_.begin(), oneShots_.end(),
                       [](const OneShot& shot) { return shot.voice->state() == VoiceState::Playing; });
}

float AudioSource::time() const { return voice_ ? static_cast<float>(voice_->time()) : pendingTime_; }

// Without a voice the time waits in pendingTime_, where time() also reads it, until Play creates
// one.
void AudioSource::setTime(float seconds) {
    if (voice_) {
        voice_->SetTime(seconds);
    } else {
        pendingTime_ = std::max(seconds, 0.0f);
    }
}

void AudioSource::Play() {
    if (!clip_) return;
    if (!isActiveAndEnabled()) {
        Log::Warning("AudioSource: cannot play a disabled audio source (" + name() + ")");
        return;
    }
    AudioSystem::EnsureFrameHook();
    // A voice of a device that has since closed is silent for good; start on the open one.
    if (!voice_ || voice_->released()) {
        voice_ = AudioDevice::Get().CreateVoice(clip_);
        // Must come before voice_->Play(), which starts from the time set while stopped. After
        // setTime(2.5) the first Play begins at 2.5 seconds; clearing the value makes a later
        // replacement voice begin at 0.
        voice_->SetTime(pendingTime_);
        pendingTime_ = 0.0f;
    }
    voice_->SetLoop(loop_);
    voice_->SetGain(EffectiveGain(1.0f));
    Place(*voice_);
    voice_->Play();
}

// The main voice is kept for the next Play, while one-shots are discarded and cannot be resumed.
void AudioSource::Stop() {
    if (voice_) voice_->Stop();
    for (auto& shot : oneShots_) shot.voice->Stop();
    oneShots_.clear();
}

void AudioSource::Pause() {
    if (voice_) voice_->Pause();
    for (auto& shot : oneShots_) shot.voice->Pause();
}

void AudioSource::UnPause() {
    if (voice_) voice_->Resume();
    for (auto& shot : oneShots_) shot.voice->Resume();
}

void AudioSource::DropEndedOneShots() {
    // Paused one-shots are not Stopped, so they stay in the list for UnPause.
    std::erase_if(oneShots_, [](const OneShot& shot) { return shot.voice->state() == VoiceState::Stopped; });
}

// Leaves the main voice and clip_ alone and never passes on loop_, so the sound ends by itself.
void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
    if (!clip) return;
    if (!isActiveAndEnabled()) {
        Log::Warning("AudioSource: cannot play a disabled audio source (" + name() + ")");
        return;
    }
    AudioSystem::EnsureFrameHook();
    // Ended voices are swept when a new one is added, which keeps the list from growing with
    // repeated shots.
    DropEndedOneShots();
    auto voice = AudioDevice::Get().CreateVoice(std::move(clip));
    voice->SetGain(EffectiveGain(volumeScale));
    Place(*voice);
    voice->Play();
    oneShots_.push_back(OneShot{std::move(voice), volumeScale});
}

}  // namespace vanta

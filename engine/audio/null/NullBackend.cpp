/*
 * Imitates playback without output: a voice advances its position by the delta handed to Update,
 * while gain and position calls do nothing. Update moves time only for a voice that is playing,
 * not held and not released, and stops or wraps it at the clip's length. CreateNullVoice gives the
 * same voice to other backends, so a dropped sound still ends on schedule.
 */
#include "engine/audio/null/NullBackend.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"

namespace vanta::audio {

namespace {

class NullVoice final : public AudioVoice {
public:
    // A null clip counts as length zero, so Play starts it and the next running Update stops it,
    // even when looping.
    explicit NullVoice(std::shared_ptr<const AudioClip> clip) : length_(clip ? clip->length() : 0.0) {}

    void Play() override {
        if (released_) return;
        // One Play uses up startAt_; playing again without a new SetTime begins at zero.
        position_ = std::min(startAt_, length_);
        startAt_ = 0.0;
        state_ = VoiceState::Playing;
    }
    void Pause() override {
        if (state_ == VoiceState::Playing) state_ = VoiceState::Paused;
    }
    void Resume() override {
        if (state_ == VoiceState::Paused) state_ = VoiceState::Playing;
    }
    void Stop() override {
        state_ = VoiceState::Stopped;
        position_ = 0.0;
        startAt_ = 0.0;
    }
    void SetGain(float) override {}
    void SetLoop(bool loop) override { loop_ = loop; }
    void SetTime(double seconds) override {
        seconds = std::clamp(seconds, 0.0, length_);
        // A stopped voice has no running position, so the time waits in startAt_ for the next
        // Play; Stop clears it.
        if (state_ == VoiceState::Stopped) {
            startAt_ = seconds;
        } else {
            position_ = seconds;
        }
    }
    void SetPosition(const glm::vec3&) override {}
    double time() const override { return state_ == VoiceState::Stopped ? startAt_ : position_; }
    VoiceState state() const override { return state_; }
    void SetHeld(bool held) override { held_ = held; }
    void Update(double delta) override {
        if (state_ != VoiceState::Playing || held_ || released_) return;
        position_ += delta;
        if (position_ < length_) return;
        if (loop_ && length_ > 0.0) {
            // fmod copes with a delta longer than the clip: length 0.5 at position 1.7 wraps to
            // 0.2, where subtracting the length once would leave 1.2.
            position_ = std::fmod(position_, length_);
        } else {
            Stop();
        }
    }
    void Release() override {
        Stop();
        released_ = true;
    }
    bool released() const override { return released_; }

private:
    double length_;
    double position_ = 0.0;
    double startAt_ = 0.0;
    VoiceState state_ = VoiceState::Stopped;
    bool loop_ = false;
    bool held_ = false;
    bool released_ = false;
};

class NullBackend final : public AudioBackend {
public:
    std::string_view name() const override { return "null"; }
    bool silent() const override { return true; }
    std::shared_ptr<AudioVoice> CreateVoice(std::shared_ptr<const AudioClip> clip) override {
        return CreateNullVoice(std::move(clip));
    }
    void SetListenerGain(float) override {}
    void SetListenerPose(const glm::vec3&, const glm::vec3&, const glm::vec3&) override {}
};

}  // namespace

std::unique_ptr<AudioBackend> CreateNullBackend() { return std::make_unique<NullBackend>(); }

std::shared_ptr<AudioVoice> CreateNullVoice(std::shared_ptr<const AudioClip> clip) {
    return std::make_shared<NullVoice>(std::move(clip));
}

}  // namespace vanta::audio

#pragma once
// The sound output of the process and the voices that play on it.
//
// The device opens once, on first use: the default OpenAL device, or, when none opens (no sound
// card, CI), the null backend. The null backend makes no sound but keeps time: its voices advance
// by the engine's unscaled frame delta and end at the clip's end, so playback state is the same
// with and without speakers. When ALSOFT_DRIVERS is exactly "null", OpenAL is not tried at all and
// the null backend runs on the engine clock; any other value (such as "wave", which records what
// plays into the file named by the OpenAL configuration) is left to OpenAL Soft.
//
// Voices are updated once per frame by an engine hook (AudioSystem::EnsureFrameHook): streamed
// clips are refilled there, and ended voices turn to Stopped there. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace vanta {

class AudioClip;

enum class VoiceState { Stopped, Playing, Paused };

// One clip playing (or ready to play) on the device.
class AudioVoice {
public:
    virtual ~AudioVoice() = default;
    // From the start, or from the time set while stopped.
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Back to the start.
    virtual void Stop() = 0;
    virtual void SetGain(float gain) = 0;
    virtual void SetLoop(bool loop) = 0;
    virtual void SetTime(double seconds) = 0;
    // Places the voice in the world, heard from the listener's pose; a new voice plays at the
    // listener, unpositioned.
    virtual void SetPosition(const glm::vec3& worldPosition) = 0;
    // Seconds into the clip.
    virtual double time() const = 0;
    virtual VoiceState state() const = 0;
    // Held voices keep their state but do not advance (pause of all audio).
    virtual void SetHeld(bool held) = 0;
    virtual void Update(double unscaledDelta) = 0;
    // Gives back the device's resources; the voice is stopped and stays silent from then on.
    virtual void Release() = 0;
    virtual bool released() const = 0;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual std::string_view name() const = 0;
    virtual bool silent() const = 0;
    virtual std::shared_ptr<AudioVoice> CreateVoice(std::shared_ptr<const AudioClip> clip) = 0;
    virtual void SetListenerGain(float gain) = 0;
    virtual void SetListenerPose(const glm::vec3& position, const glm::vec3& forward, const glm::vec3& up) = 0;
};

class AudioDevice {
public:
    // Opens the device on the first call.
    static AudioDevice& Get();
    // The open device, or nullptr.
    static AudioDevice* IfOpen();
    // Releases every voice and the output; the next Get() opens again (tests, shutdown).
    static void Close();

    explicit AudioDevice(std::unique_ptr<AudioBackend> backend);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // "null" for the null backend, else the OpenAL device's name.
    std::string_view backendName() const { return backend_->name(); }
    bool silent() const { return backend_->silent(); }

    // A stopped voice for the clip, held when all audio is paused.
    std::shared_ptr<AudioVoice> CreateVoice(std::shared_ptr<const AudioClip> clip);
    void Update(double unscaledDelta);
    void SetHeld(bool held);
    void SetListenerGain(float gain) { backend_->SetListenerGain(gain); }
    void SetListenerPose(const glm::vec3& position, const glm::vec3& forward, const glm::vec3& up) {
        backend_->SetListenerPose(position, forward, up);
    }

private:
    std::unique_ptr<AudioBackend> backend_;
    std::vector<std::weak_ptr<AudioVoice>> voices_;
};

// Process-wide audio settings (the listener's).
class AudioSystem {
public:
    // Pauses or resumes every voice, including voices started while paused.
    static void SetPaused(bool paused);
    static bool paused();
    // The listener gain, 0 to 1.
    static void SetVolume(float volume);
    static float volume();
    // Where positioned voices are heard from (an AudioListener keeps it on its object); the world
    // origin looking down +z until one says otherwise.
    static void SetListenerPose(const glm::vec3& position, const glm::vec3& forward, const glm::vec3& up);
    static glm::vec3 listenerPosition();
    // Registers the per-frame voice update with the current engine, once per engine.
    static void EnsureFrameHook();
};

}  // namespace vanta

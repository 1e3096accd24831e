/*
 * Owns the one open output of the process and the settings that must outlast it. Pause, volume and
 * listener pose live in file-level variables: AudioSystem stores a change there first and then
 * forwards it to the device if one is open. A device opened later picks up gain and pose in its
 * constructor, and each new voice takes the pause flag. Once per frame the engine hook calls
 * Update, which advances the living voices.
 */
#include "engine/audio/AudioDevice.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/audio/null/NullBackend.h"
#include "engine/audio/openal/OpenALBackend.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace vanta {

namespace {

std::unique_ptr<AudioDevice> openDevice;
bool allPaused = false;
float listenerGain = 1.0f;
struct ListenerPose {
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f, 0.0f, 1.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
} listenerPose;
// Compared by address only, to tell whether the current engine already has the hooks.
Engine* hookedEngine = nullptr;

// Spaces are stripped before comparing, so " null " counts, but a list such as "null,wave" or a
// different case does not.
bool OnlyNullDriverAsked() {
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    if (!drivers) return false;
    std::string text(drivers);
    // Takes unsigned char because isspace is undefined for negative char values.
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }), text.end());
    return text == "null";
}

std::unique_ptr<AudioBackend> OpenBackend() {
    if (OnlyNullDriverAsked()) {
        Log::Info("AudioDevice: null output (ALSOFT_DRIVERS=null)");
        return audio::CreateNullBackend();
    }
    std::string error;
    if (auto backend = audio::CreateOpenALBackend(error)) {
        Log::Info("AudioDevice: playing on \"" + std::string(backend->name()) + "\"");
        return backend;
    }
    Log::Warning("AudioDevice: " + error + "; sounds are silent");
    return audio::CreateNullBackend();
}

}  // namespace

AudioDevice& AudioDevice::Get() {
    if (!openDevice) openDevice = std::make_unique<AudioDevice>(OpenBackend());
    return *openDevice;
}

AudioDevice* AudioDevice::IfOpen() { return openDevice.get(); }

void AudioDevice::Close() { openDevice.reset(); }

AudioDevice::AudioDevice(std::unique_ptr<AudioBackend> backend) : backend_(std::move(backend)) {
    backend_->SetListenerGain(listenerGain);
    backend_->SetListenerPose(listenerPose.position, listenerPose.forward, listenerPose.up);
}

// Runs before backend_ is destroyed, so voices can still give their resources back to a living
// backend.
AudioDevice::~AudioDevice() {
    // Voices may outlive the device (their sources still hold them); they turn silent and stopped.
    for (auto& weak : voices_) {
        if (auto voice = weak.lock()) voice->Release();
    }
}

std::shared_ptr<AudioVoice> AudioDevice::CreateVoice(std::shared_ptr<const AudioClip> clip) {
    if (!clip) return nullptr;
    auto voice = backend_->CreateVoice(std::move(clip));
    voice->SetHeld(allPaused);
    // The device holds voices weakly and their owners decide how long they live; expired entries
    // are swept here so the list does not grow with each sound played.
    voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [](const auto& weak) { return weak.expired(); }),
                  voices_.end());
    voices_.push_back(voice);
    return voice;
}

void AudioDevice::Update(double unscaledDelta) {
    // Loops over a copy, so a voice created or swept during an update cannot invalidate the
    // iteration.
    auto live = voices_;
    for (auto& weak : live) {
        if (auto voice = weak.lock()) voice->Update(unscaledDelta);
    }
}

void AudioDevice::SetHeld(bool held) {
    for (auto& weak : voices_) {
        if (auto voice = weak.lock()) voice->SetHeld(held);
    }
}

void AudioSystem::SetPaused(bool paused) {
    allPaused = paused;
    // Uses IfOpen, as the other setters do, so that changing a setting never opens the output.
    if (auto* device = AudioDevice::IfOpen()) device->SetHeld(paused);
}

bool AudioSystem::paused() { return allPaused; }

void AudioSystem::SetVolume(float volume) {
    // The clamped value is what volume() reports: 1.5 is stored as 1.
    listenerGain = std::clamp(volume, 0.0f, 1.0f);
    if (auto* device = AudioDevice::IfOpen()) device->SetListenerGain(listenerGain);
}

float AudioSystem::volume() { return listenerGain; }

void AudioSystem::SetListenerPose(const glm::vec3& position, const glm::vec3& forward, const glm::vec3& up) {
    listenerPose = {position, forward, up};
    if (auto* device = AudioDevice::IfOpen()) device->SetListenerPose(position, forward, up);
}

glm::vec3 AudioSystem::listenerPosition() { return listenerPose.position; }

// Does nothing without an engine and remembers nothing then, so a later call can still register.
void AudioSystem::EnsureFrameHook() {
    Engine* engine = Engine::CurrentOrNull();
    if (!engine || engine == hookedEngine) return;
    hookedEngine = engine;
    engine->AddHook(FramePhase::AfterUpdate, [] {
        // Looks the device up each frame instead of capturing it, so the hook survives a Close and
        // a later reopening.
        if (auto* device = AudioDevice::IfOpen()) device->Update(Time::unscaledDeltaTime());
    });
    // A later engine may be built at the same address; forget this one when it goes.
    engine->AddHook(FramePhase::Shutdown, [engine] {
        // Clears the mark only if it still belongs to this engine, leaving a newer engine's
        // registration intact.
        if (hookedEngine == engine) hookedEngine = nullptr;
    });
}

}  // namespace vanta

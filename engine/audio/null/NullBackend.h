#pragma once
// Output that makes no sound and keeps time on the engine clock.
#include <memory>

#include "engine/audio/AudioDevice.h"

namespace vanta::audio {

std::unique_ptr<AudioBackend> CreateNullBackend();
// A silent voice that keeps time; other backends use it when they run out of voices.
std::shared_ptr<AudioVoice> CreateNullVoice(std::shared_ptr<const AudioClip> clip);

}  // namespace vanta::audio

#pragma once
// Output through OpenAL Soft. OpenAL types stay inside the backend's source.
#include <memory>
#include <string>

#include "engine/audio/AudioDevice.h"

namespace vanta::audio {

// The default device, or nullptr with the reason in `error`.
std::unique_ptr<AudioBackend> CreateOpenALBackend(std::string& error);

}  // namespace vanta::audio

#pragma once
namespace vanta {
// Registers the audio components scene data may name ("VantaEngine.AudioListener").
void RegisterAudioComponents();
}  // namespace vanta

/*
 * Ties the AudioListener class to its scene-data name in ComponentRegistry when called.
 */
#include "engine/audio/RegisterAudio.h"

#include "engine/audio/AudioListener.h"
#include "engine/scene/ComponentRegistry.h"

namespace vanta {

void RegisterAudioComponents() { ComponentRegistry::Register<AudioListener>("VantaEngine.AudioListener"); }

}  // namespace vanta

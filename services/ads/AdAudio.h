#pragma once
// The seam between the ads flow and the game's audio: full-screen ads pause all of the engine's
// audio while they show, and resume it when they leave.
#include "engine/audio/AudioDevice.h"

struct AdAudio {
    // True pauses every voice (voices started meanwhile wait too); false resumes them.
    static void SetPaused(bool paused) { vanta::AudioSystem::SetPaused(paused); }
};

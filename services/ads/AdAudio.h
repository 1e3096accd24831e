#pragma once
// The seam between the ads flow and the game's audio: full-screen ads pause it while they show.
// The audio module installs its own hook; until then pausing does nothing.
#include <functional>

struct AdAudio {
    // Called with true to pause the game's audio and false to resume it.
    static inline std::function<void(bool paused)> pauseHook = [](bool) {};

    static void SetPaused(bool paused) {
        if (pauseHook) pauseHook(paused);
    }
};

#pragma once
// Window events into the engine's input: the same raw queue scripted test input feeds, so the
// event system, buttons, drags and pointer components see the window's mouse, touch and keys.
//
// Positions become screen pixels of the drawable (the frame the renderer draws), origin at the
// bottom-left corner; SDL's window coordinates start top left and may differ from the drawable
// on high-density displays. Mouse events SDL synthesises from touches are dropped: the engine
// simulates the mouse from the first touch itself.
#include <SDL2/SDL.h>

#include <functional>

#include "engine/input/Input.h"

namespace vanta::host {

struct WindowMetrics {
    int windowWidth = 1;
    int windowHeight = 1;
    int drawableWidth = 1;
    int drawableHeight = 1;
};

enum class EventOutcome { Continue, Quit };

// Queues what one event means for the engine's input.
EventOutcome FeedSdlEvent(const SDL_Event& event, const WindowMetrics& metrics, InputQueue& input);

// Takes every pending SDL event; `consume` sees each first and may keep it from the engine (the
// inspector's own clicks). A finger that went down and up since the last pump is released one
// frame later. Quit when the window was closed.
EventOutcome PumpSdlEvents(const WindowMetrics& metrics, InputQueue& input,
                           const std::function<bool(const SDL_Event&)>& consume = {});

}  // namespace vanta::host

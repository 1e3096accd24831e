/*
 * Turns SDL events into calls on an InputQueue, with positions in drawable pixels measured from
 * the bottom left. PumpSdlEvents drains SDL's queue once per call, offers each event to an
 * optional consumer first, and hands the rest to FeedSdlEvent, which translates one event through
 * the small mapping helpers. Quit travels back as the return value instead of through the queue.
 */
#include "app/window/SdlEvents.h"

#include <algorithm>
#include <vector>

namespace vanta::host {
namespace {

// Window units and drawable pixels differ on high-density screens, so the position is scaled. With
// a 640x360 window and a 1280x720 drawable, (0, 0) becomes (1, 719). The max calls keep a
// zero-sized window from dividing by zero.
glm::vec2 FromWindow(int x, int y, const WindowMetrics& m) {
    float sx = static_cast<float>(m.drawableWidth) / static_cast<float>(std::max(m.windowWidth, 1));
    float sy = static_cast<float>(m.drawableHeight) / static_cast<float>(std::max(m.windowHeight, 1));
    // Pixel centres, flipped so the bottom row is y = 0.
    return {(static_cast<float>(x) + 0.5f) * sx, static_cast<float>(m.drawableHeight) - (static_cast<float>(y) + 0.5f) * sy};
}

// SDL gives touches as fractions of the window from the top left, so no window size is needed:
// (0.5, 0.25) on 1280x720 becomes (640, 540).
glm::vec2 FromNormalised(float x, float y, const WindowMetrics& m) {
    return {x * static_cast<float>(m.drawableWidth), (1.0f - y) * static_cast<float>(m.drawableHeight)};
}

// SDL numbers the middle button before the right one, so the index cannot be had by subtracting
// one. -1 marks a button the caller drops.
int MouseButtonIndex(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

KeyCode KeyOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return KeyCode::Return;
        case SDLK_ESCAPE: return KeyCode::Escape;
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        default: return KeyCode::None;
    }
}

// SDL's id is 64 bits wide; the mask keeps the low 31, so the result fits an int and is not
// negative. The same id gives the same number for down, move and up.
int FingerOf(SDL_FingerID id) { return static_cast<int>(id & 0x7fffffff); }

}  // namespace

EventOutcome FeedSdlEvent(const SDL_Event& event, const WindowMetrics& metrics, InputQueue& input) {
    switch (event.type) {
        case SDL_QUIT:
            return EventOutcome::Quit;
        case SDL_MOUSEMOTION:
            // SDL can also report a touch as mouse events under this id. Skipping them keeps one
            // touch from arriving twice, as finger and as mouse.
            if (event.motion.which == SDL_TOUCH_MOUSEID) break;
            input.MoveMouse(FromWindow(event.motion.x, event.motion.y, metrics));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.which == SDL_TOUCH_MOUSEID) break;
            int button = MouseButtonIndex(event.button.button);
            if (button < 0) break;
            glm::vec2 at = FromWindow(event.button.x, event.button.y, metrics);
            event.type == SDL_MOUSEBUTTONDOWN ? input.Press(at, button) : input.Release(at, button);
            break;
        }
        case SDL_MOUSEWHEEL:
            if (event.wheel.which == SDL_TOUCH_MOUSEID) break;
            input.Scroll(glm::vec2(static_cast<float>(event.wheel.x), static_cast<float>(event.wheel.y)));
            break;
        case SDL_FINGERDOWN:
            input.TouchDown(FingerOf(event.tfinger.fingerId), FromNormalised(event.tfinger.x, event.tfinger.y, metrics));
            break;
        case SDL_FINGERMOTION:
            input.TouchMove(FingerOf(event.tfinger.fingerId), FromNormalised(event.tfinger.x, event.tfinger.y, metrics));
            break;
        case SDL_FINGERUP:
            input.TouchUp(FingerOf(event.tfinger.fingerId), FromNormalised(event.tfinger.x, event.tfinger.y, metrics));
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Repeats from a held key are dropped, so holding it gives one KeyDown.
            if (event.key.repeat) break;
            KeyCode key = KeyOf(event.key.keysym.sym);
            if (key == KeyCode::None) break;
            event.type == SDL_KEYDOWN ? input.KeyDown(key) : input.KeyUp(key);
            break;
        }
        default:
            break;
    }
    return EventOutcome::Continue;
}

EventOutcome PumpSdlEvents(const WindowMetrics& metrics, InputQueue& input,
                           const std::function<bool(const SDL_Event&)>& consume) {
    EventOutcome outcome = EventOutcome::Continue;
    std::vector<SDL_FingerID> downThisFrame;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // A consumed event goes no further: it is not recorded as a finger down, and even a quit
        // is swallowed.
        if (consume && consume(event)) continue;
        // A quick tap can put a finger's down and up into one frame; the up then waits a frame,
        // so the touch is seen to begin before it ends.
        if (event.type == SDL_FINGERDOWN) downThisFrame.push_back(event.tfinger.fingerId);
        if (event.type == SDL_FINGERUP && std::erase(downThisFrame, event.tfinger.fingerId) > 0) {
            // For down 7, down 8, up 7, up 8, the first up starts a new frame. Both downs then
            // belong to the earlier frame, so the list is cleared and the second up needs no
            // further frame.
            input.NextFrame();
            downThisFrame.clear();
        }
        // Quit is remembered rather than returned at once, so the remaining events are still
        // drained.
        if (FeedSdlEvent(event, metrics, input) == EventOutcome::Quit) outcome = EventOutcome::Quit;
    }
    return outcome;
}

}  // namespace vanta::host

/*
 * Queues raw input events in per-frame batches and turns one batch at a time into the state that
 * the static getters read. ProcessFrame first ages the old state through BeginFrame, then takes
 * the front batch and applies its events in order; touch events that cannot be shown yet go back
 * to the front of the queue. Touches may also drive the mouse through the same button code as real
 * mouse events. Everything lives in one static state object, and most getters first hook it to the
 * current engine. There is no locking, so queueing and reading belong on one thread.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <array>
#include <set>

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"

namespace vanta {

// ---- InputQueue

std::vector<InputQueue::RawEvent>& InputQueue::Current() {
    // A frame is opened lazily, by the first event after a marker. Press, NextFrame, Release gives
    // the frames [press] [release]; without the flag both events would share one.
    if (frames_.empty() || openNewFrame_) {
        frames_.emplace_back();
        openNewFrame_ = false;
    }
    return frames_.back();
}

InputQueue& InputQueue::MoveMouse(glm::vec2 position) {
    Current().push_back(MouseMove{position});
    return *this;
}
InputQueue& InputQueue::Press(glm::vec2 position, int button) {
    Current().push_back(MouseButton{position, button, true});
    return *this;
}
InputQueue& InputQueue::Release(glm::vec2 position, int button) {
    Current().push_back(MouseButton{position, button, false});
    return *this;
}
InputQueue& InputQueue::Scroll(glm::vec2 delta) {
    Current().push_back(MouseScroll{delta});
    return *this;
}
InputQueue& InputQueue::TouchDown(int fingerId, glm::vec2 position) {
    Current().push_back(TouchEvent{fingerId, position, TouchPhase::Began});
    return *this;
}
InputQueue& InputQueue::TouchMove(int fingerId, glm::vec2 position) {
    Current().push_back(TouchEvent{fingerId, position, TouchPhase::Moved});
    return *this;
}
InputQueue& InputQueue::TouchUp(int fingerId, glm::vec2 position) {
    Current().push_back(TouchEvent{fingerId, position, TouchPhase::Ended});
    return *this;
}
InputQueue& InputQueue::TouchCancel(int fingerId) {
    Current().push_back(TouchEvent{fingerId, glm::vec2(0.0f), TouchPhase::Canceled});
    return *this;
}
InputQueue& InputQueue::KeyDown(KeyCode key) {
    Current().push_back(KeyEvent{key, true});
    return *this;
}
InputQueue& InputQueue::KeyUp(KeyCode key) {
    Current().push_back(KeyEvent{key, false});
    return *this;
}
InputQueue& InputQueue::NextFrame() {
    // An empty frame still counts: a test may wait a frame with nothing happening.
    if (openNewFrame_ || frames_.empty()) frames_.emplace_back();
    // Just notes that the next event starts a new frame. A second marker in a row finds the flag
    // set and adds an empty frame above, so Press, Wait(2), Release becomes [press] [] [release].
    // On an empty queue the first marker adds an empty frame too, which delays what follows by one
    // frame.
    openNewFrame_ = true;
    return *this;
}
InputQueue& InputQueue::Wait(int frames) {
    for (int i = 0; i < frames; ++i) NextFrame();
    return *this;
}

void InputQueue::Defer(std::vector<RawEvent> events) {
    if (frames_.empty()) {
        frames_.push_back(std::move(events));
        // Leaves the frame open, so events queued before the next Input phase join it behind the
        // deferred ones.
        openNewFrame_ = false;
        return;
    }
    auto& next = frames_.front();
    // Deferred events are older than those already waiting, so they go in front, in their own
    // order. No frame is added, so later frames keep their timing.
    next.insert(next.begin(), events.begin(), events.end());
}

std::vector<InputQueue::RawEvent> InputQueue::TakeFrame() {
    if (frames_.empty()) return {};
    auto events = std::move(frames_.front());
    frames_.pop_front();
    // A marker separates two queued frames; with none left, the next event opens a frame of its
    // own anyway.
    if (frames_.empty()) openNewFrame_ = false;
    return events;
}

// ---- Input state

namespace {

// The held arrays and sets last until a release, while down, up and scrollDelta describe a single
// frame and are wiped by BeginFrame.
struct InputState {
    InputQueue queue;
    glm::vec2 mousePosition{0.0f};
    glm::vec2 scrollDelta{0.0f};
    std::array<bool, Input::kMouseButtons> held{};
    std::array<bool, Input::kMouseButtons> down{};
    std::array<bool, Input::kMouseButtons> up{};
    std::set<KeyCode> keysHeld, keysDown, keysUp;
    std::vector<Touch> touches;
    std::set<int> ignoredFingers;  // fingers refused while multi-touch is off
    int primaryFinger = -1;        // the finger that drives the simulated mouse
    bool mouseFromTouch = false;   // the last mouse change came from a touch
    bool simulateMouse = true;
    Engine* attachedTo = nullptr;
};

InputState& State() {
    static InputState state;
    return state;
}

bool ValidButton(int button) { return button >= 0 && button < Input::kMouseButtons; }

// Returns a pointer into the touches vector, so it must not be used after a touch is added or
// erased. Null means the finger has no listed touch.
Touch* FindTouch(int fingerId) {
    for (auto& touch : State().touches) {
        if (touch.fingerId == fingerId) return &touch;
    }
    return nullptr;
}

void BeginFrame() {
    auto& s = State();
    s.down.fill(false);
    s.up.fill(false);
    s.keysDown.clear();
    s.keysUp.clear();
    s.scrollDelta = glm::vec2(0.0f);
    // Finished touches are removed here rather than when they end, so readers can see them for the
    // frame in between. This must run before new events are applied, or a touch ending now would
    // vanish unseen.
    std::erase_if(s.touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    float dt = Time::unscaledDeltaTime();
    for (auto& touch : s.touches) {
        // Assume no movement; a move event later in the frame turns this into Moved and adds to
        // the zeroed delta.
        touch.phase = TouchPhase::Stationary;
        touch.deltaPosition = glm::vec2(0.0f);
        touch.deltaTime = dt;
    }
}

// Serves both the real and the simulated mouse. Edges are recorded only when the held state
// changes, so a second press without a release gives no new down. Press and release in one frame
// leave down and up both true and held false.
void ApplyMouseButton(int button, bool pressed) {
    auto& s = State();
    if (!ValidButton(button)) return;
    if (pressed) {
        if (!s.held[button]) s.down[button] = true;
        s.held[button] = true;
    } else {
        if (s.held[button]) s.up[button] = true;
        s.held[button] = false;
    }
}

// Returns false when the event must wait for the next frame.
bool ApplyTouch(const InputQueue::TouchEvent& event) {
    auto& s = State();
    Touch* touch = FindTouch(event.fingerId);
    switch (event.phase) {
        case TouchPhase::Began: {
            if (touch) return false;  // the same finger lifting and landing again: next frame
            // With multi-touch off, a finger is refused while any touch is listed, even one that
            // ended earlier in this frame. Its later moves find no touch and are dropped.
            if (!Input::multiTouchEnabled() && !s.touches.empty()) {
                s.ignoredFingers.insert(event.fingerId);
                return true;
            }
            s.ignoredFingers.erase(event.fingerId);
            Touch added;
            added.fingerId = event.fingerId;
            added.position = added.rawPosition = event.position;
            added.deltaTime = Time::unscaledDeltaTime();
            added.phase = TouchPhase::Began;
            s.touches.push_back(added);
            // -1 means that no finger drives the mouse. When the primary finger lifts, fingers
            // already down do not take over; the next one to land does.
            if (s.primaryFinger < 0) {
                s.primaryFinger = event.fingerId;
                if (s.simulateMouse) {
                    s.mousePosition = event.position;
                    s.mouseFromTouch = true;
                    ApplyMouseButton(0, true);
                }
            }
            return true;
        }
        case TouchPhase::Moved:
        case TouchPhase::Stationary: {
            if (!touch) return true;
            // Several moves in one frame add up: from x 0 to 3 and then to 5 gives 3 + 2 = 5, the
            // whole way since the last frame. It must be computed before position is overwritten.
            touch->deltaPosition += event.position - touch->position;
            touch->position = touch->rawPosition = event.position;
            // A touch that landed this frame keeps Began even if it also moved, so its first frame
            // is not lost to readers.
            if (touch->phase == TouchPhase::Stationary) touch->phase = TouchPhase::Moved;
            if (event.fingerId == s.primaryFinger && s.simulateMouse) {
                s.mousePosition = event.position;
                s.mouseFromTouch = true;
            }
            return true;
        }
        case TouchPhase::Ended:
        case TouchPhase::Canceled: {
            if (!touch) {
                s.ignoredFingers.erase(event.fingerId);
                return true;
            }
            // A touch that began this frame shows Began once before it ends.
            if (touch->phase == TouchPhase::Began) return false;
            // A cancel carries no real position, as TouchCancel queues zero. The touch and the
            // simulated mouse therefore stay where they were instead of jumping to the corner.
            if (event.phase == TouchPhase::Ended) {
                touch->deltaPosition += event.position - touch->position;
                touch->position = touch->rawPosition = event.position;
            }
            touch->phase = event.phase;
            if (event.fingerId == s.primaryFinger) {
                s.primaryFinger = -1;
                if (s.simulateMouse) {
                    if (event.phase == TouchPhase::Ended) s.mousePosition = event.position;
                    ApplyMouseButton(0, false);
                }
            }
            return true;
        }
    }
    return true;
}

}  // namespace

void Input::ProcessFrame() {
    auto& s = State();
    // Must come first: it clears last frame's edges, and would wipe the new ones if it ran after
    // the events. It runs even when no events are queued.
    BeginFrame();
    auto events = s.queue.TakeFrame();
    std::vector<InputQueue::RawEvent> deferred;
    for (auto& raw : events) {
        // Once one event of a finger waits, the finger's later events wait behind it.
        if (auto* touch = std::get_if<InputQueue::TouchEvent>(&raw)) {
            // Keeps each finger's events in order. Down, up, down, up of one finger queued in a
            // single frame spreads over four: the first frame applies the down and defers the
            // rest, and each later frame applies one more. Events of other fingers, the mouse and
            // keys are not held back.
            bool blocked = std::any_of(deferred.begin(), deferred.end(), [&](const InputQueue::RawEvent& d) {
                auto* t = std::get_if<InputQueue::TouchEvent>(&d);
                return t && t->fingerId == touch->fingerId;
            });
            if (blocked || !ApplyTouch(*touch)) deferred.push_back(raw);
            continue;
        }
        // Touch events never get here, so the branches below cover just the other four kinds.
        std::visit(
            [&](auto& event) {
                using E = std::decay_t<decltype(event)>;
                if constexpr (std::is_same_v<E, InputQueue::MouseMove>) {
                    s.mousePosition = event.position;
                    s.mouseFromTouch = false;
                } else if constexpr (std::is_same_v<E, InputQueue::MouseButton>) {
                    s.mousePosition = event.position;
                    s.mouseFromTouch = false;
                    ApplyMouseButton(event.button, event.down);
                } else if constexpr (std::is_same_v<E, InputQueue::MouseScroll>) {
                    s.scrollDelta += event.delta;
                } else if constexpr (std::is_same_v<E, InputQueue::KeyEvent>) {
                    if (event.down) {
                        // The insert reports whether the key was new, so a repeated key-down from
                        // a held key does not count as another press. Likewise, a key-up for a key
                        // that is not held is ignored.
                        if (s.keysHeld.insert(event.key).second) s.keysDown.insert(event.key);
                    } else if (s.keysHeld.erase(event.key) > 0) {
                        s.keysUp.insert(event.key);
                    }
                }
            },
            raw);
    }
    // Done after the loop, when this frame has left the queue, so the events land in the next
    // frame and not in the one being processed.
    if (!deferred.empty()) s.queue.Defer(std::move(deferred));
}

void Input::EnsureAttached() {
    auto& s = State();
    Engine* engine = Engine::CurrentOrNull();
    if (!engine || s.attachedTo == engine) return;
    // Reset also clears attachedTo, so the assignment has to follow it. Events queued while no
    // engine existed are dropped here as well.
    Reset();
    s.attachedTo = engine;
    engine->AddHook(FramePhase::Input, [] { Input::ProcessFrame(); });
    // A later engine may reuse the address; forget this one when it goes.
    engine->AddHook(FramePhase::Shutdown, [] { Input::Reset(); });
}

void Input::Reset() {
    auto& s = State();
    // This is a setting rather than input state, so it survives the reset. The object is assigned
    // in place, so references handed out by Script() and touches() stay valid, though their
    // contents are emptied.
    bool simulate = s.simulateMouse;
    s = InputState{};
    s.simulateMouse = simulate;
}

InputQueue& Input::Script() {
    EnsureAttached();
    return State().queue;
}

glm::vec2 Input::mousePosition() {
    EnsureAttached();
    return State().mousePosition;
}
glm::vec2 Input::mouseScrollDelta() {
    EnsureAttached();
    return State().scrollDelta;
}
bool Input::GetMouseButton(int button) {
    EnsureAttached();
    // The range check guards the array index; an unknown button reads as not pressed.
    return ValidButton(button) && State().held[button];
}
bool Input::GetMouseButtonDown(int button) {
    EnsureAttached();
    return ValidButton(button) && State().down[button];
}
bool Input::GetMouseButtonUp(int button) {
    EnsureAttached();
    return ValidButton(button) && State().up[button];
}
bool Input::anyKey() {
    EnsureAttached();
    auto& s = State();
    // True for as long as something is held, not just in the frame of the press. The three indices
    // match kMouseButtons and must grow with it.
    return !s.keysHeld.empty() || s.held[0] || s.held[1] || s.held[2];
}
bool Input::GetKey(KeyCode key) {
    EnsureAttached();
    return State().keysHeld.count(key) > 0;
}
bool Input::GetKeyDown(KeyCode key) {
    EnsureAttached();
    return State().keysDown.count(key) > 0;
}
bool Input::GetKeyUp(KeyCode key) {
    EnsureAttached();
    return State().keysUp.count(key) > 0;
}
int Input::touchCount() {
    EnsureAttached();
    return static_cast<int>(State().touches.size());
}
// Indices shift when an earlier touch is removed, so follow a finger across frames by its
// fingerId. The result is a copy.
Touch Input::GetTouch(int index) {
    EnsureAttached();
    auto& touches = State().touches;
    if (index < 0 || index >= static_cast<int>(touches.size())) return Touch{};
    return touches[static_cast<std::size_t>(index)];
}
// This is the live list: the next ProcessFrame changes it, so copy it to keep a frame's touches.
const std::vector<Touch>& Input::touches() {
    EnsureAttached();
    return State().touches;
}
bool Input::mouseDrivenByTouch() { return State().mouseFromTouch; }
bool Input::multiTouchEnabled() { return App().multiTouchEnabled; }
// Stored in the application object, so Reset leaves it alone. It is consulted when a finger lands;
// touches already listed carry on.
void Input::setMultiTouchEnabled(bool enabled) { App().multiTouchEnabled = enabled; }
bool Input::simulateMouseWithTouches() { return State().simulateMouse; }
void Input::setSimulateMouseWithTouches(bool simulate) { State().simulateMouse = simulate; }

}  // namespace vanta

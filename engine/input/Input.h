#pragma once
// Pointer, touch and key state of the current frame.
//
// Nothing reads a device directly: a source (a window backend, or a test through Input::Script())
// queues raw events, and the engine's Input phase applies them at the start of the next frame.
// The queue is split into frames by NextFrame(): each Input phase applies the events up to the
// next marker, so a test can lay out "press, next frame, move, next frame, release" in one go.
//
// Per-frame guarantees, valid from the Input phase until the next one:
//  - GetMouseButtonDown/Up are true only in the frame the press/release was applied; a press and
//    a release applied in the same frame both show (down and up), and the button is not held.
//  - A touch shows Began in its first frame, Moved in frames it moved, Stationary otherwise, and
//    Ended/Canceled in exactly one frame, after which it is gone.
//  - With simulateMouseWithTouches (the default) the first touch also drives mouse button 0 and
//    the mouse position, as on a phone.
//  - With multiTouchEnabled false only the first finger down is reported.
#include <deque>
#include <string>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

namespace vanta {

class Engine;

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};
    glm::vec2 rawPosition{0.0f};
    glm::vec2 deltaPosition{0.0f};
    float deltaTime = 0.0f;
    int tapCount = 1;
    TouchPhase phase = TouchPhase::Began;
};

// Key codes the host cares about; values follow ASCII where there is one.
enum class KeyCode {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27,
    Space = 32,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
};

// Raw events as a source reports them. Screen pixels, origin bottom left.
class InputQueue {
public:
    InputQueue& MoveMouse(glm::vec2 position);
    InputQueue& Press(glm::vec2 position, int button = 0);
    InputQueue& Release(glm::vec2 position, int button = 0);
    // Press, then release in the same frame.
    InputQueue& Click(glm::vec2 position, int button = 0) { return Press(position, button).Release(position, button); }
    InputQueue& Scroll(glm::vec2 delta);
    InputQueue& TouchDown(int fingerId, glm::vec2 position);
    InputQueue& TouchMove(int fingerId, glm::vec2 position);
    InputQueue& TouchUp(int fingerId, glm::vec2 position);
    InputQueue& TouchCancel(int fingerId);
    InputQueue& KeyDown(KeyCode key);
    InputQueue& KeyUp(KeyCode key);
    // Events queued after this are applied one frame later than those before it.
    InputQueue& NextFrame();
    // NextFrame() `frames` times: the following events wait that many extra frames.
    InputQueue& Wait(int frames);

    bool Empty() const { return frames_.empty(); }
    void Clear() { frames_.clear(); }

    struct MouseMove { glm::vec2 position; };
    struct MouseButton { glm::vec2 position; int button; bool down; };
    struct MouseScroll { glm::vec2 delta; };
    struct TouchEvent { int fingerId; glm::vec2 position; TouchPhase phase; };
    struct KeyEvent { KeyCode key; bool down; };
    using RawEvent = std::variant<MouseMove, MouseButton, MouseScroll, TouchEvent, KeyEvent>;

    // Puts events at the start of the next frame (those a frame could not apply yet).
    void Defer(std::vector<RawEvent> events);
    // The events of the next frame (removed from the queue).
    std::vector<RawEvent> TakeFrame();

private:
    std::vector<RawEvent>& Current();
    // frames_.front() is applied at the next Input phase.
    std::deque<std::vector<RawEvent>> frames_;
    bool openNewFrame_ = false;
};

class Input {
public:
    static constexpr int kMouseButtons = 3;

    static glm::vec2 mousePosition();
    static glm::vec2 mouseScrollDelta();
    static bool mousePresent() { return true; }
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static bool anyKey();
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);

    static int touchCount();
    // The i-th active touch in the order the fingers went down; a default touch when out of range.
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();
    static bool touchSupported() { return true; }
    static bool multiTouchEnabled();
    static void setMultiTouchEnabled(bool enabled);
    // True when the mouse state last changed because of a touch (so a pointer system can tell the
    // simulated mouse from a real one).
    static bool mouseDrivenByTouch();
    static bool simulateMouseWithTouches();
    static void setSimulateMouseWithTouches(bool simulate);

    // Where sources queue their events. Attaches to the running engine if needed.
    static InputQueue& Script();
    static InputQueue& Feed() { return Script(); }

    // Makes the current engine apply the queue in its Input phase (once per engine; repeated calls
    // do nothing). Input reads and Script() call it, so users rarely need to.
    static void EnsureAttached();
    // Applies one frame of queued events now (what the Input phase does).
    static void ProcessFrame();
    // Forgets all state and queued events.
    static void Reset();
};

}  // namespace vanta

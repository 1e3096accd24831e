#pragma once
// Tweens: a value moved from where it is to an end value over time, read through a getter and
// written through a setter, plus sequences that lay tweens, pauses and calls on one timeline.
//
// Lifecycle of a tween:
//   created    `Tween::To` (or `Sequence::Create`) registers it with the manager; it is playing.
//   delay      the first `SetDelay` seconds pass without touching the value.
//   start      on the first step after the delay the start value is read from the getter (so a
//              tween created now and delayed starts from wherever the value is then); OnStart runs.
//   steps      each `TweenManager::Update` advances it by the frame time (scaled, or unscaled after
//              `SetUpdate(true)`), writes the eased value, then runs OnUpdate; OnStepComplete runs at
//              the end of each loop.
//   complete   at the end of the last loop the end value is written exactly and OnComplete runs once.
//   killed     a completed tween is killed at once: OnKill runs, it leaves the manager, and its
//              callbacks, getter and setter are released. `IsActive()` is false from then on.
// A tween created during an Update (from a callback) takes its first step on the next Update, so a
// zero-duration tween completes on the next Update.
//
// Guarantees:
//   - Everything runs on the main thread, inside `TweenManager::Update` or inside the call that
//     asked for it (`Complete`, `Kill(true)`).
//   - A callback may kill or create any tween, its own included.
//   - A callback, getter or setter that throws is logged and its tween is killed.
//   - `SetLink(alive)`: before every step the link is asked; when it answers false the tween is
//     killed silently: no value is written and no callback runs (its object is gone).
//   - Killing never writes the value; `Kill(true)` and `Complete()` first jump to the end.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/scene/Object.h"
#include "engine/tween/Ease.h"

namespace vanta {

class Tween;
class Sequence;
class TweenManager;
using TweenPtr = std::shared_ptr<Tween>;
using SequencePtr = std::shared_ptr<Sequence>;

enum class LoopType {
    Restart,  // each loop runs from the start value again
    Yoyo,     // every second loop runs backwards
};

class Tween : public std::enable_shared_from_this<Tween> {
public:
    using Callback = std::function<void()>;

    static TweenPtr To(std::function<float()> getter, std::function<void(float)> setter, float end,
                       float duration);
    static TweenPtr To(std::function<glm::vec2()> getter, std::function<void(const glm::vec2&)> setter,
                       glm::vec2 end, float duration);
    static TweenPtr To(std::function<glm::vec3()> getter, std::function<void(const glm::vec3&)> setter,
                       glm::vec3 end, float duration);
    // Colours are vec4 (r, g, b, a); a fade is a tween of the alpha alone or of the whole colour.
    static TweenPtr To(std::function<glm::vec4()> getter, std::function<void(const glm::vec4&)> setter,
                       glm::vec4 end, float duration);
    // Rotations go the shortest way round (spherical interpolation). Relative: end = start * end.
    static TweenPtr To(std::function<glm::quat()> getter, std::function<void(const glm::quat&)> setter,
                       glm::quat end, float duration);
    // A float from `from` to `to`, handed to `onValue` at each step; nothing is read back.
    static TweenPtr Value(float from, float to, float duration, std::function<void(float)> onValue);
    // Runs `callback` once after `seconds`; a tween without a value.
    static TweenPtr DelayedCall(float seconds, Callback callback);

    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;
    virtual ~Tween();

    // Settings take effect until the tween starts; changing them later is allowed but not smooth.
    TweenPtr SetEase(int code);
    TweenPtr SetEase(Ease ease) { return SetEase(static_cast<int>(ease)); }
    TweenPtr SetDelay(float seconds);
    // count: number of runs (1 = once); -1 runs for ever. Zero or other negatives mean once.
    TweenPtr SetLoops(int count, LoopType type = LoopType::Restart);
    TweenPtr SetUpdate(bool ignoreTimeScale);
    TweenPtr SetTarget(const void* target);
    // The end value is an offset from the start value (added; for rotations, applied after it).
    TweenPtr SetRelative(bool relative = true);
    TweenPtr SetLink(std::function<bool()> alive);

    TweenPtr OnStart(Callback callback);
    TweenPtr OnUpdate(Callback callback);
    TweenPtr OnStepComplete(Callback callback);
    TweenPtr OnComplete(Callback callback);
    TweenPtr OnKill(Callback callback);

    // complete = true: jump to the end first (end value, OnComplete), then kill.
    void Kill(bool complete = false);
    // Jumps to the end of the last loop (an endless tween: of the current loop), runs OnComplete,
    // and kills the tween.
    void Complete();
    void Pause();
    void Play();

    bool IsActive() const { return !killed_; }
    bool IsPlaying() const { return !killed_ && !paused_; }
    bool IsComplete() const { return completed_; }
    // Seconds played, without the delay, counting finished loops.
    float Elapsed() const { return static_cast<float>(position_); }
    // Seconds of one loop.
    float Duration() const { return duration_; }
    int Loops() const { return loops_; }
    std::int64_t CompletedLoops() const { return completedLoops_; }
    const void* Target() const { return target_; }
    bool IgnoresTimeScale() const { return ignoreTimeScale_; }

protected:
    explicit Tween(float duration);
    void Register();

    // Reads the start value. Called once, at the first step after the delay.
    virtual void Begin() {}
    // Shows the tween at `position` seconds into loop number `loop` (already mirrored on backward
    // yoyo loops).
    virtual void Render(double position, std::int64_t loop);
    virtual void ReleaseResources();
    virtual void KillChildren(bool notify) { (void)notify; }
    // Called on the children of a sequence when a new pass of the sequence begins.
    void Rewind();

    float EasedFraction(double position) const;
    bool Relative() const { return relative_; }
    double TotalLength() const;
    // Runs user code; false when it threw, in which case the tween has been killed.
    bool Invoke(const char* what, const std::function<void()>& body);

    float duration_ = 0.0f;

private:
    friend class TweenManager;
    friend class Sequence;
    friend class TweenBusy;

    // One frame of a top-level tween.
    void Step(double delta);
    // Moves to `position` seconds (without delay) and runs what that crosses.
    void GoTo(double position);
    bool EnsureStarted();
    bool LinkAlive();
    void KillSilently();
    void FinishKill(bool notify);
    void RunCallback(const char* what, const Callback& callback);

    float delay_ = 0.0f;
    double delayElapsed_ = 0.0;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    int easeCode_ = 0;
    bool ignoreTimeScale_ = false;
    bool relative_ = false;
    const void* target_ = nullptr;
    std::function<bool()> link_;
    Callback onStart_, onUpdate_, onStepComplete_, onComplete_, onKill_;

    double position_ = 0.0;
    std::int64_t completedLoops_ = 0;
    bool started_ = false;
    bool paused_ = false;
    bool completed_ = false;
    bool killed_ = false;
    int busy_ = 0;            // depth of user code running on this tween's behalf
    Sequence* owner_ = nullptr;  // set while the tween belongs to a sequence
};

// Tweens, pauses and calls on one timeline. Append places after everything so far, Join at the
// start of the last appended item, Insert at a given time. A tween given to a sequence belongs to
// it: it is no longer stepped on its own, its delay shifts its place on the timeline, and it is
// killed with the sequence. Build the whole sequence before it takes its first step; items added
// later are refused with a warning. Calls run when the timeline crosses their time going forwards
// (backward yoyo passes do not run them again). An endless tween cannot be placed in a sequence; it
// is placed as one loop.
class Sequence final : public Tween {
public:
    static SequencePtr Create();

    SequencePtr Append(const TweenPtr& tween);
    SequencePtr Join(const TweenPtr& tween);
    SequencePtr Insert(float at, const TweenPtr& tween);
    SequencePtr AppendInterval(float seconds);
    SequencePtr PrependInterval(float seconds);
    SequencePtr AppendCallback(Callback callback);
    SequencePtr InsertCallback(float at, Callback callback);

    // Only Create() can make the key: a sequence must be shared and registered.
    class Key {
        friend class Sequence;
        Key() = default;
    };
    explicit Sequence(Key);

private:
    struct Item {
        double at = 0.0;
        TweenPtr tween;     // or
        Callback callback;
    };

    bool RefusedAfterStart() const;
    bool Accepts(const TweenPtr& tween);
    void Place(double at, const TweenPtr& tween);
    void PlaceCallback(double at, Callback callback);
    void Render(double position, std::int64_t loop) override;
    void RenderSpan(double from, double to);
    void ReleaseResources() override;
    void KillChildren(bool notify) override;
    SequencePtr Self();

    std::vector<Item> items_;
    double lastAppendAt_ = 0.0;
    double lastPosition_ = -1.0;  // below 0: the current pass has not rendered yet
    std::int64_t lastLoop_ = -1;
};

// All running tweens of the process.
class TweenManager {
public:
    static TweenManager& Instance();

    // Steps every tween by this frame's time (vanta::Time); the frame loop calls it once per frame
    // after the Update phase.
    void Update();
    void Update(float scaledDelta, float unscaledDelta);

    // Kills every tween whose target is `target`. OnComplete does not run unless `complete` is
    // true (then each jumps to its end first). Returns how many were killed. Tweens inside a
    // sequence are reached through their sequence's target only.
    int KillAll(const void* target, bool complete = false);
    int KillEverything(bool complete = false);
    bool IsTweening(const void* target) const;
    int ActiveCount() const;

    // The curve of tweens that never had SetEase.
    int DefaultEase() const { return defaultEase_; }
    void SetDefaultEase(int code) { defaultEase_ = code; }

private:
    friend class Tween;
    friend class Sequence;
    TweenManager() = default;
    void Add(TweenPtr tween);
    void Sweep();

    std::vector<TweenPtr> tweens_;
    int updating_ = 0;
    bool needsSweep_ = false;
    int defaultEase_ = static_cast<int>(Ease::OutQuad);
};

// Makes `target` the tween's target (TweenManager::KillAll(&target) stops it) and links the tween
// to the target's life, so a destroyed target is never touched again.
TweenPtr LinkTo(const TweenPtr& tween, const Object& target);

}  // namespace vanta

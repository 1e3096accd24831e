/*
 * Runs value tweens, timers and sequences, advanced by a shared manager. The manager steps each
 * top-level tween; Step spends the delay and hands a position to GoTo, which works out loop and
 * direction, calls Render and then the callbacks. A sequence is itself a tween whose Render moves
 * its children with GoTo, so they leave the manager's list. User code may kill or create tweens
 * while it runs, so GoTo tests killed_ after calling out, callbacks are released only when none is
 * running, and the list is swept only outside an update.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace vanta {
namespace {

// Also works past the ends: from 0 to 10 a fraction of 1.1 gives 11, which the overshooting curves
// need.
template <class T>
T Interpolate(const T& from, const T& to, float fraction) {
    return from + (to - from) * fraction;
}

template <>
glm::quat Interpolate(const glm::quat& from, const glm::quat& to, float fraction) {
    // glm's slerp takes the short way round and extrapolates for the overshooting curves.
    return glm::slerp(from, to, fraction);
}

template <class T>
T Offset(const T& start, const T& offset) {
    return start + offset;
}

// Multiplying on the right applies the offset in the start rotation's own frame. Quaternion
// products do not commute, so the order matters.
template <>
glm::quat Offset(const glm::quat& start, const glm::quat& offset) {
    return start * offset;
}

template <class T>
class ValueTween final : public Tween {
public:
    ValueTween(std::function<T()> getter, std::function<void(const T&)> setter, T end, float duration)
        : Tween(duration), getter_(std::move(getter)), setter_(std::move(setter)), end_(end) {}

private:
    // Runs once, from the first GoTo, so the start value is the one found then and not the one at
    // creation. A relative end is added to it: start 3 and end 5 aim for 8. Without a getter
    // start_ keeps its initial value.
    void Begin() override {
        if (getter_) start_ = getter_();
        goal_ = Relative() ? Offset(start_, end_) : end_;
    }
    void Render(double position, std::int64_t) override {
        if (setter_) setter_(Interpolate(start_, goal_, EasedFraction(position)));
    }
    // Frees whatever the getter and setter captured, even while someone still holds the dead
    // tween.
    void ReleaseResources() override {
        getter_ = nullptr;
        setter_ = nullptr;
        Tween::ReleaseResources();
    }

    std::function<T()> getter_;
    std::function<void(const T&)> setter_;
    T end_;
    T start_{};
    T goal_{};
};

// A tween with no value: the timing and callbacks alone.
class WaitTween final : public Tween {
public:
    explicit WaitTween(float duration) : Tween(duration) {}
};

template <class T>
TweenPtr MakeValueTween(std::function<T()> getter, std::function<void(const T&)> setter, T end, float duration) {
    auto tween = std::make_shared<ValueTween<T>>(std::move(getter), std::move(setter), end, duration);
    return tween;
}

// NaN, infinite and negative lengths become 0, so a length that has passed through here is finite
// and not negative.
float SanitizedSeconds(float seconds) { return std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f; }

}  // namespace

// ----------------------------------------------------------------------------------------------
// Tween

// Counts user code running for a tween, so that its callbacks (and a sequence's children) are
// released only once nothing of it is on the stack any more.
class TweenBusy {
public:
    explicit TweenBusy(Tween& tween) : tween_(tween) { ++tween_.busy_; }
    ~TweenBusy() {
        // Guards nest, since GoTo holds one while Invoke takes another. The count reaches 0 only
        // in the outermost, so a tween killed in its own callback is released after GoTo has
        // finished with it.
        if (--tween_.busy_ == 0 && tween_.killed_) tween_.ReleaseResources();
    }
    TweenBusy(const TweenBusy&) = delete;
    TweenBusy& operator=(const TweenBusy&) = delete;

private:
    Tween& tween_;
};

Tween::Tween(float duration) : duration_(SanitizedSeconds(duration)) {}

Tween::~Tween() = default;

TweenPtr Tween::To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration) {
    std::function<void(const float&)> write;
    // ValueTween wants a setter that takes const float&, so the plain one is wrapped. An empty
    // setter is left empty, because a wrapper round it would pass Render's test and then fail when
    // called.
    if (setter) write = [setter = std::move(setter)](const float& value) { setter(value); };
    auto tween = MakeValueTween<float>(std::move(getter), std::move(write), end, duration);
    tween->Register();
    return tween;
}

TweenPtr Tween::To(std::function<glm::vec2()> getter, std::function<void(const glm::vec2&)> setter, glm::vec2 end,
                   float duration) {
    auto tween = MakeValueTween<glm::vec2>(std::move(getter), std::move(setter), end, duration);
    tween->Register();
    return tween;
}

TweenPtr Tween::To(std::function<glm::vec3()> getter, std::function<void(const glm::vec3&)> setter, glm::vec3 end,
                   float duration) {
    auto tween = MakeValueTween<glm::vec3>(std::move(getter), std::move(setter), end, duration);
    tween->Register();
    return tween;
}

TweenPtr Tween::To(std::function<glm::vec4()> getter, std::function<void(const glm::vec4&)> setter, glm::vec4 end,
                   float duration) {
    auto tween = MakeValueTween<glm::vec4>(std::move(getter), std::move(setter), end, duration);
    tween->Register();
    return tween;
}

TweenPtr Tween::To(std::function<glm::quat()> getter, std::function<void(const glm::quat&)> setter, glm::quat end,
                   float duration) {
    auto tween = MakeValueTween<glm::quat>(std::move(getter), std::move(setter), end, duration);
    tween->Register();
    return tween;
}

TweenPtr Tween::Value(float from, float to, float duration, std::function<void(float)> onValue) {
    return To([from] { return from; }, std::move(onValue), to, duration);
}

// The wait is all delay: the tween has length 0, so it completes in the step in which the delay
// runs out. With a delay of 0 that is its first step, not this call.
TweenPtr Tween::DelayedCall(float seconds, Callback callback) {
    auto tween = std::make_shared<WaitTween>(0.0f);
    tween->Register();
    tween->SetDelay(seconds);
    tween->OnComplete(std::move(callback));
    return tween;
}

// Must run after make_shared has returned, because shared_from_this needs an owning pointer; a
// constructor could not do this.
void Tween::Register() { TweenManager::Instance().Add(shared_from_this()); }

TweenPtr Tween::SetEase(int code) {
    easeCode_ = code;
    return shared_from_this();
}

TweenPtr Tween::SetDelay(float seconds) {
    delay_ = SanitizedSeconds(seconds);
    return shared_from_this();
}

TweenPtr Tween::SetLoops(int count, LoopType type) {
    // Only -1 means endless. Other counts are raised to at least 1, so 0 and -5 both play once.
    loops_ = count == -1 ? -1 : std::max(1, count);
    loopType_ = type;
    return shared_from_this();
}

TweenPtr Tween::SetUpdate(bool ignoreTimeScale) {
    ignoreTimeScale_ = ignoreTimeScale;
    return shared_from_this();
}

TweenPtr Tween::SetTarget(const void* target) {
    target_ = target;
    return shared_from_this();
}

TweenPtr Tween::SetRelative(bool relative) {
    relative_ = relative;
    return shared_from_this();
}

TweenPtr Tween::SetLink(std::function<bool()> alive) {
    link_ = std::move(alive);
    return shared_from_this();
}

TweenPtr Tween::OnStart(Callback callback) {
    onStart_ = std::move(callback);
    return shared_from_this();
}

TweenPtr Tween::OnUpdate(Callback callback) {
    onUpdate_ = std::move(callback);
    return shared_from_this();
}

TweenPtr Tween::OnStepComplete(Callback callback) {
    onStepComplete_ = std::move(callback);
    return shared_from_this();
}

TweenPtr Tween::OnComplete(Callback callback) {
    onComplete_ = std::move(callback);
    return shared_from_this();
}

TweenPtr Tween::OnKill(Callback callback) {
    onKill_ = std::move(callback);
    return shared_from_this();
}

// Step checks this flag but GoTo and Complete do not, so a paused tween can still be completed by
// hand.
void Tween::Pause() { paused_ = true; }
void Tween::Play() { paused_ = false; }

// Covers all loops but not the delay. For an endless tween it is infinite, so a finite position in
// GoTo does not reach the end.
double Tween::TotalLength() const {
    if (loops_ < 0) return std::numeric_limits<double>::infinity();
    return static_cast<double>(duration_) * loops_;
}

float Tween::EasedFraction(double position) const {
    // Avoids a division by 0 and puts a tween of no length straight at its goal.
    if (duration_ <= 0.0f) return 1.0f;
    const int code = easeCode_ == 0 ? TweenManager::Instance().DefaultEase() : easeCode_;
    return EvaluateEase(code, static_cast<float>(position / duration_));
}

void Tween::Render(double, std::int64_t) {}

void Tween::ReleaseResources() {
    link_ = nullptr;
    onStart_ = nullptr;
    onUpdate_ = nullptr;
    onStepComplete_ = nullptr;
    onComplete_ = nullptr;
    onKill_ = nullptr;
}

// Clears the progress but leaves started_ set, so a replay keeps its start value and does not call
// OnStart again.
void Tween::Rewind() {
    position_ = 0.0;
    completedLoops_ = 0;
    completed_ = false;
}

// Runs user code under a busy guard. When RunGuarded reports a failure the tween is killed, with
// OnKill still called, so the failing code does not run again on the next frame. Returns false
// only for such a failure; a body that kills the tween still returns true, so callers test killed_
// as well.
bool Tween::Invoke(const char* what, const std::function<void()>& body) {
    TweenBusy busy(*this);
    if (RunGuarded(what, body)) return true;
    if (!killed_) FinishKill(true);
    return false;
}

void Tween::RunCallback(const char* what, const Callback& callback) {
    if (!callback) return;
    // A copy: the callback may replace itself (or be released) while it runs.
    Callback copy = callback;
    Invoke(what, copy);
}

// A link that fails to answer counts as dead. The kill is silent, so OnKill does not run for an
// object that may be gone.
bool Tween::LinkAlive() {
    if (!link_) return true;
    bool alive = false;
    auto link = link_;
    if (!RunGuarded("Tween link", [&] { alive = link(); })) alive = false;
    if (!alive) KillSilently();
    return alive;
}

// started_ is set before Begin, so a getter that moves its own tween does not start it a second
// time. False means that the tween was killed while starting and the caller must stop.
bool Tween::EnsureStarted() {
    if (started_) return true;
    started_ = true;
    if (!Invoke("Tween start", [this] { Begin(); })) return false;
    RunCallback("Tween OnStart", onStart_);
    return !killed_;
}

void Tween::Step(double delta) {
    if (killed_ || paused_) return;
    if (!LinkAlive()) return;
    // Time left over after the delay is passed on: with a delay of 1, 0.9 elapsed and a step of
    // 0.25, the tween moves by 0.15.
    if (delayElapsed_ < delay_) {
        delayElapsed_ += delta;
        if (delayElapsed_ < delay_) return;
        delta = delayElapsed_ - delay_;
    }
    GoTo(position_ + delta);
}

// Puts the tween at an absolute position counted across its loops, forwards or backwards. The
// order is setter, OnUpdate, OnStepComplete, OnComplete, then the kill of a top-level tween;
// killed_ is tested in between because each of them may end the tween.
void Tween::GoTo(double position) {
    if (killed_) return;
    // Declared before the guard, as locals are destroyed in reverse: the tween must outlive its
    // TweenBusy.
    auto keepAlive = shared_from_this();
    TweenBusy busy(*this);
    if (owner_ && !LinkAlive()) return;  // top-level tweens ask in Step
    if (!EnsureStarted()) return;

    const std::int64_t loopCount = loops_ < 0 ? std::numeric_limits<std::int64_t>::max() : loops_;
    bool reachedEnd = false;
    std::int64_t loop = 0;
    double local = 0.0;
    if (duration_ <= 0.0f) {
        // Nothing to play: it ends at once, whatever the loops say (an endless empty tween would
        // otherwise end never and loop for ever within one frame).
        position = 0.0;
        reachedEnd = true;
    } else {
        position = std::max(0.0, position);
        const double total = TotalLength();
        if (position >= total) {
            position = total;
            reachedEnd = true;
            // The end belongs to the last loop and not to the start of one more: with duration 2
            // and 3 loops, position 6 gives loop 2 and local 2.
            loop = loopCount - 1;
            local = duration_;
        } else {
            // With duration 2, position 5 gives loop 2 and local 1.
            loop = static_cast<std::int64_t>(std::floor(position / duration_));
            local = position - static_cast<double>(loop) * duration_;
        }
    }
    position_ = position;

    // Odd yoyo loops run back: with duration 2, local 0.5 in loop 1 is shown as 1.5.
    const bool backwards = loopType_ == LoopType::Yoyo && loop % 2 == 1;
    const double shown = backwards ? duration_ - local : local;
    if (!Invoke("Tween setter", [&] { Render(shown, loop); }) || killed_) return;
    RunCallback("Tween OnUpdate", onUpdate_);
    if (killed_) return;

    // The number of loops finished at this position. A long step may finish several, and
    // OnStepComplete then runs once for each; a move backwards just lowers the count.
    const std::int64_t finished = reachedEnd ? (duration_ <= 0.0f ? 1 : loopCount) : loop;
    if (!onStepComplete_ || finished < completedLoops_) {
        completedLoops_ = finished;
    } else {
        while (completedLoops_ < finished) {
            // Raised before the call, so a callback that moves the tween finds this loop already
            // counted.
            ++completedLoops_;
            RunCallback("Tween OnStepComplete", onStepComplete_);
            if (killed_) return;
        }
    }

    // completed_ keeps OnComplete from running again when a finished child is put at its end once
    // more.
    if (reachedEnd && !completed_) {
        completed_ = true;
        RunCallback("Tween OnComplete", onComplete_);
        if (killed_) return;
        // A sequence keeps its finished children: a restarting loop plays them again.
        if (!owner_) FinishKill(true);
    }
}

// Jumps to the end without waiting for a remaining delay. GoTo still runs the start, update and
// completion callbacks on the way.
void Tween::Complete() {
    if (killed_) return;
    auto keepAlive = shared_from_this();
    TweenBusy busy(*this);
    if (!LinkAlive()) return;
    if (loops_ < 0) {
        // An endless tween ends with the loop it is in.
        const std::int64_t current = completedLoops_ + 1;
        // With 3 loops finished, loops_ becomes 4. The cap keeps the 64-bit count within int.
        loops_ = static_cast<int>(std::min<std::int64_t>(current, std::numeric_limits<int>::max()));
    }
    GoTo(TotalLength());
}

void Tween::Kill(bool complete) {
    if (killed_) return;
    auto keepAlive = shared_from_this();
    // Completing normally kills a top-level tween already; a sequence's child survives it and is
    // killed below.
    if (complete) {
        Complete();
        if (killed_) return;
    }
    FinishKill(true);
}

void Tween::KillSilently() {
    if (!killed_) FinishKill(false);
}

// killed_ is set before any user code runs, so a callback that kills the tween again returns at
// once. Children end first, then OnKill runs, and then the manager is asked to drop the tween.
void Tween::FinishKill(bool notify) {
    if (killed_) return;
    killed_ = true;
    TweenBusy busy(*this);  // releases the callbacks on the way out, unless user code is running
    KillChildren(notify);
    if (notify) RunCallback("Tween OnKill", onKill_);
    // A child is held by its sequence, so the manager has nothing to drop for it. During an update
    // Sweep returns at once, and the flag leaves the work to the end of Update.
    if (!owner_) {
        auto& manager = TweenManager::Instance();
        manager.needsSweep_ = true;
        manager.Sweep();
    }
}

// ----------------------------------------------------------------------------------------------
// Sequence

Sequence::Sequence(Key) : Tween(0.0f) {}

SequencePtr Sequence::Create() {
    auto sequence = std::make_shared<Sequence>(Key{});
    sequence->Register();
    return sequence;
}

SequencePtr Sequence::Self() { return std::static_pointer_cast<Sequence>(shared_from_this()); }

// Keeps the rule RenderSpan depends on, that no items are added once playing has begun. A killed
// sequence refuses too.
bool Sequence::RefusedAfterStart() const {
    if (!started_ && !killed_) return false;
    Log::Warning("Sequence: items can only be added before the sequence starts");
    return true;
}

bool Sequence::Accepts(const TweenPtr& tween) {
    if (RefusedAfterStart()) return false;
    if (!tween) {
        Log::Warning("Sequence: no tween to add");
        return false;
    }
    if (tween->owner_ || tween->started_ || tween->killed_) {
        Log::Warning("Sequence: a tween that has started, ended or belongs to a sequence cannot be added");
        return false;
    }
    // Walks outward through the owners, so neither this sequence nor one that holds it, however
    // far out, can be put inside.
    for (const Tween* outer = this; outer; outer = outer->owner_) {
        if (outer == tween.get()) {
            Log::Warning("Sequence: a sequence cannot contain itself");
            return false;
        }
    }
    return true;
}

// Takes the tween over from the manager. Its delay becomes part of the start time, because
// children are moved by GoTo, which knows no delays. Placed at 2 with a delay of 0.5 and a length
// of 1, it starts at 2.5 and the sequence lasts at least 3.5.
void Sequence::Place(double at, const TweenPtr& tween) {
    tween->owner_ = this;
    TweenManager::Instance().needsSweep_ = true;  // it leaves the manager's own list
    if (tween->loops_ < 0) {
        Log::Warning("Sequence: an endless tween plays one loop inside a sequence");
        tween->loops_ = 1;
    }
    const double start = std::max(0.0, at) + tween->delay_;
    tween->delay_ = 0.0f;
    tween->delayElapsed_ = 0.0;
    Item item;
    item.at = start;
    item.tween = tween;
    // upper_bound puts the item behind others with the same time, so items that start together
    // play in the order they were added.
    auto place = std::upper_bound(items_.begin(), items_.end(), start,
                                  [](double time, const Item& other) { return time < other.at; });
    items_.insert(place, std::move(item));
    duration_ = std::max(duration_, static_cast<float>(start + tween->TotalLength()));
}

void Sequence::PlaceCallback(double at, Callback callback) {
    Item item;
    item.at = std::max(0.0, at);
    item.callback = std::move(callback);
    auto place = std::upper_bound(items_.begin(), items_.end(), item.at,
                                  [](double time, const Item& other) { return time < other.at; });
    items_.insert(place, std::move(item));
    // A callback beyond the end lengthens the sequence; otherwise its time would not be reached.
    duration_ = std::max(duration_, static_cast<float>(item.at));
}

SequencePtr Sequence::Append(const TweenPtr& tween) {
    if (Accepts(tween)) {
        // Kept for Join, without the tween's own delay. Appending lengths 2 and 1 puts the second
        // at 2, and a Join after that is placed at 2 as well.
        lastAppendAt_ = duration_;
        Place(lastAppendAt_, tween);
    }
    return Self();
}

SequencePtr Sequence::Join(const TweenPtr& tween) {
    if (Accepts(tween)) Place(lastAppendAt_, tween);
    return Self();
}

SequencePtr Sequence::Insert(float at, const TweenPtr& tween) {
    if (Accepts(tween)) Place(SanitizedSeconds(at), tween);
    return Self();
}

// Only the length grows, so the next Append starts after the gap while Join still goes beside the
// last appended tween.
SequencePtr Sequence::AppendInterval(float seconds) {
    if (RefusedAfterStart()) return Self();
    duration_ += SanitizedSeconds(seconds);
    return Self();
}

SequencePtr Sequence::PrependInterval(float seconds) {
    if (RefusedAfterStart()) return Self();
    const float shift = SanitizedSeconds(seconds);
    // Shifting all items by the same amount keeps them sorted. lastAppendAt_ has to move along, or
    // a later Join would land too early.
    for (auto& item : items_) item.at += shift;
    lastAppendAt_ += shift;
    duration_ += shift;
    return Self();
}

SequencePtr Sequence::AppendCallback(Callback callback) {
    if (!RefusedAfterStart() && callback) PlaceCallback(duration_, std::move(callback));
    return Self();
}

SequencePtr Sequence::InsertCallback(float at, Callback callback) {
    if (!RefusedAfterStart() && callback) PlaceCallback(SanitizedSeconds(at), std::move(callback));
    return Self();
}

// The position arrives already mirrored by GoTo, so within an odd yoyo loop it falls from step to
// step and RenderSpan runs backwards.
void Sequence::Render(double position, std::int64_t loop) {
    if (loop != lastLoop_) {
        if (lastLoop_ >= 0) {
            // Finish the pass that ended within this frame before the next one begins.
            const bool lastBackwards = loopType_ == LoopType::Yoyo && lastLoop_ % 2 == 1;
            RenderSpan(lastPosition_, lastBackwards ? 0.0 : static_cast<double>(duration_));
            if (killed_) return;
        }
        // Restart plays every item again from its start; yoyo turns round where it is, and each
        // child may complete once more on the way.
        for (auto& item : items_) {
            if (!item.tween) continue;
            if (loopType_ == LoopType::Restart) {
                item.tween->Rewind();
            } else {
                item.tween->completed_ = false;
            }
        }
        // Below 0, so that a callback at time 0 lies after it and runs again in the new pass.
        if (loopType_ == LoopType::Restart) lastPosition_ = -1.0;
        lastLoop_ = loop;
    }
    RenderSpan(lastPosition_, position);
}

// Moves the children from one time of the sequence to another. Forwards they go in order of start;
// backwards in reverse, so that when two tweens drive the same value the earlier one writes last.
// Children killed on their own are passed over.
void Sequence::RenderSpan(double from, double to) {
    // Items are fixed once the sequence has started, so indexes stay valid while user code runs.
    if (to >= from) {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const Item& item = items_[i];
            if (!item.tween) {
                // Open at `from` and closed at `to`: a step from 1 to 2 runs a callback at 2, and
                // the next step from 2 to 3 does not repeat it.
                if (item.at > from && item.at <= to) {
                    RunCallback("Sequence callback", item.callback);
                    if (killed_) return;
                }
                continue;
            }
            Tween& child = *item.tween;
            if (child.killed_ || item.at > to) continue;
            const double childTotal = child.TotalLength();
            // A child that ends within the span is put at its end and not past it: starting at 1
            // with length 2, it gets 2 when `to` is 5.
            const double local = std::min(to - item.at, childTotal);
            // A finished child is not moved again, so its setter and OnUpdate stop running.
            if (child.completed_ && local >= childTotal) continue;
            child.GoTo(local);
            if (killed_) return;
        }
    } else {
        for (std::size_t i = items_.size(); i-- > 0;) {
            const Item& item = items_[i];
            // Callbacks run only on the way forwards.
            if (!item.tween) continue;
            Tween& child = *item.tween;
            // A child that has not started has no start value to return to, and one that begins at
            // or after `from` lies outside the span.
            if (child.killed_ || !child.started_ || item.at >= from) continue;
            // When `to` is before the child's start this gives 0, which takes the child back to
            // its beginning.
            const double local = std::clamp(to - item.at, 0.0, child.TotalLength());
            if (local >= child.position_) continue;  // already there or before it
            child.GoTo(local);
            if (killed_) return;
        }
    }
    lastPosition_ = to;
}

// The items stay in the list here, as user code of this sequence may still be running;
// ReleaseResources clears them later.
void Sequence::KillChildren(bool notify) {
    for (auto& item : items_) {
        if (item.tween && !item.tween->killed_) item.tween->FinishKill(notify);
    }
}

void Sequence::ReleaseResources() {
    items_.clear();
    Tween::ReleaseResources();
}

// The link holds a weak pointer to the lifetime record, so it can be asked after the object is
// gone and does not keep the record alive. It needs both the record and its flag, since others may
// still hold the record.
TweenPtr LinkTo(const TweenPtr& tween, const Object& target) {
    std::weak_ptr<const Lifetime> life = target.lifetime();
    return tween->SetTarget(&target)->SetLink([life] {
        auto alive = life.lock();
        return alive && alive->alive;
    });
}

// ----------------------------------------------------------------------------------------------
// TweenManager

TweenManager& TweenManager::Instance() {
    static TweenManager manager;
    return manager;
}

void TweenManager::Add(TweenPtr tween) { tweens_.push_back(std::move(tween)); }

void TweenManager::Update() { Update(Time::deltaTime(), Time::unscaledDeltaTime()); }

void TweenManager::Update(float scaledDelta, float unscaledDelta) {
    // A negative or non-finite frame time counts as 0, so tweens neither run backwards nor get a
    // position of NaN.
    const double scaled = std::isfinite(scaledDelta) ? std::max(0.0f, scaledDelta) : 0.0;
    const double unscaled = std::isfinite(unscaledDelta) ? std::max(0.0f, unscaledDelta) : 0.0;
    ++updating_;
    // Tweens created by callbacks land behind `count` and take their first step next frame.
    const std::size_t count = tweens_.size();
    // Goes by index with a copied pointer: callbacks may add tweens and move the vector's storage,
    // and the copy keeps the tween alive during its step. updating_ holds Sweep off, so the first
    // `count` entries stay in place.
    for (std::size_t i = 0; i < count; ++i) {
        TweenPtr tween = tweens_[i];
        if (tween->killed_ || tween->owner_) continue;
        tween->Step(tween->ignoreTimeScale_ ? unscaled : scaled);
    }
    --updating_;
    Sweep();
}

void TweenManager::Sweep() {
    if (!needsSweep_ || updating_ > 0) return;
    // Cleared before anything is destroyed: a destructor that kills another tween sets it again,
    // and that request must not be lost.
    needsSweep_ = false;
    auto gone = std::stable_partition(tweens_.begin(), tweens_.end(),
                                      [](const TweenPtr& tween) { return !tween->killed_ && !tween->owner_; });
    // Destroy the dropped tweens only once the list is whole again: their captured objects may
    // reach back into the manager from their destructors.
    std::vector<TweenPtr> dropped(std::make_move_iterator(gone), std::make_move_iterator(tweens_.end()));
    tweens_.erase(gone, tweens_.end());
}

// Matches are copied out first, since Kill runs user code and may sweep the list. One that a
// callback has killed in the meantime is not counted. Children are not matched by their own
// target; they end with their sequence.
int TweenManager::KillAll(const void* target, bool complete) {
    if (!target) return 0;
    std::vector<TweenPtr> matches;
    for (const auto& tween : tweens_) {
        if (!tween->killed_ && !tween->owner_ && tween->target_ == target) matches.push_back(tween);
    }
    int killed = 0;
    for (const auto& tween : matches) {
        if (tween->killed_) continue;
        tween->Kill(complete);
        ++killed;
    }
    return killed;
}

// Tweens created by callbacks during the loop are not among the copied ones, so they stay alive.
int TweenManager::KillEverything(bool complete) {
    std::vector<TweenPtr> matches;
    for (const auto& tween : tweens_) {
        if (!tween->killed_ && !tween->owner_) matches.push_back(tween);
    }
    int killed = 0;
    for (const auto& tween : matches) {
        if (tween->killed_) continue;
        tween->Kill(complete);
        ++killed;
    }
    return killed;
}

// Paused and delayed tweens count as well, but children of a sequence do not.
bool TweenManager::IsTweening(const void* target) const {
    if (!target) return false;
    return std::any_of(tweens_.begin(), tweens_.end(), [target](const TweenPtr& tween) {
        return !tween->killed_ && !tween->owner_ && tween->target_ == target;
    });
}

// Killed tweens and those taken over by a sequence may stay in the list until the next sweep, so
// its size alone would be too high.
int TweenManager::ActiveCount() const {
    return static_cast<int>(std::count_if(tweens_.begin(), tweens_.end(), [](const TweenPtr& tween) {
        return !tween->killed_ && !tween->owner_;
    }));
}

}  // namespace vanta

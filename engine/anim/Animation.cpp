/*
 * Moves the playing clip states forward, fires the events they cross, writes their curves to the
 * object, then runs the listener passes. Update calls Advance, which takes each playing state
 * through AdvanceState (FireEvents, AddRootMotion, Sample) and ends in RunPasses. The states share
 * rootMove_ and rootTurn_, which Advance clears at the start of a frame and RunPasses turns into
 * the public deltas. Events and listeners run outside code that may destroy the player, so a Ref
 * to it is tested after such calls before a member is used again.
 */
#include "engine/anim/Animation.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace vanta {

namespace {
// A clip shorter than this cannot loop (it would spin the loop below forever).
constexpr float kMinLoopLength = 1e-4f;
// Cycles one frame may wrap through; more means a huge frame, whose extra cycles are skipped.
constexpr int kMaxCyclesPerFrame = 64;

// An empty path means the object itself. The test relies on the enum's order: scale lies between
// position and the Euler angles, so the object's scale curves are not root motion and Sample goes
// on writing them.
bool IsRootMotion(const CurveBinding& binding) {
    if (!binding.path.empty()) return false;
    const auto p = binding.property;
    return p <= AnimatedProperty::LocalPositionZ || p >= AnimatedProperty::LocalEulerX;
}

struct RootPose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// The root's pose as the clip alone gives it: parts without a curve are 0 (identity rotation).
RootPose ClipRootPose(const AnimationClip& clip, float time) {
    RootPose pose;
    glm::vec4 parts(0.0f, 0.0f, 0.0f, 1.0f);
    glm::vec3 euler(0.0f);
    bool quaternion = false, eulerCurve = false;
    for (auto& binding : clip.curves) {
        if (!IsRootMotion(binding)) continue;
        const int p = static_cast<int>(binding.property);
        const float v = binding.curve.Evaluate(time);
        if (p <= static_cast<int>(AnimatedProperty::LocalPositionZ)) {
            pose.position[p] = v;
        } else if (p >= static_cast<int>(AnimatedProperty::LocalRotationX)) {
            parts[p - static_cast<int>(AnimatedProperty::LocalRotationX)] = v;
            quaternion = true;
        } else {
            euler[p - static_cast<int>(AnimatedProperty::LocalEulerX)] = v;
            eulerCurve = true;
        }
    }
    // Quaternion curves win when a clip has both kinds. A quaternion of almost no length cannot be
    // normalised, so the rotation stays identity.
    if (quaternion) {
        const glm::quat q(parts.w, parts.x, parts.y, parts.z);
        if (glm::length(q) > 1e-6f) pose.rotation = glm::normalize(q);
    } else if (eulerCurve) {
        pose.rotation = Transform::FromEuler(euler);
    }
    return pose;
}
}  // namespace

void to_json(nlohmann::json& json, const AnimationLayer& layer) {
    json = {{"name", layer.name}, {"iKPass", layer.iKPass}, {"clips", layer.clips}};
}

void from_json(const nlohmann::json& json, AnimationLayer& layer) {
    // Read into a local first: if a value of the wrong type throws, the caller's layer is
    // unchanged.
    AnimationLayer read;
    read.name = json.value("name", std::string());
    read.iKPass = json.value("iKPass", false);
    read.clips = json.value("clips", std::vector<std::string>());
    layer = std::move(read);
}

int Animation::LayerOf(const std::string& clipName) const {
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const auto& names = layers[i].clips;
        if (std::find(names.begin(), names.end(), clipName) != names.end()) return static_cast<int>(i);
    }
    return 0;
}

// Adds missing states and removes none. A name that already has a state is left as it is, even
// when another clip object now bears that name, so the first clip seen under a name keeps it; the
// default clip is looked at first.
void Animation::SyncStates() {
    auto ensure = [this](const std::shared_ptr<AnimationClip>& c, const std::string& name) {
        if (!c) return;
        for (auto& s : states_) {
            if (s->name_ == name) return;
        }
        // States are held by pointer, so one returned by GetState, or being advanced right now,
        // stays valid when this vector grows.
        states_.push_back(std::make_unique<AnimationState>(AnimationState::Key{}, name, c));
        states_.back()->layer = LayerOf(name);
    };
    if (clip) ensure(clip, clip->name());
    for (auto& c : clips) {
        if (c) ensure(c, c->name());
    }
}

AnimationState* Animation::GetState(const std::string& name) {
    SyncStates();
    for (auto& s : states_) {
        if (s->name_ == name) return s.get();
    }
    return nullptr;
}

void Animation::AddClip(std::shared_ptr<AnimationClip> added, const std::string& name) {
    if (!added) return;
    // If the name is taken the call changes nothing. Otherwise the clip also joins clips, so the
    // next SyncStates gives it a second state under its own name, while AllClips still lists it
    // once.
    if (added->name() != name) {
        // A clip known under another name: a state of that name over the same clip.
        SyncStates();
        for (auto& s : states_) {
            if (s->name_ == name) return;
        }
        states_.push_back(std::make_unique<AnimationState>(AnimationState::Key{}, name, added));
        states_.back()->layer = LayerOf(name);
        if (std::find(clips.begin(), clips.end(), added) == clips.end()) clips.push_back(std::move(added));
        return;
    }
    if (std::find(clips.begin(), clips.end(), added) == clips.end()) clips.push_back(std::move(added));
    SyncStates();
}

int Animation::GetClipCount() const { return static_cast<int>(AllClips().size()); }

std::vector<std::shared_ptr<AnimationClip>> Animation::AllClips() const {
    std::vector<std::shared_ptr<AnimationClip>> out;
    if (clip) out.push_back(clip);
    for (auto& c : clips) {
        if (c && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    return out;
}

bool Animation::Play() { return clip && Play(clip->name()); }

bool Animation::Play(const std::string& name) {
    AnimationState* target = GetState(name);
    if (!target) return false;
    for (auto& s : states_) {
        if (s.get() != target && s->playing_ && s->layer == target->layer) {
            s->playing_ = false;
            s->time = 0;
        }
    }
    // A state that is already playing carries on from where it is. For a stopped one, time is not
    // reset here, so a time set beforehand is where play starts.
    if (!target->playing_) {
        target->playing_ = true;
        target->atStart_ = true;
        target->direction_ = 1;
    }
    return true;
}

void Animation::Stop() {
    for (auto& s : states_) {
        s->playing_ = false;
        s->time = 0;
    }
}

void Animation::Stop(const std::string& name) {
    if (auto* s = GetState(name)) {
        s->playing_ = false;
        s->time = 0;
    }
}

bool Animation::isPlaying() const {
    return std::any_of(states_.begin(), states_.end(), [](auto& s) { return s->playing_; });
}

bool Animation::IsPlaying(const std::string& name) const {
    for (auto& s : states_) {
        if (s->name_ == name) return s->playing_;
    }
    return false;
}

void Animation::Start() {
    if (playAutomatically) Play();
}

void Animation::Update() { Advance(Time::deltaTime()); }

void Animation::Advance(float dt) {
    // A frame time that is negative, infinite or not a number skips the whole frame, passes
    // included, and the last deltas stay readable. Zero is let through.
    if (!std::isfinite(dt) || dt < 0.0f) return;
    SyncStates();
    rootMove_ = glm::vec3(0.0f);
    rootTurn_ = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    Ref<Component> self(this);
    // Index loop: an event may add clips (and states) or stop and start states.
    for (std::size_t i = 0; i < states_.size(); ++i) {
        // The size is read again on every turn, so a state added by an event is reached in this
        // same frame and moves if it is playing.
        if (states_[i]->playing_) AdvanceState(*states_[i], dt);
        if (!self) return;
    }
    RunPasses();
}

// Turns the clip's step into the object's own frame. If the clip pose is turned 90 degrees about Y
// and moves by (1, 0, 0), undoing the turn gives (0, 0, 1). The move is added before the turn is
// updated, because it starts from the heading that earlier pieces of this frame left.
void Animation::AddRootMotion(const AnimationClip& played, float from, float to) {
    if (!applyRootMotion || from == to) return;
    const RootPose a = ClipRootPose(played, from), b = ClipRootPose(played, to);
    const glm::quat inverseStart = glm::inverse(a.rotation);
    rootMove_ += rootTurn_ * (inverseStart * (b.position - a.position));
    rootTurn_ = glm::normalize(rootTurn_ * (inverseStart * b.rotation));
}

void Animation::RunPasses() {
    const bool ikPass = std::any_of(layers.begin(), layers.end(), [](const AnimationLayer& l) { return l.iKPass; });
    if (!applyRootMotion) {
        deltaPosition_ = glm::vec3(0.0f);
        deltaRotation_ = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        // With root motion off and no IK layer there is nobody to call, so the search for
        // listeners is saved.
        if (!ikPass) return;
    }
    // Gathered once a frame: a listener added during a pass hears the next frame's.
    std::vector<std::pair<AnimatorListener*, Ref<Behaviour>>> listeners;
    for (AnimatorListener* listener : gameObject().GetComponents<AnimatorListener>()) {
        auto* behaviour = dynamic_cast<Behaviour*>(listener);
        // A listener that is not also a Behaviour has no enabled state to test and is left out.
        if (behaviour && behaviour->isActiveAndEnabled()) listeners.emplace_back(listener, Ref<Behaviour>(behaviour));
    }
    Ref<Component> self(this);
    // Each call checks both ends: a listener may disable another, or destroy this player's object.
    auto forEachListener = [&](const char* pass, const std::function<void(AnimatorListener&)>& call) {
        for (auto& entry : listeners) {
            if (!self) return;
            // Named, not a structured binding: some compilers refuse to capture those.
            AnimatorListener* listener = entry.first;
            if (entry.second && entry.second->isActiveAndEnabled()) RunGuarded(pass, [&] { call(*listener); });
        }
    };

    if (applyRootMotion) {
        Transform& moved = transform();
        const glm::vec3 parentSpace = moved.localRotation() * rootMove_;
        Transform* parent = moved.parent();
        // The w of 0 keeps the parent's translation out, while its rotation and scale still apply:
        // under an unrotated parent of scale 2, a local move of (0, 0, 1) becomes (0, 0, 2) in the
        // world.
        deltaPosition_ = parent ? glm::vec3(parent->localToWorldMatrix() * glm::vec4(parentSpace, 0.0f)) : parentSpace;
        deltaRotation_ = rootTurn_;
        bool taken = false;
        // The call stands on the left of the ||, so later listeners still hear the pass after one
        // has taken the motion.
        forEachListener("OnAnimatorMove", [&](AnimatorListener& l) { taken = l.OnAnimatorMove() || taken; });
        if (!self) return;
        if (!taken) {
            moved.setPosition(moved.position() + deltaPosition_);
            moved.setLocalRotation(moved.localRotation() * deltaRotation_);
        }
    }
    for (std::size_t layer = 0; ikPass && layer < layers.size(); ++layer) {
        if (!layers[layer].iKPass) continue;
        forEachListener("OnAnimatorIK", [layer](AnimatorListener& l) { l.OnAnimatorIK(static_cast<int>(layer)); });
        if (!self) return;
    }
}

// Fires the events between two times, without the starting point unless includeFrom is set. With
// steps 0 to 0.5 and 0.5 to 1, an event at 0.5 fires in the first step and not again in the
// second. When from equals to, an event there fires only with includeFrom.
void Animation::FireEvents(AnimationClip& played, float from, float to, bool includeFrom) {
    if (played.events().empty()) return;
    // A copy: a handler may add or clear events of this clip.
    const auto events = played.events();
    Ref<Component> self(this);
    const float lo = std::min(from, to), hi = std::max(from, to);
    auto inRange = [&](float t) {
        if (from <= to) return (includeFrom ? t >= lo : t > lo) && t <= hi;
        return t >= lo && (includeFrom ? t <= hi : t < hi);
    };
    auto fire = [&](const AnimationEvent& e) {
        if (!self || !inRange(e.time)) return;
        ComponentRegistry::CallMethod(gameObject(), e.functionName, e.stringParameter, e.intParameter);
    };
    if (from <= to) {
        for (auto& e : events) fire(e);
    } else {
        // A backward step walks the stored events from last to first, so they fire in the order
        // the head meets them.
        for (auto it = events.rbegin(); it != events.rend(); ++it) fire(*it);
    }
}

// Moves one state by a frame. In both branches the events fire before the new time is stored, and
// if a handler destroys the player or stops the state, the function returns without writing time
// or curves again.
void Animation::AdvanceState(AnimationState& state, float dt) {
    auto played = state.clip_;  // kept alive through the events
    const float length = played->length;
    WrapMode mode = state.wrapMode == WrapMode::Default ? played->wrapMode : state.wrapMode;
    if (mode == WrapMode::Default) mode = WrapMode::Once;
    if ((mode == WrapMode::Loop || mode == WrapMode::PingPong) && length < kMinLoopLength) mode = WrapMode::Once;
    Ref<Component> self(this);
    float step = dt * state.speed;
    bool includeFrom = state.atStart_;
    state.atStart_ = false;

    if (mode == WrapMode::Once || mode == WrapMode::ClampForever) {
        const float from = state.time;
        // For length 2, time 1.9 and a step of 0.2, the head lands on 2, not 2.1. A ClampForever
        // state held there then steps from 2 to 2, which crosses nothing, so its end event does
        // not repeat.
        const float to = std::clamp(from + step, 0.0f, length);
        FireEvents(*played, from, to, includeFrom);
        if (!self || !state.playing_) return;
        AddRootMotion(*played, from, to);
        state.time = to;
        Sample(*played, to);
        // Backward play ends at 0. A step of 0 counts as forward, so a state with speed 0 waiting
        // at the start does not end.
        const bool ended = step >= 0 ? to >= length : to <= 0.0f;
        if (ended && mode == WrapMode::Once) {
            state.playing_ = false;
            // Comes after Sample, so the object keeps the final pose although time reads 0 again.
            state.time = 0;
        }
        return;
    }

    // Loop and PingPong: walk the cycles the step spans.
    float remaining = std::abs(step);
    // Speed's sign and PingPong's current leg multiply: a negative speed on the way back moves the
    // head forward.
    int direction = (step >= 0 ? 1 : -1) * (mode == WrapMode::PingPong ? state.direction_ : 1);
    // Each turn goes at most to the next edge. For a Loop of length 1 at time 0.9 with a step of
    // 0.3, the first turn moves 0.1 to the end and wraps to 0, the second moves the remaining 0.2.
    // PingPong would turn round at 1 and finish at 0.8.
    for (int cycle = 0; cycle < kMaxCyclesPerFrame && remaining > 0.0f; ++cycle) {
        const float from = state.time;
        const float edge = direction > 0 ? length : 0.0f;
        const float room = std::abs(edge - from);
        const float move = std::min(room, remaining);
        const float to = from + move * static_cast<float>(direction);
        FireEvents(*played, from, to, includeFrom);
        if (!self || !state.playing_) return;
        AddRootMotion(*played, from, to);
        remaining -= move;
        state.time = to;
        includeFrom = false;
        // Distance left over means the edge was reached, even if rounding put the sum a hair
        // beside it; the second test catches a step that lands exactly on it.
        if (remaining > 0.0f || to == edge) {
            if (mode == WrapMode::Loop) {
                state.time = direction > 0 ? 0.0f : length;
                // A wrap jumps to the other edge, where events have not fired yet, so the next
                // piece must include its start. A PingPong turn stays on the edge whose events
                // just fired, so there it remains false.
                includeFrom = true;
            } else {
                direction = -direction;
                state.direction_ = -state.direction_;
            }
        }
    }
    // Carries an unfired start into the next frame, for a Loop that ended exactly on its edge or a
    // frame with no movement.
    state.atStart_ = includeFrom;
    Sample(*played, state.time);
}

void Animation::Sample(const AnimationClip& sampled, float time) {
    // Quaternion parts are gathered per target and set once, normalised.
    std::vector<std::pair<Transform*, glm::quat>> rotations;
    for (auto& binding : sampled.curves) {
        if (applyRootMotion && IsRootMotion(binding)) continue;
        // A path that finds no child skips that curve; the others still apply.
        Transform* target = binding.path.empty() ? &transform() : transform().Find(binding.path);
        if (!target) continue;
        const float v = binding.curve.Evaluate(time);
        const int p = static_cast<int>(binding.property);
        if (p >= static_cast<int>(AnimatedProperty::LocalRotationX)) {
            auto it = std::find_if(rotations.begin(), rotations.end(), [target](auto& r) { return r.first == target; });
            // Starts from the target's present rotation, so a part the clip has no curve for keeps
            // its value.
            if (it == rotations.end()) it = rotations.insert(rotations.end(), {target, target->localRotation()});
            const int part = p - static_cast<int>(AnimatedProperty::LocalRotationX);  // x, y, z, w
            (part == 3 ? it->second.w : it->second[part]) = v;
            continue;
        }
        // Holds only while the position, scale and Euler properties each fill three enum slots in
        // X, Y, Z order, counted from 0.
        const int axis = p % 3;
        if (p <= static_cast<int>(AnimatedProperty::LocalPositionZ)) {
            glm::vec3 pos = target->localPosition();
            pos[axis] = v;
            target->setLocalPosition(pos);
        } else if (p <= static_cast<int>(AnimatedProperty::LocalScaleZ)) {
            glm::vec3 scale = target->localScale();
            scale[axis] = v;
            target->setLocalScale(scale);
        } else {
            glm::vec3 euler = target->localEulerAngles();
            euler[axis] = v;
            target->setLocalEulerAngles(euler);
        }
    }
    // Rotations are set after the other curves, so on a target with both Euler and quaternion
    // curves the quaternion wins, as in ClipRootPose. One of almost no length is skipped.
    for (auto& [target, rotation] : rotations) {
        if (glm::length(rotation) > 1e-6f) target->setLocalRotation(rotation);
    }
}

}  // namespace vanta

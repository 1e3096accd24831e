#pragma once
// The clip player of an object: clips by name, each with a playing state.
//
// States. Every clip of `clips` (and the default `clip`) has a state of the same name, made when
// first asked for, with `time` in seconds, `speed`, `length` (the clip's) and `normalizedTime`
// (time / length; setting it sets time = normalized × length).
//
// Phases. Start plays the default clip when playAutomatically. Each Update, for every playing
// state, the play head moves by delta time × speed; every event of the clip whose time the head
// crosses fires once, in time order (an event at the start fires when play begins there, an event
// at the end of a Once clip fires as it ends); then the clip's curves are applied at the new time.
// Wrap modes: Once stops at the end and rewinds to 0; Loop wraps (events fire again each cycle);
// PingPong runs back and forth; ClampForever holds the end and keeps playing. An event calls the
// registered method of its function name on every component of the object (see
// ComponentRegistry::CallMethod) with its text parameter (or int for int-taking methods).
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/scene/Component.h"

namespace vanta {

class AnimationState {
public:
    const std::string& name() const { return name_; }
    const std::shared_ptr<AnimationClip>& clip() const { return clip_; }
    float time = 0;
    float speed = 1;
    WrapMode wrapMode = WrapMode::Default;  // Default: the clip's
    float length() const { return clip_ ? clip_->length : 0.0f; }
    float normalizedTime() const { return length() > 0.0f ? time / length() : 0.0f; }
    void setNormalizedTime(float normalized) { time = normalized * length(); }
    bool enabled() const { return playing_; }

    // States are made by their player (Animation::GetState); the key keeps others from making one.
    class Key {
        friend class Animation;
        Key() = default;
    };
    AnimationState(Key, std::string name, std::shared_ptr<AnimationClip> clip) : name_(std::move(name)), clip_(std::move(clip)) {}

private:
    friend class Animation;
    std::string name_;
    std::shared_ptr<AnimationClip> clip_;
    bool playing_ = false;
    // Set when play (re)starts at `time`: an event exactly there still fires.
    bool atStart_ = true;
    int direction_ = 1;  // PingPong's current direction
};

class Animation : public Behaviour {
public:
    std::shared_ptr<AnimationClip> clip;
    std::vector<std::shared_ptr<AnimationClip>> clips;
    bool playAutomatically = true;

    // Plays the default clip / the named one (stopping the others); false when there is none.
    bool Play();
    bool Play(const std::string& name);
    void Stop();
    void Stop(const std::string& name);
    bool isPlaying() const;
    bool IsPlaying(const std::string& name) const;

    // The state of a clip by name, or nullptr.
    AnimationState* GetState(const std::string& name);
    AnimationState* operator[](const std::string& name) { return GetState(name); }
    void AddClip(std::shared_ptr<AnimationClip> clip, const std::string& name);
    int GetClipCount() const;
    // Every distinct clip the player knows (the default one first).
    std::vector<std::shared_ptr<AnimationClip>> AllClips() const;

    // Moves the playing states by `dt` seconds (what Update does with the frame time).
    void Advance(float dt);
    // Applies a clip's curves at a time to the object (no events).
    void Sample(const AnimationClip& clip, float time);

protected:
    void Start() override;
    void Update() override;

private:
    void SyncStates();
    void AdvanceState(AnimationState& state, float dt);
    void FireEvents(AnimationClip& clip, float from, float to, bool includeFrom);
    std::vector<std::unique_ptr<AnimationState>> states_;
};

}  // namespace vanta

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
//
// Layers. Every state plays on a layer (`AnimationState::layer`: when the state is made, the first
// layer of `layers` that names its clip, else 0; code may move it later); Play(name) stops the
// other states of the same layer only, so states of different layers play together.
//
// Passes, once per frame after every playing state has moved and its curves are applied, in order:
//   1. root motion, when `applyRootMotion` is on: the object's own position and rotation curves are
//      not written to its transform. They are read as motion in the object's own frame: over a step
//      from clip pose (p0, q0) to (p1, q1) the object turns by q0⁻¹·q1 and moves by q0⁻¹·(p1 − p0)
//      (the parts a clip has no curve for stay 0 and identity; Loop wraps and PingPong turns add
//      their pieces). The frame's sum is `deltaPosition` (world space) and `deltaRotation` (to
//      multiply the rotation by on the right). Every AnimatorListener on the object gets
//      OnAnimatorMove (the motion is readable there); when none takes it, the player moves the
//      object itself: position += deltaPosition, rotation = rotation · deltaRotation.
//   2. the inverse-kinematics pass: OnAnimatorIK(layer index) once for each layer of `layers` whose
//      `iKPass` is set, in layer order.
// Listeners are behaviours active and enabled on the object; one that raises is logged and the
// others still hear the pass.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json_fwd.hpp>

#include "engine/anim/AnimationClip.h"
#include "engine/scene/Component.h"

namespace vanta {

// What a layer of the player does. Scene data: "layers": [{"name": "Base", "iKPass": true,
// "clips": ["Walk"]}]; `clips` names the clips whose states play on this layer.
struct AnimationLayer {
    std::string name;
    bool iKPass = false;
    std::vector<std::string> clips;
};
void to_json(nlohmann::json& json, const AnimationLayer& layer);
// Throws nlohmann's type errors on a malformed layer; unknown keys are ignored.
void from_json(const nlohmann::json& json, AnimationLayer& layer);

// The animator callbacks of the player's passes (see Animation).
class AnimatorListener {
public:
    virtual ~AnimatorListener() = default;
    // True when the listener takes the frame's root motion (it moves the object as it sees fit).
    virtual bool OnAnimatorMove() { return false; }
    virtual void OnAnimatorIK(int /*layer*/) {}
};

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
    int layer = 0;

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
    std::vector<AnimationLayer> layers;
    bool applyRootMotion = false;

    // The root motion of the last frame (zero and identity while applyRootMotion is off).
    const glm::vec3& deltaPosition() const { return deltaPosition_; }
    const glm::quat& deltaRotation() const { return deltaRotation_; }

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

    // One frame of `dt` seconds (what Update does with the frame time): moves the playing states,
    // then runs the passes.
    void Advance(float dt);
    // Applies a clip's curves at a time to the object (no events; root motion held back when on).
    void Sample(const AnimationClip& clip, float time);

protected:
    void Start() override;
    void Update() override;

private:
    void SyncStates();
    void AdvanceState(AnimationState& state, float dt);
    void FireEvents(AnimationClip& clip, float from, float to, bool includeFrom);
    int LayerOf(const std::string& clipName) const;
    // Adds the root's clip motion from one time to another to this frame's sum.
    void AddRootMotion(const AnimationClip& clip, float from, float to);
    void RunPasses();
    std::vector<std::unique_ptr<AnimationState>> states_;
    // This frame's root motion in the object's own frame, summed as the clips move.
    glm::vec3 rootMove_{0.0f};
    glm::quat rootTurn_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 deltaPosition_{0.0f};
    glm::quat deltaRotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace vanta

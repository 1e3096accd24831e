#pragma once
// An animation clip: a length, a wrap mode, curves that drive transform values of the animated
// object or its descendants, and events at times on the clip.
//
// A curve binds to a path below the animated object ("" is the object itself, "Arm/Hand" a
// descendant) and a property: "localPosition.x|y|z", "localScale.x|y|z", "localEulerAngles.x|y|z",
// "localRotation.x|y|z|w" (quaternion parts, sampled each and normalised together, as glTF
// rotations come).
// Events are kept in time order; an event names the method to call on the object's components and
// carries a text, an int and a float parameter.
//
// JSON form (the clip asset vanta-pack writes, and scene data may embed):
//   {"name": "Wave", "length": 1.5, "wrapMode": "Once" | "Loop" | "PingPong" | "ClampForever",
//    "curves": [{"path": "", "property": "localPosition.y", "keys": [[t, v, in, out], ...]}],
//    "events": [{"time": 0.5, "functionName": "Hit", "stringParameter": "", "intParameter": 0,
//                "floatParameter": 0}]}
// A missing length is the last key or event time.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/anim/AnimationCurve.h"
#include "engine/bundle/Asset.h"
#include "engine/scene/Object.h"

namespace vanta {

enum class WrapMode { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

struct AnimationEvent {
    float time = 0;
    std::string functionName;
    std::string stringParameter;
    int intParameter = 0;
    float floatParameter = 0;
    // The component that added the event (an added event's object parameter), if any.
    Ref<Object> objectReferenceParameter;
};

enum class AnimatedProperty {
    LocalPositionX, LocalPositionY, LocalPositionZ,
    LocalScaleX, LocalScaleY, LocalScaleZ,
    LocalEulerX, LocalEulerY, LocalEulerZ,
    LocalRotationX, LocalRotationY, LocalRotationZ, LocalRotationW,
};

struct CurveBinding {
    std::string path;
    AnimatedProperty property = AnimatedProperty::LocalPositionX;
    AnimationCurve curve;
};

// A clip is a bundle asset (kind "clip"); clips made in code are too, and simply never unloaded.
class AnimationClip : public Object, public BundleAsset {
public:
    explicit AnimationClip(std::string name = {}) : BundleAsset(AssetKind::Clip), name_(std::move(name)) {}

    std::string name() const override { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    float length = 0;
    float frameRate = 60;
    WrapMode wrapMode = WrapMode::Once;
    std::vector<CurveBinding> curves;

    const std::vector<AnimationEvent>& events() const { return events_; }
    // Inserts in time order (after events at the same time).
    void AddEvent(AnimationEvent event);
    void ClearEvents() { events_.clear(); }

    // Throws std::invalid_argument (with the reason) on a malformed clip.
    static std::shared_ptr<AnimationClip> FromJson(const nlohmann::json& json, const std::string& fallbackName = {});
    nlohmann::json ToJson() const;

private:
    void DestroyFromBundle() override { MarkDestroyed(); }
    std::string name_;
    std::vector<AnimationEvent> events_;
};

// "localPosition.x" and its kin; false when the name is unknown.
bool ParseAnimatedProperty(const std::string& name, AnimatedProperty& out);
const char* AnimatedPropertyName(AnimatedProperty property);

}  // namespace vanta

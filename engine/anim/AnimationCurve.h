#pragma once
// A curve of keys (time, value, in and out tangents) evaluated with cubic Hermite segments.
//
// Keys are kept sorted by time. Before the first key the curve holds the first value, after the
// last the last value (clamped, no extrapolation). An infinite tangent on either side of a segment
// makes it a step: the segment holds its start value. An empty curve reads 0.
//
// Scene data writes a curve as a list of keys, each [time, value, inTangent, outTangent] or
// {"time", "value", "inTangent", "outTangent"}; {"keys": [...]} is read too. A tangent of the
// largest float's size stands for an infinite (step) one.
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vanta {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
    friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // A straight line from (timeStart, valueStart) to (timeEnd, valueEnd).
    static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    static AnimationCurve Constant(float timeStart, float timeEnd, float value);

    float Evaluate(float time) const;
    // Inserts a key in time order; returns its index, or -1 when a key already sits at that time.
    int AddKey(const Keyframe& key);
    void RemoveKey(int index);
    std::span<const Keyframe> keys() const { return keys_; }
    int length() const { return static_cast<int>(keys_.size()); }

    friend bool operator==(const AnimationCurve&, const AnimationCurve&) = default;

private:
    std::vector<Keyframe> keys_;
};

void to_json(nlohmann::json& json, const AnimationCurve& curve);
// Throws nlohmann::json::exception or std::invalid_argument on a malformed key.
void from_json(const nlohmann::json& json, AnimationCurve& curve);

}  // namespace vanta

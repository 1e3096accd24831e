/*
 * Builds, edits, samples and serialises keyframe curves. The constructor and AddKey both keep the
 * key times strictly increasing, and Evaluate relies on that for its binary search and for
 * dividing by a segment's length. Linear, Constant and from_json all go through the constructor,
 * so they need no ordering of their own. Infinite tangents mark steps in memory and are swapped
 * for the largest float in JSON.
 */
#include "engine/anim/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vanta {

namespace {
bool TimeLess(const Keyframe& a, const Keyframe& b) { return a.time < b.time; }
}  // namespace

// The sort has to be stable for the earliest listed key to survive among equals: times 1, 0, 1
// become 0 and the first of the two at 1.
AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
    std::stable_sort(keys_.begin(), keys_.end(), TimeLess);
    // Two keys at one time would make a zero-length segment; the first one wins.
    keys_.erase(std::unique(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time == b.time; }),
                keys_.end());
}

// Equal times would divide by zero, so they give a single key with the start value. Otherwise both
// tangents facing the segment equal its slope, which reduces the cubic to a straight line when
// timeStart is before timeEnd.
AnimationCurve AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    if (timeStart == timeEnd) return AnimationCurve({Keyframe{timeStart, valueStart, 0, 0}});
    const float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
    return AnimationCurve({Keyframe{timeStart, valueStart, 0, slope}, Keyframe{timeEnd, valueEnd, slope, 0}});
}

AnimationCurve AnimationCurve::Constant(float timeStart, float timeEnd, float value) {
    return Linear(timeStart, value, timeEnd, value);
}

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0.0f;
    // NaN fails both range tests below and would send the search to end(), which must not be
    // dereferenced.
    if (std::isnan(time)) return keys_.front().value;
    if (time <= keys_.front().time) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    // The first key after `time`; the segment is [hi - 1, hi].
    auto hi = std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    // The range tests leave `time` strictly between the first and last key, so both neighbours
    // exist. On an inner key's exact time that key is k0, so a step takes its new value right at
    // the key.
    const Keyframe& k0 = *(hi - 1);
    const Keyframe& k1 = *hi;
    // Must come before the blend, where an infinite tangent would yield infinity or NaN.
    if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) return k0.value;
    // Tangents are slopes per unit of time while s runs from 0 to 1, hence the factor dt on them
    // below. From (0, 0) to (2, 10) with flat tangents, time 0.5 gives s = 0.25 and h01 = 0.15625,
    // so the result is 1.5625 where a straight line would give 2.5.
    const float dt = k1.time - k0.time;
    const float s = (time - k0.time) / dt;
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2;
    const float h11 = s3 - s2;
    return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

int AnimationCurve::AddKey(const Keyframe& key) {
    // lower_bound stops at an equal time if there is one, so this one search finds both the
    // duplicate and the insertion point. Adding time 1 to keys at 0 and 2 returns 1, and the key
    // at 2 moves to index 2.
    auto at = std::lower_bound(keys_.begin(), keys_.end(), key, TimeLess);
    if (at != keys_.end() && at->time == key.time) return -1;
    auto inserted = keys_.insert(at, key);
    return static_cast<int>(inserted - keys_.begin());
}

// An index out of range is ignored. Later keys move down by one, so indices held from AddKey may
// go stale.
void AnimationCurve::RemoveKey(int index) {
    if (index < 0 || index >= length()) return;
    keys_.erase(keys_.begin() + index);
}

namespace {
// JSON has no infinity: a step tangent is written as the largest float and read back as infinite.
float TangentToJson(float t) { return std::isinf(t) ? std::copysign(std::numeric_limits<float>::max(), t) : t; }
// The sign is kept, and NaN fails the comparison and passes through unchanged.
float TangentFromJson(float t) { return std::abs(t) >= std::numeric_limits<float>::max() ? std::copysign(std::numeric_limits<float>::infinity(), t) : t; }
}  // namespace

void to_json(nlohmann::json& json, const AnimationCurve& curve) {
    json = nlohmann::json::array();
    for (auto& k : curve.keys()) json.push_back({k.time, k.value, TangentToJson(k.inTangent), TangentToJson(k.outTangent)});
}

// The new curve is assigned last, so a throw leaves `curve` as it was.
void from_json(const nlohmann::json& json, AnimationCurve& curve) {
    const nlohmann::json& list = json.is_object() ? json.at("keys") : json;
    if (!list.is_array()) throw std::invalid_argument("a curve is a list of keys");
    std::vector<Keyframe> keys;
    for (auto& entry : list) {
        Keyframe k;
        if (entry.is_array()) {
            if (entry.size() < 2) throw std::invalid_argument("a curve key needs at least a time and a value");
            k.time = entry.at(0).get<float>();
            k.value = entry.at(1).get<float>();
            // Tangents left out stay 0: [t, v] is flat on both sides, and [t, v, in] is flat going
            // out.
            if (entry.size() > 2) k.inTangent = entry.at(2).get<float>();
            if (entry.size() > 3) k.outTangent = entry.at(3).get<float>();
        } else {
            k.time = entry.at("time").get<float>();
            k.value = entry.at("value").get<float>();
            k.inTangent = entry.value("inTangent", 0.0f);
            k.outTangent = entry.value("outTangent", 0.0f);
        }
        // A NaN time would break the ordering the sort needs, and an infinite one would spoil the
        // segment arithmetic.
        if (!std::isfinite(k.time) || std::isnan(k.value)) throw std::invalid_argument("a curve key needs a finite time and a value");
        k.inTangent = TangentFromJson(k.inTangent);
        k.outTangent = TangentFromJson(k.outTangent);
        keys.push_back(k);
    }
    curve = AnimationCurve(std::move(keys));
}

}  // namespace vanta

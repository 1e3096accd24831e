/*
 * Samples colour and alpha over time and converts gradients to and from JSON. The two key lists
 * are independent: SetKeys sorts each, and Evaluate runs the same Sample routine on both before
 * joining the results into one vec4. Sample depends on that order for its binary search, so
 * from_json also hands its keys over through SetKeys.
 */
#include "engine/anim/Gradient.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vanta {

namespace {

// One channel's keys sampled at t; Key has `time` and a value read by `valueOf`.
template <typename Key, typename Value, typename Get>
Value Sample(const std::vector<Key>& keys, float t, GradientMode mode, Value fallback, Get valueOf) {
    if (keys.empty()) return fallback;
    if (t <= keys.front().time) return valueOf(keys.front());
    if (t >= keys.back().time) return valueOf(keys.back());
    // Finds the first key at or after t. The tests above rule out both ends, so hi - 1 exists.
    auto hi = std::lower_bound(keys.begin(), keys.end(), t, [](const Key& k, float v) { return k.time < v; });
    // In Fixed mode the later key rules the interval: with keys at 0.25 and 0.75, t = 0.5 gives
    // the one at 0.75.
    if (mode == GradientMode::Fixed || hi->time == t) return valueOf(*hi);
    const Key& lo = *(hi - 1);
    // lo is strictly before t, so the divisor is positive even among keys sharing a time. Alpha 0
    // at 0.25 and 1 at 0.75 give f = 0.25 at t = 0.375, so alpha 0.25.
    const float f = (t - lo.time) / (hi->time - lo.time);
    return valueOf(lo) + (valueOf(*hi) - valueOf(lo)) * f;
}

}  // namespace

// Keys sharing a time are all kept, in the order given, which makes a hard edge in a blend: it
// runs up to the first of them and continues from the last. Key times are not clamped to 0..1.
void Gradient::SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys) {
    auto byTime = [](auto& a, auto& b) { return a.time < b.time; };
    std::stable_sort(colorKeys.begin(), colorKeys.end(), byTime);
    std::stable_sort(alphaKeys.begin(), alphaKeys.end(), byTime);
    colorKeys_ = std::move(colorKeys);
    alphaKeys_ = std::move(alphaKeys);
}

glm::vec4 Gradient::Evaluate(float time) const {
    // std::clamp would let NaN through, so it is mapped to 0 first.
    const float t = std::isnan(time) ? 0.0f : std::clamp(time, 0.0f, 1.0f);
    glm::vec3 rgb = Sample(colorKeys_, t, mode, glm::vec3(1.0f), [](const GradientColorKey& k) { return k.color; });
    float a = Sample(alphaKeys_, t, mode, 1.0f, [](const GradientAlphaKey& k) { return k.alpha; });
    return glm::vec4(rgb, a);
}

void to_json(nlohmann::json& json, const Gradient& gradient) {
    json = nlohmann::json::object();
    auto& colors = json["colorKeys"] = nlohmann::json::array();
    for (auto& k : gradient.colorKeys()) colors.push_back({{"color", {k.color.r, k.color.g, k.color.b}}, {"time", k.time}});
    auto& alphas = json["alphaKeys"] = nlohmann::json::array();
    for (auto& k : gradient.alphaKeys()) alphas.push_back({{"alpha", k.alpha}, {"time", k.time}});
    json["mode"] = gradient.mode == GradientMode::Fixed ? "Fixed" : "Blend";
}

// Reads into locals and assigns at the end, so a throw leaves `gradient` unchanged. A missing key
// list counts as empty and falls back to white or to alpha 1 in Evaluate.
void from_json(const nlohmann::json& json, Gradient& gradient) {
    if (!json.is_object()) throw std::invalid_argument("a gradient is an object with colorKeys and alphaKeys");
    std::vector<GradientColorKey> colors;
    for (auto& entry : json.value("colorKeys", nlohmann::json::array())) {
        GradientColorKey k;
        auto& c = entry.at("color");
        // Components after the third are accepted and ignored; alpha comes from alphaKeys alone.
        if (!c.is_array() || c.size() < 3) throw std::invalid_argument("a gradient colour is [r, g, b]");
        k.color = {c.at(0).get<float>(), c.at(1).get<float>(), c.at(2).get<float>()};
        k.time = entry.at("time").get<float>();
        colors.push_back(k);
    }
    std::vector<GradientAlphaKey> alphas;
    for (auto& entry : json.value("alphaKeys", nlohmann::json::array())) {
        alphas.push_back(GradientAlphaKey{entry.at("alpha").get<float>(), entry.at("time").get<float>()});
    }
    GradientMode mode = GradientMode::Blend;
    if (auto it = json.find("mode"); it != json.end()) {
        if (it->is_string()) {
            const auto name = it->get<std::string>();
            if (name == "Fixed") mode = GradientMode::Fixed;
            else if (name != "Blend") throw std::invalid_argument("unknown gradient mode \"" + name + "\"");
        } else {
            // Numbers are read more loosely than names: 1 means Fixed and other integers mean
            // Blend, while an unknown name throws.
            mode = it->get<int>() == 1 ? GradientMode::Fixed : GradientMode::Blend;
        }
    }
    Gradient out;
    out.mode = mode;
    out.SetKeys(std::move(colors), std::move(alphas));
    gradient = std::move(out);
}

}  // namespace vanta

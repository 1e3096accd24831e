/*
 * Turns clip JSON into AnimationClip objects and back, and keeps a clip's events in time order.
 * FromJson reads the wrap mode, then the curves, then the events, and tracks the latest time it
 * meets so it can supply a length the JSON leaves out. Property names go both ways through one
 * table indexed by AnimatedProperty. Malformed input leaves FromJson as std::invalid_argument, and
 * the clip is handed out only once it is complete.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vanta {

namespace {

// Indexed by the value of AnimatedProperty, so the order must match its enumerators; moving one
// without the other would bind curves to the wrong property. Index 3, for example, is both
// LocalScaleX and "localScale.x".
constexpr const char* kPropertyNames[] = {
    "localPosition.x", "localPosition.y", "localPosition.z",
    "localScale.x", "localScale.y", "localScale.z",
    "localEulerAngles.x", "localEulerAngles.y", "localEulerAngles.z",
    "localRotation.x", "localRotation.y", "localRotation.z", "localRotation.w",
};

// A value that is neither an integer nor a string, such as 2.0 or null, fails in
// get<std::string>() with a json exception, which FromJson rewraps.
WrapMode ParseWrapMode(const nlohmann::json& json) {
    if (json.is_number_integer()) {
        switch (json.get<int>()) {
            case 0: return WrapMode::Default;
            case 1: return WrapMode::Once;
            case 2: return WrapMode::Loop;
            case 4: return WrapMode::PingPong;
            case 8: return WrapMode::ClampForever;
            default: break;
        }
        throw std::invalid_argument("unknown wrap mode " + json.dump());
    }
    const auto name = json.get<std::string>();
    if (name == "Default") return WrapMode::Default;
    // "Clamp" is a second name for Once on reading; ToJson writes such a clip back as "Once".
    if (name == "Once" || name == "Clamp") return WrapMode::Once;
    if (name == "Loop") return WrapMode::Loop;
    if (name == "PingPong") return WrapMode::PingPong;
    if (name == "ClampForever") return WrapMode::ClampForever;
    throw std::invalid_argument("unknown wrap mode \"" + name + "\"");
}

const char* WrapModeName(WrapMode mode) {
    switch (mode) {
        case WrapMode::Default: return "Default";
        case WrapMode::Once: return "Once";
        case WrapMode::Loop: return "Loop";
        case WrapMode::PingPong: return "PingPong";
        case WrapMode::ClampForever: return "ClampForever";
    }
    // Reached when the value matches no enumerator, as a cast integer might.
    return "Once";
}

}  // namespace

// On an unknown name `out` keeps its old value, so callers must check the result before using it.
bool ParseAnimatedProperty(const std::string& name, AnimatedProperty& out) {
    for (std::size_t i = 0; i < std::size(kPropertyNames); ++i) {
        if (name == kPropertyNames[i]) {
            out = static_cast<AnimatedProperty>(i);
            return true;
        }
    }
    return false;
}

const char* AnimatedPropertyName(AnimatedProperty property) { return kPropertyNames[static_cast<int>(property)]; }

void AnimationClip::AddEvent(AnimationEvent event) {
    // upper_bound lands past events of equal time: with events at 0.5 and 1.0, another at 0.5 goes
    // to index 1. The search needs times that compare, so NaN must be kept out beforehand, as
    // FromJson does.
    auto at = std::upper_bound(events_.begin(), events_.end(), event.time,
                               [](float t, const AnimationEvent& e) { return t < e.time; });
    events_.insert(at, std::move(event));
}

std::shared_ptr<AnimationClip> AnimationClip::FromJson(const nlohmann::json& json, const std::string& fallbackName) {
    if (!json.is_object()) throw std::invalid_argument("an animation clip is a JSON object");
    // The handler below takes json exceptions alone; an std::invalid_argument thrown in here
    // passes through with its own message.
    try {
        auto clip = std::make_shared<AnimationClip>(json.value("name", fallbackName));
        if (auto it = json.find("wrapMode"); it != json.end()) clip->wrapMode = ParseWrapMode(*it);
        clip->frameRate = json.value("frameRate", 60.0f);
        // Starting at 0 keeps the derived length from going negative when each key and event lies
        // before time 0.
        float last = 0;
        for (auto& entry : json.value("curves", nlohmann::json::array())) {
            CurveBinding binding;
            binding.path = entry.value("path", std::string());
            const auto property = entry.at("property").get<std::string>();
            if (!ParseAnimatedProperty(property, binding.property)) {
                throw std::invalid_argument("unknown animated property \"" + property + "\"");
            }
            binding.curve = entry.at("keys").get<AnimationCurve>();
            // The curve's constructor has sorted the keys, so the back one is the latest; an empty
            // curve has no back and must be skipped.
            if (binding.curve.length() > 0) last = std::max(last, binding.curve.keys().back().time);
            clip->curves.push_back(std::move(binding));
        }
        for (auto& entry : json.value("events", nlohmann::json::array())) {
            AnimationEvent event;
            event.time = entry.at("time").get<float>();
            if (!std::isfinite(event.time)) throw std::invalid_argument("an event time must be finite");
            event.functionName = entry.at("functionName").get<std::string>();
            event.stringParameter = entry.value("stringParameter", std::string());
            // Read as a double so that a number too large for an int can be seen and refused
            // before it is narrowed.
            const double number = entry.value("intParameter", 0.0);
            // Written as a negated range test so that NaN, which fails both comparisons, is
            // refused too. A fraction passes and is truncated below: 2.7 becomes 2.
            if (!(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())) {
                throw std::invalid_argument("an event's intParameter must fit an int");
            }
            event.intParameter = static_cast<int>(number);
            event.floatParameter = entry.value("floatParameter", 0.0f);
            last = std::max(last, event.time);
            clip->AddEvent(std::move(event));
        }
        // A given length wins even when it is shorter than the content: keys up to 2.0 with
        // "length" 1.5 make a clip of 1.5.
        clip->length = json.value("length", last);
        if (!std::isfinite(clip->length) || clip->length < 0) throw std::invalid_argument("a clip length must be finite and not negative");
        return clip;
    } catch (const nlohmann::json::exception& error) {
        throw std::invalid_argument(std::string("malformed animation clip: ") + error.what());
    }
}

// Writes the form FromJson reads, with the length always explicit. An event's
// objectReferenceParameter is not written, so it is back at its default after a round trip.
nlohmann::json AnimationClip::ToJson() const {
    nlohmann::json out{{"name", name_}, {"length", length}, {"frameRate", frameRate}, {"wrapMode", WrapModeName(wrapMode)}};
    auto& curveList = out["curves"] = nlohmann::json::array();
    for (auto& binding : curves) {
        curveList.push_back({{"path", binding.path}, {"property", AnimatedPropertyName(binding.property)}, {"keys", binding.curve}});
    }
    auto& eventList = out["events"] = nlohmann::json::array();
    for (auto& e : events_) {
        eventList.push_back({{"time", e.time}, {"functionName", e.functionName}, {"stringParameter", e.stringParameter},
                             {"intParameter", e.intParameter}, {"floatParameter", e.floatParameter}});
    }
    return out;
}

}  // namespace vanta

#pragma once
// A colour gradient over 0..1: colour keys and alpha keys, each sorted by time, blended or fixed.
//
// Evaluate(t) clamps t to [0, 1]. Before the first key a channel holds the first key, after the
// last the last. Blend interpolates linearly between neighbouring keys; Fixed gives each key's value
// from the previous key's time up to its own (a step at each key, the later key holding). Without
// colour keys the colour is white, without alpha keys the alpha is 1.
//
// Scene data: {"colorKeys": [{"color": [r, g, b], "time": t}], "alphaKeys": [{"alpha": a, "time": t}],
// "mode": "Blend" | "Fixed" (or 0 | 1)}.
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json_fwd.hpp>

namespace vanta {

struct GradientColorKey {
    glm::vec3 color{1.0f};
    float time = 0;
    friend bool operator==(const GradientColorKey&, const GradientColorKey&) = default;
};

struct GradientAlphaKey {
    float alpha = 1;
    float time = 0;
    friend bool operator==(const GradientAlphaKey&, const GradientAlphaKey&) = default;
};

enum class GradientMode { Blend = 0, Fixed = 1 };

class Gradient {
public:
    GradientMode mode = GradientMode::Blend;

    void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
    const std::vector<GradientColorKey>& colorKeys() const { return colorKeys_; }
    const std::vector<GradientAlphaKey>& alphaKeys() const { return alphaKeys_; }

    glm::vec4 Evaluate(float time) const;

    friend bool operator==(const Gradient&, const Gradient&) = default;

private:
    std::vector<GradientColorKey> colorKeys_;
    std::vector<GradientAlphaKey> alphaKeys_;
};

void to_json(nlohmann::json& json, const Gradient& gradient);
void from_json(const nlohmann::json& json, Gradient& gradient);

}  // namespace vanta

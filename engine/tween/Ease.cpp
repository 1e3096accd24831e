/*
 * Maps a linear time fraction to an eased one through a single switch over the curve's number.
 * Fractions at or beyond the ends are answered before the switch, so the formulas are written for
 * t strictly between 0 and 1. The in-out power curves and the bounces share helpers, and the
 * in-out forms join two half-size curves at t = 0.5. Nothing is stored between calls.
 */
#include "engine/tween/Ease.h"

#include <cmath>
#include <numbers>

namespace vanta {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Sets how far the back curves overshoot: with this value OutBack peaks at about 1.1.
constexpr float kBack = 1.70158f;
constexpr float kBackInOut = kBack * 1.525f;
// With t multiplied by 10 in the formulas, this gives the sine a period of 0.3 in t.
constexpr float kElastic = 2.0f * kPi / 3.0f;
constexpr float kElasticInOut = 2.0f * kPi / 4.5f;

// Four parabolas of equal steepness, each shifted in time and raised so that it meets its
// neighbour. At t = 1/2.75 the first gives 7.5625 / 7.5625 = 1; the second, with t moved to
// -0.5/2.75, gives 0.25 + 0.75 = 1 as well.
float OutBounce(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// In-out of a power curve: the first half is the in-curve squeezed, the second its mirror.
float InOutPower(float t, float power) {
    // For power 3, t = 0.25 gives 4 * 0.015625 = 0.0625 and t = 0.75 gives 1 - 0.125 / 2 = 0.9375,
    // equally far from the other end.
    return t < 0.5f ? std::pow(2.0f, power - 1.0f) * std::pow(t, power)
                    : 1.0f - std::pow(-2.0f * t + 2.0f, power) / 2.0f;
}

}  // namespace

float EvaluateEase(int code, float t) {
    // The ends are exact for every curve: an animation must land on its end value, not near it.
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    switch (static_cast<Ease>(code)) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1.0f - std::cos(t * kPi / 2.0f);
        case Ease::OutSine: return std::sin(t * kPi / 2.0f);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1.0f) / 2.0f;
        case Ease::InQuad: return t * t;
        case Ease::Unset:
        case Ease::OutQuad: return 1.0f - (1.0f - t) * (1.0f - t);
        case Ease::InOutQuad: return InOutPower(t, 2.0f);
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: return 1.0f - std::pow(1.0f - t, 3.0f);
        case Ease::InOutCubic: return InOutPower(t, 3.0f);
        case Ease::InQuart: return std::pow(t, 4.0f);
        case Ease::OutQuart: return 1.0f - std::pow(1.0f - t, 4.0f);
        case Ease::InOutQuart: return InOutPower(t, 4.0f);
        case Ease::InQuint: return std::pow(t, 5.0f);
        case Ease::OutQuint: return 1.0f - std::pow(1.0f - t, 5.0f);
        case Ease::InOutQuint: return InOutPower(t, 5.0f);
        // Close to t = 0 this tends to 2^-10, about 0.001, and not to 0; the early return covers
        // the end itself.
        case Ease::InExpo: return std::pow(2.0f, 10.0f * t - 10.0f);
        case Ease::OutExpo: return 1.0f - std::pow(2.0f, -10.0f * t);
        case Ease::InOutExpo:
            return t < 0.5f ? std::pow(2.0f, 20.0f * t - 10.0f) / 2.0f
                            : (2.0f - std::pow(2.0f, -20.0f * t + 10.0f)) / 2.0f;
        case Ease::InCirc: return 1.0f - std::sqrt(1.0f - t * t);
        case Ease::OutCirc: return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
        case Ease::InOutCirc:
            return t < 0.5f ? (1.0f - std::sqrt(1.0f - 4.0f * t * t)) / 2.0f
                            : (std::sqrt(1.0f - std::pow(-2.0f * t + 2.0f, 2.0f)) + 1.0f) / 2.0f;
        case Ease::InElastic:
            return -std::pow(2.0f, 10.0f * t - 10.0f) * std::sin((t * 10.0f - 10.75f) * kElastic);
        case Ease::OutElastic:
            return std::pow(2.0f, -10.0f * t) * std::sin((t * 10.0f - 0.75f) * kElastic) + 1.0f;
        case Ease::InOutElastic:
            return t < 0.5f
                       ? -(std::pow(2.0f, 20.0f * t - 10.0f) * std::sin((20.0f * t - 11.125f) * kElasticInOut)) / 2.0f
                       : std::pow(2.0f, -20.0f * t + 10.0f) * std::sin((20.0f * t - 11.125f) * kElasticInOut) / 2.0f +
                             1.0f;
        case Ease::InBack: return (kBack + 1.0f) * t * t * t - kBack * t * t;
        case Ease::OutBack: {
            // u runs from -1 to 0, so this is InBack turned round: it passes 1 and then settles
            // back.
            const float u = t - 1.0f;
            return 1.0f + (kBack + 1.0f) * u * u * u + kBack * u * u;
        }
        case Ease::InOutBack:
            return t < 0.5f ? (std::pow(2.0f * t, 2.0f) * ((kBackInOut + 1.0f) * 2.0f * t - kBackInOut)) / 2.0f
                            : (std::pow(2.0f * t - 2.0f, 2.0f) * ((kBackInOut + 1.0f) * (t * 2.0f - 2.0f) + kBackInOut) +
                               2.0f) /
                                  2.0f;
        // The out-bounce played backwards and upside down, so the small bounces come first.
        case Ease::InBounce: return 1.0f - OutBounce(1.0f - t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1.0f - OutBounce(1.0f - 2.0f * t)) / 2.0f : (1.0f + OutBounce(2.0f * t - 1.0f)) / 2.0f;
    }
    // The switch has no default label, so a code outside the enum ends up here.
    return t;
}

}  // namespace vanta

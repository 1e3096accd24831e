#include "engine/math/Random.h"

namespace vanta {

float Random::Range(float min, float max) {
    // Drawn on a grid of 2^24 steps so that both ends can come out.
    constexpr std::uint64_t kSteps = 1u << 24;
    const double t = static_cast<double>(engine_() % (kSteps + 1)) / static_cast<double>(kSteps);
    return static_cast<float>(min + (static_cast<double>(max) - min) * t);
}

int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
    return static_cast<int>(min + static_cast<std::int64_t>(engine_() % span));
}

Random& Random::Shared() {
    static Random shared;
    return shared;
}

}  // namespace vanta

#pragma once
// A seedable random source. Each Random is its own sequence; Random::Shared() is the process-wide
// one that content and components draw from (InitState reseeds it, so tests are repeatable).
#include <cstdint>
#include <random>

namespace vanta {

class Random {
public:
    explicit Random(std::uint64_t seed = std::random_device{}()) : engine_(seed) {}
    void InitState(std::uint64_t seed) { engine_.seed(seed); }

    // A float in [min, max], both ends included; the ends may come in either order.
    float Range(float min, float max);
    // An int in [min, maxExclusive); min when the range is empty.
    int Range(int min, int maxExclusive);
    // A float in [0, 1].
    float value() { return Range(0.0f, 1.0f); }

    static Random& Shared();

private:
    std::mt19937_64 engine_;
};

}  // namespace vanta

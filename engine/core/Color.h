#pragma once
// A colour with float channels r, g, b, a, nominally 0..1 (values outside are kept; what draws
// clamps). Scripts see it as VantaEngine.Color with the fields r, g, b, a.
//
// It converts to and from glm::vec4 (r, g, b, a as x, y, z, w) so colour math can use glm.
#include <glm/vec4.hpp>

namespace vanta {

struct Color {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    constexpr Color() = default;
    constexpr Color(float red, float green, float blue, float alpha = 1.0f) : r(red), g(green), b(blue), a(alpha) {}
    constexpr Color(const glm::vec4& v) : r(v.x), g(v.y), b(v.z), a(v.w) {}
    constexpr operator glm::vec4() const { return {r, g, b, a}; }

    static constexpr Color white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Color clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace vanta

/*
 * Implements the angle, look rotation and matrix comparison helpers, handling zero and parallel
 * vectors before they can divide by zero.
 */
#include "engine/math/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace vanta {

float Angle(const glm::vec3& from, const glm::vec3& to) {
    const float lengths = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
    if (lengths < 1e-15f) return 0.0f;
    // Rounding can push the quotient just past 1, where acos gives NaN.
    const float cosine = std::clamp(glm::dot(from, to) / lengths, -1.0f, 1.0f);
    return glm::degrees(std::acos(cosine));
}

glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
    const glm::vec3 z = SafeNormalize(forward);
    if (z == glm::vec3(0.0f)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    // Right is up x forward; y is then rebuilt from z and x, so `up` need not be perpendicular to
    // forward.
    glm::vec3 x = glm::cross(up, z);
    if (glm::length(x) < kNormalizeEpsilon) {
        // Forward along up (or up is zero): any up perpendicular to forward will do.
        const glm::vec3 fallbackUp = std::abs(z.z) < 0.9f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
        // Forward (0, 1, 0) takes fallback +z, giving x = (-1, 0, 0) and y = (0, 0, 1). The 0.9
        // limit keeps the fallback from being parallel to forward.
        x = glm::cross(fallbackUp, z);
    }
    x = glm::normalize(x);
    const glm::vec3 y = glm::cross(z, x);
    return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

bool NearlyEqual(const glm::mat4& a, const glm::mat4& b, float tolerance) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (std::abs(a[c][r] - b[c][r]) > tolerance) return false;
        }
    }
    return true;
}

}  // namespace vanta

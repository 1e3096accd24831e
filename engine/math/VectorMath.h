#pragma once
// Vector and rotation helpers with the guards the toolkit relies on.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace vanta {

// Vectors shorter than this normalise to zero.
inline constexpr float kNormalizeEpsilon = 1e-5f;

// The unit vector along v, or zero when v is shorter than kNormalizeEpsilon.
inline glm::vec3 SafeNormalize(const glm::vec3& v) {
    const float length = glm::length(v);
    return length < kNormalizeEpsilon ? glm::vec3(0.0f) : v / length;
}
inline glm::vec2 SafeNormalize(const glm::vec2& v) {
    const float length = glm::length(v);
    return length < kNormalizeEpsilon ? glm::vec2(0.0f) : v / length;
}

// The angle between two directions in degrees, 0 when either is (near) zero; never NaN.
float Angle(const glm::vec3& from, const glm::vec3& to);

// The rotation whose forward (+z) axis points along `forward` and whose up leans towards `up`.
// A zero forward gives the identity; a forward parallel to `up` keeps forward exact and picks a
// perpendicular up (world +z or +x based), so the result is always a valid rotation.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = glm::vec3(0.0f, 1.0f, 0.0f));

// Every element of the two matrices within `tolerance` of each other.
bool NearlyEqual(const glm::mat4& a, const glm::mat4& b, float tolerance = 1e-4f);

// `child` (a local-to-world matrix) in the frame of `frame` (another one).
inline glm::mat4 RelativeTo(const glm::mat4& frame, const glm::mat4& child) { return glm::inverse(frame) * child; }

}  // namespace vanta

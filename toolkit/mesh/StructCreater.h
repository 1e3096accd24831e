#pragma once
// Plane values for scripts.
#include <glm/glm.hpp>

#include "engine/math/Plane.h"

class StructCreater {
public:
    // Through three points; the winding decides the normal.
    static vanta::Plane Plane(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) { return {a, b, c}; }
    static vanta::Plane Plane(const glm::vec3& inNormal, const glm::vec3& inPoint) { return {inNormal, inPoint}; }
    static vanta::Plane Plane(const glm::vec3& inNormal, float d) { return {inNormal, d}; }
};

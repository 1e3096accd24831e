#pragma once
// A camera's view volume as six planes (normals pointing inward), for culling world bounds.
#include <array>

#include <glm/glm.hpp>

#include "engine/math/Bounds.h"
#include "engine/math/Plane.h"

namespace vanta {

struct Frustum {
    std::array<Plane, 6> planes;  // left, right, bottom, top, near, far

    // From a view-projection matrix with clip space -1..1 on every axis (Camera's convention).
    static Frustum FromViewProjection(const glm::mat4& viewProjection);
    // True when the box is inside or crosses the volume. Conservative near the edges: a box just
    // outside a corner may count as inside, never the other way round.
    bool Intersects(const Bounds& box) const;
};

}  // namespace vanta

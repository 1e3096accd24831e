#include "engine/render/Frustum.h"

namespace vanta {

Frustum Frustum::FromViewProjection(const glm::mat4& m) {
    // Each plane is the sum or difference of the matrix's last row with one of the others.
    auto row = [&](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    const glm::vec4 w = row(3);
    const glm::vec4 sides[6] = {w + row(0), w - row(0), w + row(1), w - row(1), w + row(2), w - row(2)};
    Frustum frustum;
    for (int i = 0; i < 6; ++i) {
        float length = glm::length(glm::vec3(sides[i]));
        Plane& plane = frustum.planes[static_cast<std::size_t>(i)];
        // A degenerate matrix leaves a plane of zero normal, which culls nothing.
        if (length <= 0.0f) {
            plane = Plane(glm::vec3(0.0f), 0.0f);
            continue;
        }
        plane.normal = glm::vec3(sides[i]) / length;
        plane.distance = sides[i].w / length;
    }
    return frustum;
}

bool Frustum::Intersects(const Bounds& box) const {
    const glm::vec3 centre = box.center;
    const glm::vec3 extents = box.extents();
    for (const Plane& plane : planes) {
        // The box's reach along the plane's normal; wholly behind any plane means outside.
        float reach = glm::dot(extents, glm::abs(plane.normal));
        if (plane.GetDistanceToPoint(centre) + reach < 0.0f) return false;
    }
    return true;
}

}  // namespace vanta

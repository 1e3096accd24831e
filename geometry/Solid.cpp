/*
 * Holds an indexed mesh and moves its vertices in place; the triangle indices stay as they were
 * after construction. Indices are checked before either list is copied.
 */
#include "geometry/Solid.h"

#include <cmath>

#include "geometry/TriangleIndices.h"

namespace Net3dBool {

Solid::Solid(std::span<const Vector3Double> vertices_, std::span<const int> triangles_) {
    CheckTriangleIndices(triangles_, vertices_.size());
    vertices.assign(vertices_.begin(), vertices_.end());
    triangles.assign(triangles_.begin(), triangles_.end());
}

void Solid::translate(const Vector3Double& dv) {
    if (dv == Vector3Double::zero) return;
    for (auto& vertex : vertices) vertex = vertex + dv;
}

// The mean is taken once, before any vertex moves, so all vertices turn about the same point. With
// dx of a quarter turn, an offset of (0, 1, 0) becomes (0, 0, 1).
void Solid::rotate(double dx, double dy) {
    if (dx == 0 && dy == 0) return;
    const Vector3Double mean = getMean();
    const double cosX = std::cos(dx), sinX = std::sin(dx), cosY = std::cos(dy), sinY = std::sin(dy);
    for (auto& vertex : vertices) {
        Vector3Double v = vertex - mean;
        if (dx != 0) v = {v.x, cosX * v.y - sinX * v.z, sinX * v.y + cosX * v.z};
        if (dy != 0) v = {cosY * v.x + sinY * v.z, v.y, cosY * v.z - sinY * v.x};
        vertex = v + mean;
    }
}

void Solid::zoom(double dz) {
    if (dz == 0) return;
    for (auto& vertex : vertices) vertex.z += dz;
}

// Scales about the origin, not the mean, so an off-centre mesh also shifts.
void Solid::scale(double dx, double dy, double dz) {
    const Vector3Double factors(dx, dy, dz);
    for (auto& vertex : vertices) vertex = vertex * factors;
}

// Without vertices the result is NaN in each component; rotate then has nothing to apply it to.
Vector3Double Solid::getMean() const {
    Vector3Double sum;
    for (const auto& vertex : vertices) sum = sum + vertex;
    return sum / static_cast<double>(vertices.size());
}

}  // namespace Net3dBool

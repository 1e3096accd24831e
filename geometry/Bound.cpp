/*
 * Grows a box from a first point: both constructors seed the six limits from one vertex and widen
 * them, axis by axis, for each further one.
 */
#include "geometry/Bound.h"

#include <stdexcept>

#include "engine/math/NumberFormat.h"

namespace Net3dBool {

Bound::Bound(const Vector3Double& p1, const Vector3Double& p2, const Vector3Double& p3) {
    StartAt(p1);
    CheckVertex(p2);
    CheckVertex(p3);
}

Bound::Bound(std::span<const Vector3Double> vertices) {
    if (vertices.empty()) throw std::invalid_argument("Bound needs at least one vertex, got 0");
    StartAt(vertices.front());
    for (const auto& vertex : vertices.subspan(1)) CheckVertex(vertex);
}

// Seeding from a real vertex matters, since widening from the zero defaults would pull the origin
// into the box.
void Bound::StartAt(const Vector3Double& p) {
    xMin = xMax = p.x;
    yMin = yMax = p.y;
    zMin = zMax = p.z;
}

void Bound::CheckVertex(const Vector3Double& vertex) {
    auto widen = [](double value, double& min, double& max) {
        // One branch suffices because min <= max already holds; a NaN fails both tests and changes
        // nothing.
        if (value > max)
            max = value;
        else if (value < min)
            min = value;
    };
    widen(vertex.x, xMin, xMax);
    widen(vertex.y, yMin, yMax);
    widen(vertex.z, zMin, zMax);
}

bool Bound::Overlap(const Bound& other) const {
    auto apart = [](double min, double max, double otherMin, double otherMax) {
        // A box ending at 1 and one starting at 1 + 5e-11 are not apart, as the gap is below
        // 1e-10.
        return min > otherMax + EqualityTolerance || max < otherMin - EqualityTolerance;
    };
    return !(apart(xMin, xMax, other.xMin, other.xMax) || apart(yMin, yMax, other.yMin, other.yMax) ||
             apart(zMin, zMax, other.zMin, other.zMax));
}

std::string Bound::ToString() const {
    return "x: " + vanta::FormatNumber(xMin) + " .. " + vanta::FormatNumber(xMax) + "\ny: " + vanta::FormatNumber(yMin) + " .. " +
           vanta::FormatNumber(yMax) + "\nz: " + vanta::FormatNumber(zMin) + " .. " + vanta::FormatNumber(zMax);
}

}  // namespace Net3dBool

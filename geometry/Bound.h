#pragma once
// An axis-aligned box around points, with a tolerant overlap test.
#include <span>
#include <string>

#include "geometry/Vector3Double.h"

namespace Net3dBool {

class Bound {
public:
    static constexpr double EqualityTolerance = 1e-10;

    Bound(const Vector3Double& p1, const Vector3Double& p2, const Vector3Double& p3);
    // Throws std::invalid_argument for an empty list: a box needs a first point.
    explicit Bound(std::span<const Vector3Double> vertices);

    // Widens the box to the vertex (per axis: above the max raises it, else below the min lowers it).
    void CheckVertex(const Vector3Double& vertex);
    // False when the boxes are apart by more than EqualityTolerance on some axis; touching overlaps.
    bool Overlap(const Bound& other) const;
    // "x: min .. max\ny: min .. max\nz: min .. max".
    std::string ToString() const;

    double xMax = 0, xMin = 0, yMax = 0, yMin = 0, zMax = 0, zMin = 0;

private:
    void StartAt(const Vector3Double& p);
};

}  // namespace Net3dBool

#pragma once
// The kit's double-precision mesh: vertices and three indices per triangle.
#include <span>
#include <vector>

#include "geometry/Vector3Double.h"

namespace Net3dBool {

class Solid {
public:
    Solid() = default;
    // Copies both lists; throws std::out_of_range for an index outside the vertices.
    Solid(std::span<const Vector3Double> vertices, std::span<const int> triangles);

    std::vector<Vector3Double> Vertices() const { return vertices; }
    std::vector<int> Triangles() const { return triangles; }
    void GetVertices(std::vector<Vector3Double>& list) const { list.insert(list.end(), vertices.begin(), vertices.end()); }
    void GetTriangles(std::vector<int>& list) const { list.insert(list.end(), triangles.begin(), triangles.end()); }
    bool isEmpty() const { return triangles.empty(); }

    void translate(double dx, double dy, double dz) { translate(Vector3Double(dx, dy, dz)); }
    void translate(const Vector3Double& dv);
    // Turns about the mean of the vertices: first about x by dx, then about y by dy (radians).
    void rotate(double dx, double dy);
    void zoom(double dz);
    void scale(double dx, double dy, double dz);
    Vector3Double getMean() const;

protected:
    std::vector<Vector3Double> vertices;
    std::vector<int> triangles;
};

}  // namespace Net3dBool

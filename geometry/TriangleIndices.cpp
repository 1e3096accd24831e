/*
 * Validates indices in list order and throws at the first bad one. Of 7 indices only the first 6
 * are read, and an empty list passes even with no vertices.
 */
#include "geometry/TriangleIndices.h"

#include <stdexcept>
#include <string>

namespace Net3dBool {

void CheckTriangleIndices(std::span<const int> triangles, std::size_t vertexCount) {
    const std::size_t used = triangles.size() - triangles.size() % 3;
    for (std::size_t k = 0; k < used; ++k) {
        const int index = triangles[k];
        if (index < 0 || static_cast<std::size_t>(index) >= vertexCount)
            throw std::out_of_range("triangle index " + std::to_string(index) + " at position " + std::to_string(k) +
                                    " is outside the " + std::to_string(vertexCount) + " vertices");
    }
}

}  // namespace Net3dBool

#pragma once
// The one check every triangle list of the kit passes before it is used.
#include <cstddef>
#include <span>

namespace Net3dBool {

// Throws std::out_of_range naming the first index that is negative or at or past vertexCount
// ("triangle index 7 at position 4 is outside the 5 vertices"). Only full triples are read, so
// the indices of a trailing incomplete triple are not checked.
void CheckTriangleIndices(std::span<const int> triangles, std::size_t vertexCount);

}  // namespace Net3dBool

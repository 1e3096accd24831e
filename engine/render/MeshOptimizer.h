#pragma once
// Private to engine/render: the mesh optimisation library behind three calls, so its header
// stays in one file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vanta {

// Reorders one triangle list in place for the post-transform vertex cache.
void OptimizeVertexCache(std::span<std::uint32_t> triangles, std::size_t vertexCount);
// A new place for every vertex, in first-use order of the indices; vertices no index uses go to
// the end in their old order, so the vertex count stays the same.
std::vector<std::uint32_t> VertexFetchRemap(std::span<const std::uint32_t> indices, std::size_t vertexCount);
// One interleaved stream moved to the places `remap` gives.
std::vector<std::uint8_t> RemapVertexBuffer(std::span<const std::uint8_t> stream, std::size_t vertexCount,
                                            std::size_t stride, std::span<const std::uint32_t> remap);

}  // namespace vanta

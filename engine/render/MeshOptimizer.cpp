/*
 * Wraps meshoptimizer for index order and vertex order. The remap from VertexFetchRemap is meant
 * for RemapVertexBuffer, once per stream; the indices must be rewritten with the same remap by the
 * caller, as nothing here does it.
 */
#include "engine/render/MeshOptimizer.h"

#include <cstring>

#include <meshoptimizer.h>

namespace vanta {

void OptimizeVertexCache(std::span<std::uint32_t> triangles, std::size_t vertexCount) {
    if (triangles.size() < 3) return;
    std::vector<std::uint32_t> source(triangles.begin(), triangles.end());
    meshopt_optimizeVertexCache(triangles.data(), source.data(), source.size(), vertexCount);
}

std::vector<std::uint32_t> VertexFetchRemap(std::span<const std::uint32_t> indices, std::size_t vertexCount) {
    std::vector<std::uint32_t> remap(vertexCount);
    const std::size_t used = meshopt_optimizeVertexFetchRemap(remap.data(), indices.data(), indices.size(), vertexCount);
    auto next = static_cast<std::uint32_t>(used);
    // The library marks unused vertices with ~0u. For 4 vertices and indices 2, 0, 2 it gives
    // places 0 to vertex 2 and 1 to vertex 0; this loop then gives 2 to vertex 1 and 3 to vertex
    // 3.
    for (auto& place : remap) {
        if (place == ~0u) place = next++;
    }
    return remap;
}

std::vector<std::uint8_t> RemapVertexBuffer(std::span<const std::uint8_t> stream, std::size_t vertexCount,
                                            std::size_t stride, std::span<const std::uint32_t> remap) {
    // The same size as the input, since the remap gives each vertex a place of its own and drops
    // none.
    std::vector<std::uint8_t> out(stream.size());
    // The library caps vertex size at 256 bytes; a wider stream is moved here.
    if (stride <= 256) {
        meshopt_remapVertexBuffer(out.data(), stream.data(), vertexCount, stride, remap.data());
    } else {
        for (std::size_t v = 0; v < vertexCount; ++v) std::memcpy(&out[remap[v] * stride], &stream[v * stride], stride);
    }
    return out;
}

}  // namespace vanta

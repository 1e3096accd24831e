#pragma once
// Private to engine/render/gl: the GPU copies of engine meshes, one vertex array per mesh with
// positions, normals and the first texture channel, and one index range per sub-mesh. A copy is
// replaced when the mesh's data version moved on and dropped once the mesh is gone. Small meshes
// also keep their vertices in main memory, so the renderer can batch them on the CPU.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/gl/GlObjects.h"

namespace vanta {
class Mesh;
struct Lifetime;
}

namespace vanta::gl {

struct MeshVertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec2 uv{0.0f};
};

// Meshes up to this many vertices are batched.
inline constexpr int kBatchVertexLimit = 300;

// Points the vertex array's attributes at a buffer of MeshVertex.
void DescribeMeshVertices();

struct GlMesh {
    struct Range {
        GLenum mode = GL_TRIANGLES;
        GLsizei first = 0;  // in indices
        GLsizei count = 0;
    };
    GlVertexArray vao;
    GlBuffer vertices;
    GlBuffer indices;
    std::vector<Range> subMeshes;
    // For batching (small meshes only): the vertices and each triangle sub-mesh's indices.
    std::vector<MeshVertex> cpuVertices;
    std::vector<std::vector<std::uint32_t>> cpuIndices;
    std::uint64_t version = 0;
    std::weak_ptr<const Lifetime> lifetime;
};

class GlMeshCache {
public:
    const GlMesh& Get(const Mesh& mesh);
    void Purge();
    std::size_t size() const { return entries_.size(); }

private:
    std::unordered_map<std::uint64_t, GlMesh> entries_;
};

}  // namespace vanta::gl

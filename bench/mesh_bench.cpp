// Mesh work at 100,000 vertices: RecalculateNormals on a grid, and MeshUtil::NonAllocateCopyMesh
// into a reused mesh against copying attribute by attribute. Prints ns per vertex.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/Mesh.h"
#include "toolkit/mesh/MeshUtil.h"

namespace {

// The smallest side that gives at least 100,000 vertices, as 316 squared is only 99,856.
constexpr int kSide = 317;  // 100,489 vertices

// Builds the grid row by row, so vertex (x, z) has index z * kSide + x. Heights cycle through five
// levels from 0 to 0.4; x = 1, z = 0 gives 7 % 5 = 2, a height of 0.2. This keeps the recalculated
// normals from all being equal.
std::shared_ptr<vanta::Mesh> Grid() {
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec4> tangents;
    std::vector<glm::vec2> uvs;
    std::vector<int> triangles;
    for (int z = 0; z < kSide; ++z) {
        for (int x = 0; x < kSide; ++x) {
            positions.emplace_back(x, 0.1f * ((x * 7 + z * 3) % 5), z);
            normals.emplace_back(0, 1, 0);
            tangents.emplace_back(1, 0, 0, 1);
            uvs.emplace_back(x / float(kSide), z / float(kSide));
        }
    }
    for (int z = 0; z + 1 < kSide; ++z) {
        for (int x = 0; x + 1 < kSide; ++x) {
            // The two triangles share the diagonal from a to d. The first square gives 0, 317, 318
            // and 0, 318, 1.
            const int a = z * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
            triangles.insert(triangles.end(), {a, c, d, a, d, b});
        }
    }
    auto mesh = std::make_shared<vanta::Mesh>("grid");
    mesh->SetVertices(positions);
    mesh->SetNormals(normals);
    mesh->SetTangents(tangents);
    mesh->SetUVs(0, uvs);
    mesh->setTriangles(triangles);
    return mesh;
}

// Returns the mean over all rounds, not the best one. For example, 20 rounds over 100,489 vertices
// in 0.1 s come to about 50 ns per vertex.
template <typename Body>
double NanosPerVertex(int rounds, int vertices, Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) body();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds * 1e9 / rounds / vertices;
}

}  // namespace

int main() {
    vanta::Log::SetEchoToStderr(false);
    auto source = Grid();
    const int n = source->vertexCount();

    // This overwrites the upward normals set by Grid, so the copies timed below carry the
    // recalculated ones.
    std::printf("RecalculateNormals, %d vertices: %6.1f ns per vertex\n", n,
                NanosPerVertex(20, n, [&] { source->RecalculateNormals(); }));

    // Starts null and is passed to every round, so any setup cost in the first copy is spread over
    // 50 rounds.
    std::shared_ptr<vanta::Mesh> reused;
    std::printf("NonAllocateCopyMesh, %d vertices: %6.1f ns per vertex\n", n,
                NanosPerVertex(50, n, [&] { MeshUtil::NonAllocateCopyMesh(source, reused); }));

    auto perAttribute = std::make_shared<vanta::Mesh>();
    // Copies exactly the attributes that Grid fills in; one added there must be added here too to
    // keep the comparison even.
    std::printf("per-attribute copy,  %d vertices: %6.1f ns per vertex\n", n, NanosPerVertex(50, n, [&] {
                    perAttribute->Clear();
                    perAttribute->SetVertices(source->vertices());
                    perAttribute->SetNormals(source->normals());
                    perAttribute->SetTangents(source->tangents());
                    perAttribute->SetUVs(0, source->GetUVs(0));
                    perAttribute->setTriangles(source->triangles());
                }));
}

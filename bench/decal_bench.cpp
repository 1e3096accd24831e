// MeshDecal::Recalculate on targets of 20,000 and 100,000 triangles (a fine grid under the
// projector, about a quarter of it inside the box, with the box's faces cutting through cells).
// Prints the time per projection and per target triangle.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/MeshFilter.h"
#include "engine/scene/SceneObject.h"
#include "toolkit/decal/MeshDecal.h"

namespace {

// A flat square from -2 to 2 in x and y at z = 0, with side vertices along each edge. That gives
// (side - 1) squared cells of two triangles: side 101 makes 100 x 100 x 2 = 20,000.
std::shared_ptr<vanta::Mesh> Grid(int side) {
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec4> tangents;
    std::vector<glm::vec2> uvs;
    std::vector<int> triangles;
    // Needs side of at least 2, or this divides by zero; 101 gives a step of 0.04.
    const float step = 4.0f / static_cast<float>(side - 1);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            positions.emplace_back(-2.0f + x * step, -2.0f + y * step, 0.0f);
            normals.emplace_back(0, 0, -1);
            tangents.emplace_back(1, 0, 0, 1);
            uvs.emplace_back(static_cast<float>(x) / side, static_cast<float>(y) / side);
        }
    }
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            // Corners of one cell, with c and d one row above a and b. For side 101 the first cell
            // is 0, 1, 101, 102; its two triangles share the diagonal a to d and wind the same
            // way.
            const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            triangles.insert(triangles.end(), {a, d, c, a, b, d});
        }
    }
    auto mesh = std::make_shared<vanta::Mesh>("target");
    mesh->SetVertices(positions);
    mesh->SetNormals(normals);
    mesh->SetTangents(tangents);
    mesh->SetUVs(0, uvs);
    mesh->setTriangles(triangles);
    return mesh;
}

void Run(int side) {
    vanta::Engine engine(std::make_unique<vanta::ManualClock>(1.0 / 60.0));
    auto& target = vanta::SceneObject::Create("target");
    auto mesh = Grid(side);
    target.AddComponent<vanta::MeshFilter>().sharedMesh = mesh;
    auto& projector = vanta::SceneObject::Create("decal");
    projector.transform().SetParent(&target.transform(), false);
    // Neither offset is a multiple of the grid step at either size, so the projector's centre sits
    // off the vertex rows and columns.
    projector.transform().setLocalPosition({0.013f, 0.007f, 0.0f});
    auto& decal = projector.AddComponent<MeshDecal>();
    // One frame runs before the clock starts, keeping its work out of the measured time.
    engine.Step();
    const int rounds = 10;
    const auto start = std::chrono::steady_clock::now();
    // Each round projects onto the same unchanged mesh, and the mean of the ten is reported.
    for (int round = 0; round < rounds; ++round) decal.Recalculate();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
    const std::size_t triangles = mesh->triangles().size() / 3;
    std::printf("decal Recalculate, %7zu target triangles: %8.2f ms, %6.1f ns per triangle (%zu decal triangles)\n",
                triangles, seconds * 1e3, seconds * 1e9 / static_cast<double>(triangles), decal.triangles.size() / 3);
}

}  // namespace

int main() {
    vanta::Log::SetEchoToStderr(false);
    Run(101);  // 20,000 triangles
    Run(225);  // 100,352 triangles
}

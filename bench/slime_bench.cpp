// A slime's frame as the engine runs it at 60 fps: the spring integration, the normals and the
// mesh upload, for a grid of 2,500 and of 10,000 vertices kept wobbling by a press every frame.
// Prints the time per frame and per vertex; one frame at 10,000 vertices should stay under 1 ms.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/MeshFilter.h"
#include "engine/scene/SceneObject.h"
#include "toolkit/slime/SlimeDeformer.h"

namespace {

std::shared_ptr<vanta::Mesh> Grid(int side) {
    std::vector<glm::vec3> positions;
    std::vector<int> triangles;
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x) positions.emplace_back(x * 0.1f, 0.0f, z * 0.1f);
    for (int z = 0; z + 1 < side; ++z) {
        for (int x = 0; x + 1 < side; ++x) {
            const int a = z * side + x, b = a + 1, c = a + side, d = c + 1;
            triangles.insert(triangles.end(), {a, c, d, a, d, b});
        }
    }
    auto mesh = std::make_shared<vanta::Mesh>("slime");
    mesh->SetVertices(positions);
    mesh->setTriangles(triangles);
    mesh->RecalculateNormals();
    return mesh;
}

void Run(int side) {
    vanta::Engine engine(std::make_unique<vanta::ManualClock>(1.0 / 60.0));
    auto& object = vanta::SceneObject::Create("slime");
    object.AddComponent<vanta::MeshFilter>().sharedMesh = Grid(side);
    auto& slime = object.AddComponent<SlimeDeformer>();
    engine.Step();  // start-up
    const int frames = 600;
    double seconds = 0;
    for (int frame = 0; frame < frames; ++frame) {
        slime.AddPressForce({side * 0.05f, 0, 0}, {side * 0.05f, 0, side * 0.1f}, {0, -1, 0}, 0.5f, 0);
        const auto start = std::chrono::steady_clock::now();
        engine.Step();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perFrame = seconds / frames;
    const int vertices = side * side;
    std::printf("slime frame, %6d vertices: %8.1f us per frame, %6.1f ns per vertex\n", vertices, perFrame * 1e6,
                perFrame * 1e9 / vertices);
}

}  // namespace

int main() {
    vanta::Log::SetEchoToStderr(false);
    Run(50);
    Run(100);
}

// Mesh conversions of the geometry kit on flat grid meshes of 100,000 and 1,000,000 vertices:
// ToSolidLocal, ToMesh (shared and expanded) and UVinWCS. Prints the best of five runs of each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

#include "engine/render/Mesh.h"
#include "geometry/Net3dBoolExtend.h"

namespace {

namespace Extend = Net3dBool::Net3dBoolExtend;

// A wavy grid of side x side vertices, two triangles per square.
std::shared_ptr<vanta::Mesh> Grid(int side) {
    std::vector<glm::vec3> vertices;
    vertices.reserve(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) vertices.emplace_back(x * 0.1f, ((x + y) % 7) * 0.05f, y * 0.1f);
    std::vector<int> triangles;
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    }
    auto mesh = std::make_shared<vanta::Mesh>();
    mesh->SetVertices(vertices);
    mesh->setTriangles(triangles);
    return mesh;
}

double BestMilliseconds(const std::function<void()>& run) {
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main() {
    for (int side : {317, 1000}) {
        const auto mesh = Grid(side);
        const Net3dBool::Solid solid = Extend::ToSolidLocal(*mesh);
        std::printf("%8d vertices: ToSolidLocal %8.2f ms  ToMesh %8.2f ms  ToMesh expanded %8.2f ms  UVinWCS %8.2f ms\n",
                    mesh->vertexCount(), BestMilliseconds([&] { (void)Extend::ToSolidLocal(*mesh); }),
                    BestMilliseconds([&] { (void)Extend::ToMesh(solid, false); }),
                    BestMilliseconds([&] { (void)Extend::ToMesh(solid, true); }),
                    BestMilliseconds([&] { (void)Extend::UVinWCS(*mesh, nullptr); }));
    }
}

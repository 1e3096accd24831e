// MergeNeighbors: the pair loop against the edge-indexed merge on fans of slivers, a flat grid that
// never merges and a large mixed mesh (fast merge only: the pair loop would try 10^10 pairs).
// Prints each time and "speed-up X" (how many times faster the fast merge is).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <glm/vec3.hpp>
#include <random>
#include <string_view>
#include <vector>

#include "geometry/ObjectFaceF.h"

namespace {

using glm::vec3;
using Net3dBool::ObjectFaceF;

struct Soup {
    std::vector<vec3> vertices;
    std::vector<int> triangles;
    void Add(vec3 a, vec3 b, vec3 c) {
        for (const vec3& p : {a, b, c}) {
            triangles.push_back(static_cast<int>(vertices.size()));
            vertices.push_back(p);
        }
    }
    std::size_t Faces() const { return triangles.size() / 3; }
};

// Listed from the far end, so every sliver joins the first face directly. Listed the other way each
// sliver swallows the merged ones before it, the pair loop walks ever longer chains of merged faces
// on every pair, and at 10,000 slivers it takes minutes.
Soup Fan(int slivers) {
    Soup soup;
    const float step = 10.0f / static_cast<float>(slivers);
    for (int k = slivers - 1; k >= 0; --k)
        soup.Add({0, 10, 0}, {static_cast<float>(k) * step, 0, 0}, {static_cast<float>(k + 1) * step, 0, 0});
    return soup;
}

Soup FlatGrid(int size) {
    Soup soup;
    for (int x = 0; x < size; ++x) {
        for (int y = 0; y < size; ++y) {
            const vec3 p00(x, y, 0), p10(x + 1, y, 0), p01(x, y + 1, 0), p11(x + 1, y + 1, 0);
            soup.Add(p00, p10, p11);
            soup.Add(p00, p11, p01);
        }
    }
    return soup;
}

// The six sides of a box as grids of squares, each triangle split in two by a median (so the halves
// merge back), in shuffled order.
Soup MixedBox(int grid) {
    Soup soup;
    const vec3 corners[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int sides[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    const float g = static_cast<float>(grid);
    for (const auto& side : sides) {
        const vec3 origin = corners[side[0]];
        const vec3 u = (corners[side[1]] - origin) / g;
        const vec3 v = (corners[side[3]] - origin) / g;
        for (int i = 0; i < grid; ++i) {
            for (int j = 0; j < grid; ++j) {
                const vec3 a = origin + u * float(i) + v * float(j), b = a + u, c = a + u + v, d = a + v;
                for (const auto& [p, q, r] : {std::array{a, b, c}, std::array{a, c, d}}) {
                    const vec3 middle = (q + r) * 0.5f;
                    soup.Add(p, q, middle);
                    soup.Add(p, middle, r);
                }
            }
        }
    }
    std::vector<int> order(soup.Faces());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    Soup shuffled;
    for (int k : order)
        shuffled.Add(soup.vertices[static_cast<std::size_t>(3 * k)], soup.vertices[static_cast<std::size_t>(3 * k + 1)],
                     soup.vertices[static_cast<std::size_t>(3 * k + 2)]);
    return shuffled;
}

double SecondsToMerge(const Soup& soup, void (ObjectFaceF::*merge)(), int rounds) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        ObjectFaceF* set = ObjectFaceF::GetInstance(soup.vertices, soup.triangles);
        const auto start = std::chrono::steady_clock::now();
        (set->*merge)();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        set->Dispose();
    }
    return best;
}

bool skipSlow = false;

void Compare(const char* name, const Soup& soup) {
    if (skipSlow && soup.Faces() > 5'000) {
        std::printf("%-28s %7zu faces  fast %8.3f ms\n", name, soup.Faces(),
                    SecondsToMerge(soup, &ObjectFaceF::MergeNeighbors, 5) * 1e3);
        return;
    }
    const double pairs = SecondsToMerge(soup, &ObjectFaceF::MergeNeighborsByPairs, 1);
    const double fast = SecondsToMerge(soup, &ObjectFaceF::MergeNeighbors, 5);
    std::printf("%-28s %7zu faces  pair loop %9.3f ms  fast %8.3f ms  speed-up %.0f\n", name, soup.Faces(),
                pairs * 1e3, fast * 1e3, pairs / fast);
}

}  // namespace

// --fast-only skips the pair loop above 5,000 faces.
int main(int argc, char** argv) {
    skipSlow = argc > 1 && std::string_view(argv[1]) == "--fast-only";
    Compare("fan of slivers", Fan(1'000));
    Compare("fan of slivers", Fan(10'000));
    Compare("flat grid (never merges)", FlatGrid(100));
    const Soup mixed = MixedBox(65);
    const double fast = SecondsToMerge(mixed, &ObjectFaceF::MergeNeighbors, 3);
    std::printf("%-28s %7zu faces  fast %8.3f ms (one core)\n", "mixed box of split triangles", mixed.Faces(),
                fast * 1e3);
}

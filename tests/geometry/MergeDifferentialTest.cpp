// The fast neighbour merge against the pair loop it replaces: over seeded random inputs both must
// leave every face with the same root link and the same corners, and give the same triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/vec3.hpp>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geometry/ObjectFaceF.h"

namespace {

using glm::vec3;
using Net3dBool::FaceF;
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
    // Splits (a, b, c) from a to the middle of bc, depth times, keeping the winding.
    void AddSplit(vec3 a, vec3 b, vec3 c, int depth, std::mt19937& random) {
        if (depth == 0 || random() % 5 == 0) return Add(a, b, c);
        const vec3 middle = (b + c) * 0.5f;
        AddSplit(middle, c, a, depth - 1, random);
        AddSplit(middle, a, b, depth - 1, random);
    }
    void Shuffle(std::mt19937& random) {
        std::vector<int> order(triangles.size() / 3);
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
        std::shuffle(order.begin(), order.end(), random);
        std::vector<int> shuffled;
        for (int k : order)
            for (int c = 0; c < 3; ++c) shuffled.push_back(triangles[static_cast<std::size_t>(3 * k + c)]);
        triangles = shuffled;
    }
};

Soup CoplanarSoup(std::mt19937& random) {
    // Triangles between points of a small lattice, so many share edges and corners.
    Soup soup;
    std::uniform_int_distribution<int> cell(0, 6);
    for (int k = 0; k < 400; ++k) {
        const vec3 a(cell(random), cell(random), 0);
        const vec3 b = a + vec3(random() % 3, random() % 3, 0);
        const vec3 c = a + vec3(random() % 3, random() % 3, 0);
        if (random() % 2)
            soup.Add(a, b, c);
        else
            soup.Add(a, c, b);
    }
    return soup;
}

Soup Fans(std::mt19937& random) {
    // Fans from a few apexes over shared rims, some slivers reversed, with duplicates.
    Soup soup;
    const vec3 apexes[] = {{0, 4, 0}, {0, -4, 0}, {3, 4, 0}};
    for (const vec3& apex : apexes) {
        const int slivers = 150 + static_cast<int>(random() % 100);
        for (int k = 0; k < slivers; ++k) {
            const vec3 left(k * 0.01f, 0, 0);
            const vec3 right((k + 1) * 0.01f, 0, 0);
            const bool reversed = random() % 17 == 0;
            if ((apex.y > 0) != reversed)
                soup.Add(apex, left, right);
            else
                soup.Add(apex, right, left);
            if (random() % 31 == 0) soup.Add(apex, left, right);
        }
    }
    soup.Shuffle(random);
    return soup;
}

Soup SplitGrid(std::mt19937& random) {
    // A flat grid of squares, each triangle split again by medians, in random order.
    Soup soup;
    const int size = 6;
    for (int x = 0; x < size; ++x) {
        for (int y = 0; y < size; ++y) {
            const vec3 p00(x, y, 0), p10(x + 1, y, 0), p01(x, y + 1, 0), p11(x + 1, y + 1, 0);
            soup.AddSplit(p00, p10, p11, 3, random);
            soup.AddSplit(p00, p11, p01, 3, random);
        }
    }
    soup.Shuffle(random);
    return soup;
}

Soup MixedPlanes(std::mt19937& random) {
    // A box whose six sides are split triangles, each copy of a corner jittered by up to half the
    // tolerance, plus a few degenerate, tiny and non-finite triangles.
    Soup soup;
    // In the side's plane only (so its plane stays exact), up to half the tolerance, so
    // neighbouring copies of a corner differ by almost the whole tolerance.
    std::uniform_real_distribution<float> jitter(-4.9e-6f, 4.9e-6f);
    const float s = std::uniform_real_distribution<float>(0.5f, 2.0f)(random);
    int flatAxis = 0;
    auto j = [&](vec3 p) {
        for (int axis = 0; axis < 3; ++axis)
            if (axis != flatAxis) p[axis] += jitter(random);
        return p;
    };
    const vec3 corners[8] = {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0}, {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}};
    const int sides[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    for (const auto& side : sides) {
        const vec3 a = corners[side[0]], b = corners[side[1]], c = corners[side[2]], d = corners[side[3]];
        for (int axis = 0; axis < 3; ++axis)
            if (a[axis] == b[axis] && a[axis] == c[axis]) flatAxis = axis;
        Soup part;
        part.AddSplit(a, b, c, 5, random);
        part.AddSplit(a, c, d, 5, random);
        for (std::size_t k = 0; k < part.triangles.size(); k += 3)
            soup.Add(j(part.vertices[k]), j(part.vertices[k + 1]), j(part.vertices[k + 2]));
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    soup.Add({0, 0, 0}, {s, 0, 0}, {2 * s, 0, 0});
    soup.Add({0, 0, 0}, {1e-6f, 0, 0}, {0, s, 0});
    soup.Add({0, 0, 0}, {1e-6f, 0, 0}, {0, s, 0});
    soup.Add({0, 0, 0}, {nan, 0, 0}, {0, s, 0});
    soup.Add({0, 0, 0}, {s, 0, 0}, {0, INFINITY, 0});
    soup.Shuffle(random);
    return soup;
}

struct Outcome {
    std::vector<int> parents;  // position of each face's root link, -1 for a root
    std::vector<vec3> corners;  // every face's corners, read through its root
    std::vector<vec3> surviving;
};

bool SameBits(const std::vector<vec3>& a, const std::vector<vec3>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        for (int c = 0; c < 3; ++c)
            if (!(a[k][c] == b[k][c] || (std::isnan(a[k][c]) && std::isnan(b[k][c])))) return false;
    return true;
}

// passes > 1 merges again over the links of the pass before.
Outcome MergeAndRead(const Soup& soup, bool fast, int passes = 1) {
    ObjectFaceF* set = ObjectFaceF::GetInstance(soup.vertices, soup.triangles);
    for (int pass = 0; pass < passes; ++pass) {
        if (fast)
            set->MergeNeighbors();
        else
            set->MergeNeighborsByPairs();
    }
    Outcome outcome;
    const auto& faces = set->Faces().Body();
    for (const FaceF* face : faces) {
        const auto found = std::find(faces.begin(), faces.end(), face->Parent());
        outcome.parents.push_back(face->Parent() ? static_cast<int>(found - faces.begin()) : -1);
        for (const vec3& corner : face->Vertices()) outcome.corners.push_back(corner);
    }
    outcome.surviving = set->ToMesh()->vertices();
    set->Dispose();
    return outcome;
}

TEST(MergeDifferentialTest, FastMergeMatchesThePairLoop) {
    struct Kind {
        const char* name;
        Soup (*make)(std::mt19937&);
    };
    const Kind kinds[] = {
        {"coplanar soup", CoplanarSoup}, {"fans", Fans}, {"split grid", SplitGrid}, {"mixed planes", MixedPlanes}};
    for (const Kind& kind : kinds) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            std::mt19937 random(seed * 7919u);
            const Soup soup = kind.make(random);
            const Outcome pairs = MergeAndRead(soup, false);
            const Outcome fast = MergeAndRead(soup, true);
            const std::string where = std::string(kind.name) + " seed " + std::to_string(seed);
            ASSERT_EQ(fast.parents, pairs.parents) << where;
            ASSERT_TRUE(SameBits(fast.corners, pairs.corners)) << where;
            ASSERT_TRUE(SameBits(fast.surviving, pairs.surviving)) << where;
            if (seed == 1) {
                const Outcome pairsTwice = MergeAndRead(soup, false, 2);
                const Outcome fastTwice = MergeAndRead(soup, true, 2);
                ASSERT_EQ(fastTwice.parents, pairsTwice.parents) << where << ", merged twice";
                ASSERT_TRUE(SameBits(fastTwice.corners, pairsTwice.corners)) << where << ", merged twice";
            }
            const auto merged = std::count_if(pairs.parents.begin(), pairs.parents.end(), [](int p) { return p >= 0; });
            EXPECT_GT(merged, 0) << where << ": the input should exercise merging";
        }
    }
}

}  // namespace

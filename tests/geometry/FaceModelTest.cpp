/*
 * Tests triangle faces, the pooled sets that merge them, and solids that hold a transformable
 * mesh. A merge test goes from a list of loose triangles through ObjectFaceF to a mesh, and runs
 * once for each of the two merge methods, which must agree. Merged faces are linked through
 * parents, with the root standing for the group. Sets and faces come from pools, so whoever gets a
 * set hands it back with Dispose, and a pointer kept past that point may later refer to a reused
 * object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <glm/vec3.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/FaceF.h"
#include "geometry/ObjectFaceF.h"
#include "geometry/Solid.h"

namespace {

using glm::vec3;
using Net3dBool::FaceF;
using Net3dBool::ObjectFaceF;

// One mesh as separate triangles: vertices in order, indices 0, 1, 2, ...
struct Soup {
    // Corners are not shared between triangles, so neighbours have to be recognised by position
    // and not by equal indices.
    std::vector<vec3> vertices;
    std::vector<int> triangles;
    void Add(vec3 a, vec3 b, vec3 c) {
        for (const vec3& p : {a, b, c}) {
            // The index is taken before the vertex is added, which makes it the slot that vertex
            // is about to fill.
            triangles.push_back(static_cast<int>(vertices.size()));
            vertices.push_back(p);
        }
    }
};

enum class Merge { Fast, ByPairs };

class FaceMergeTest : public ::testing::TestWithParam<Merge> {
protected:
    // Merges the soup and returns the surviving corners.
    std::vector<vec3> Merged(const Soup& soup) {
        ObjectFaceF* set = ObjectFaceF::GetInstance(soup.vertices, soup.triangles);
        if (GetParam() == Merge::Fast)
            set->MergeNeighbors();
        else
            set->MergeNeighborsByPairs();
        // The corners are copied out before the set goes back to its pool. There are three for
        // each remaining triangle.
        auto corners = set->ToMesh()->vertices();
        set->Dispose();
        return corners;
    }
};

TEST_P(FaceMergeTest, MergesOnlyWhereTheUnionIsOneTriangle) {
    struct Case {
        const char* name;
        Soup soup;
        std::size_t triangles;
    };
    Soup square;
    // The union is a quad, which no single triangle can cover, so both triangles stay although
    // they share a plane and an edge.
    square.Add({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
    square.Add({0, 0, 0}, {1, 1, 0}, {0, 1, 0});
    Soup halves;  // split from the apex (0, 2, 0) to the middle of the base
    halves.Add({0, 0, 0}, {1, 0, 0}, {0, 2, 0});
    halves.Add({1, 0, 0}, {2, 0, 0}, {0, 2, 0});
    Soup sameWinding;  // the shared edge runs the same way in both
    sameWinding.Add({0, 0, 0}, {1, 0, 0}, {0, 2, 0});
    // The listed order turns this triangle's normal to -z while the first one faces +z.
    sameWinding.Add({2, 0, 0}, {1, 0, 0}, {0, 2, 0});
    Soup parallel;  // the second half lifted by 1e-5
    parallel.Add({0, 0, 0}, {1, 0, 0}, {0, 2, 0});
    // Together with the next case this brackets the plane tolerance between 4e-6 and 1e-5.
    parallel.Add({1, 0, 1e-5f}, {2, 0, 1e-5f}, {0, 2, 1e-5f});
    Soup nearlyParallel;  // lifted by less than the tolerance: one plane
    nearlyParallel.Add({0, 0, 0}, {1, 0, 0}, {0, 2, 0});
    nearlyParallel.Add({1, 0, 4e-6f}, {2, 0, 4e-6f}, {0, 2, 4e-6f});
    Soup fan;  // slivers from one apex over a straight rim
    // Fifty slivers share the apex and cover the rim from x = 0 to 5. Getting down to one triangle
    // takes 49 merges, so a merged face has to be able to merge again.
    for (int k = 0; k < 50; ++k) fan.Add({0, 5, 0}, {k * 0.1f, 0, 0}, {(k + 1) * 0.1f, 0, 0});
    Soup reversedFan;  // the same fan listed from the far end
    // Gives the same result as the fan above, so the outcome must not hang on the order of the
    // faces.
    for (int k = 49; k >= 0; --k) reversedFan.Add({0, 5, 0}, {k * 0.1f, 0, 0}, {(k + 1) * 0.1f, 0, 0});
    Soup collinear;  // a degenerate triangle next to a real one
    // Zero area means no plane and no merging; the triangle is left out of the mesh and the real
    // one remains.
    collinear.Add({0, 0, 0}, {1, 0, 0}, {2, 0, 0});
    collinear.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});

    const Case cases[] = {
        {"square of two triangles", square, 2},
        {"triangle split by a median", halves, 1},
        {"inconsistent winding", sameWinding, 2},
        {"parallel planes 1e-5 apart", parallel, 2},
        {"parallel planes 4e-6 apart", nearlyParallel, 1},
        {"fan of slivers", fan, 1},
        {"fan listed backwards", reversedFan, 1},
        {"collinear triangle dropped", collinear, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Merged(c.soup).size(), 3 * c.triangles) << c.name;

    const auto whole = Merged(halves);
    // Stops here on a wrong size, since the lines below index the corners directly.
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole[0], vec3(0, 0, 0));
    // The shared base corner (1, 0, 0) has been replaced by the far corner of the other half,
    // while the order of the corners, and so the winding, is kept.
    EXPECT_EQ(whole[1], vec3(2, 0, 0));
    EXPECT_EQ(whole[2], vec3(0, 2, 0));
    const auto fanned = Merged(fan);
    ASSERT_EQ(fanned.size(), 3u);
    EXPECT_EQ(fanned[1], vec3(0, 0, 0));
    EXPECT_EQ(fanned[2], vec3(5, 0, 0));
}

TEST_P(FaceMergeTest, IdenticalNearlyDegenerateFacesEndWithoutASelfLink) {
    // Two corners 1e-6 apart: the faces still have a plane, and each is its own twin's
    // neighbour. Once merged they share a root and must not merge again.
    Soup soup;
    const vec3 p(0, 0, 0), q(1e-6f, 0, 0), r(0, 1, 0);
    soup.Add(p, q, r);
    soup.Add(p, q, r);
    // Uses the short edge in the opposite direction, as a properly wound neighbour would.
    soup.Add(q, p, {0, -1, 0});
    ObjectFaceF* set = ObjectFaceF::GetInstance(soup.vertices, soup.triangles);
    if (GetParam() == Merge::Fast)
        set->MergeNeighbors();
    else
        set->MergeNeighborsByPairs();
    for (const FaceF* face : set->Faces()) {
        int depth = 0;
        // Three faces allow a parent chain of at most three, so a depth of 4 means a loop. The
        // limit also keeps the walk from running forever if there is one.
        for (const FaceF* up = face; up; up = up->Parent()) ASSERT_LT(++depth, 4) << "a root links to itself";
    }
    set->Dispose();
}

// Names the two runs after their merge method, so a failure shows which one broke.
INSTANTIATE_TEST_SUITE_P(BothMerges, FaceMergeTest, ::testing::Values(Merge::Fast, Merge::ByPairs),
                         [](const auto& info) { return info.param == Merge::Fast ? "Fast" : "ByPairs"; });

TEST(FaceFTest, PlaneNeighboursAndParents) {
    FaceF a({0, 0, 0}, {1, 0, 0}, {0, 2, 0});
    FaceF b({1, 0, 0}, {2, 0, 0}, {0, 2, 0});
    EXPECT_EQ(a.PlaneNormal(), vec3(0, 0, 1));
    EXPECT_FLOAT_EQ(a.Area(), 1);
    EXPECT_TRUE(a.SamePlane(b));
    int i = 0, j = 0;
    EXPECT_FALSE(FaceF::TryConfirmNeighbor(a, b, i, j)) << "a's shared corner is not on the line to b's far corner";
    // The argument order matters. The shared corner (1, 0, 0) is corner 0 of b and corner 1 of a,
    // matching the two indices returned.
    ASSERT_TRUE(FaceF::TryConfirmNeighbor(b, a, i, j)) << "b's is";
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 1);
    EXPECT_FALSE(FaceF::TryConfirmNeighbor(a, a, i, j)) << "a real triangle is not its own neighbour";
    // A refusal resets the index, so the 0 from the successful call above does not linger.
    EXPECT_EQ(i, -1);
    // The other triangle starts at x = 3 and a ends at x = 1, a gap of 2 against a margin of 0.5.
    // Faces that touch are not clear of each other even with a margin of 0.
    EXPECT_TRUE(FaceF::FaceClearOf(a, FaceF({3, 0, 0}, {4, 0, 0}, {3, 1, 0}), 0.5f));
    EXPECT_FALSE(FaceF::FaceClearOf(a, b, 0.0f));

    b.SetParent(a);
    EXPECT_EQ(&b.Root(), &a);
    EXPECT_TRUE(b.SameFace(a));
    // Linking a root below its own child would close a loop, and the search for the root would not
    // end.
    a.SetParent(b);  // already one root: nothing
    EXPECT_TRUE(a.IsRoot());
    EXPECT_EQ(b.Parent(), &a);

    FaceF flat({0, 0, 0}, {1, 0, 0}, {2, 0, 0});
    EXPECT_FALSE(flat.SamePlane(flat)) << "a degenerate triangle lies on no plane";
}

TEST(ObjectFaceFTest, BuildsOneFacePerFullTripleAndRefusesBadIndices) {
    const std::vector<vec3> vertices{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // Seven indices make two triples with one left over.
    ObjectFaceF* set = ObjectFaceF::GetInstance(vertices, std::vector<int>{0, 1, 2, 2, 1, 3, 0});
    EXPECT_EQ(set->Faces().Count(), 2u) << "a trailing incomplete triple is ignored";
    EXPECT_EQ(set->Faces()[1]->Vertices()[2], vec3(1, 1, 0));

    try {
        // The fifth index, at position 4 counting from zero, is one past the last vertex. Indices
        // are checked before the old faces are given up, which the count below confirms.
        set->InitMember(vertices, std::vector<int>{0, 1, 2, 3, 4, 1});
        FAIL() << "index 4 of 4 vertices was accepted";
    } catch (const std::out_of_range& error) {
        EXPECT_EQ(std::string(error.what()), "triangle index 4 at position 4 is outside the 4 vertices");
    }
    EXPECT_EQ(set->Faces().Count(), 2u) << "a refused list leaves the set as it was";
    // A copy, because the call below refills the set's own list.
    const std::vector<FaceF*> replaced = set->Faces().Body();
    set->InitMember(vertices, std::vector<int>{2, 1, 3, 0, 1, 2});
    const auto& reused = set->Faces().Body();
    EXPECT_TRUE(std::is_permutation(reused.begin(), reused.end(), replaced.begin()))
        << "re-initialising gives the old faces back to the pool, where the new ones come from";
    EXPECT_THROW(ObjectFaceF::GetInstance(vertices, std::vector<int>{0, -1, 2}), std::out_of_range);

    // Kept across Dispose on purpose: a pooled face stays allocated, so it can still be asked
    // whether it is disposed.
    FaceF* lastFace = set->Faces()[1];
    set->Dispose();
    // Disposing twice must do no more than disposing once; the reuse checks below run after both
    // calls.
    set->Dispose();
    EXPECT_TRUE(lastFace->IsDisposed());
    ObjectFaceF* again = ObjectFaceF::GetInstance(vertices, std::vector<int>{3, 2, 1});
    EXPECT_EQ(again, set) << "the disposed set is reused";
    EXPECT_EQ(again->Faces()[0], lastFace) << "and so are its faces (the last one back first)";
    EXPECT_FALSE(lastFace->IsDisposed());
    // The reused face carries the new corners, starting with vertex 3, and nothing from its
    // earlier use.
    EXPECT_EQ(lastFace->Vertices()[0], vec3(1, 1, 0));
    again->Dispose();
}

TEST(SolidTest, CopiesMovesAndTurnsItsVertices) {
    using Net3dBool::Vector3Double;
    const std::vector<Vector3Double> vertices{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}};
    Net3dBool::Solid solid(vertices, std::vector<int>{0, 1, 2, 2, 1, 3});
    EXPECT_FALSE(solid.isEmpty());
    EXPECT_TRUE(Net3dBool::Solid().isEmpty());
    EXPECT_THROW(Net3dBool::Solid(vertices, std::vector<int>{0, 1, 4}), std::out_of_range);

    solid.translate(1, 0, 0);
    solid.zoom(3);
    solid.scale(1, 2, 1);
    // Vertex 3 starts at (2, 2, 0). The translation makes it (3, 2, 0), zoom adds 3 to z, and the
    // scale doubles y, giving (3, 4, 3).
    EXPECT_EQ(solid.Vertices()[3], Vector3Double(3, 4, 3));
    EXPECT_EQ(solid.getMean(), Vector3Double(2, 2, 3));
    solid.rotate(0, 3.141592653589793);  // half a turn about y through the mean
    // The mean has x = 2 and z = 3, so the half turn takes (1, 0, 3) to x = 2 * 2 - 1 = 3 and
    // leaves z alone. The tolerance covers the rounding of pi and the trigonometry.
    EXPECT_TRUE(solid.Vertices()[0].Equals({3, 0, 3}, 1e-12)) << solid.Vertices()[0].ToString();
    // Starts with an element already in it, to show that GetTriangles appends and does not clear
    // the list.
    std::vector<int> triangles{9};
    solid.GetTriangles(triangles);
    EXPECT_EQ(triangles, (std::vector<int>{9, 0, 1, 2, 2, 1, 3}));
}

}  // namespace

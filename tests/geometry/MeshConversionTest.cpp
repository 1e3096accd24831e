/*
 * Checks the conversions between engine meshes, solids and face sets against values worked out by
 * hand. A helper builds meshes from plain corner and index lists, and one cube serves several
 * tests, so its triangle order is part of the expected results. The UV tests start from the
 * projection of a single point, go on to whole meshes and their channels, and end with a filter
 * placed in the scene. The solid tests convert in both directions and compare with the same lists.
 * The fixture supplies the log in which the projection test looks for a warning.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/scene/SceneObject.h"
#include "geometry/Net3dBoolExtend.h"
#include "geometry/ObjectFaceF.h"
#include "tests/support/EngineHarness.h"

namespace {

using glm::vec2;
using glm::vec3;
using Net3dBool::Solid;
using Net3dBool::Vector3Double;
namespace Extend = Net3dBool::Net3dBoolExtend;

std::shared_ptr<vanta::Mesh> MakeMesh(const std::vector<vec3>& vertices, const std::vector<int>& triangles) {
    auto mesh = std::make_shared<vanta::Mesh>();
    mesh->SetVertices(vertices);
    mesh->setTriangles(triangles);
    return mesh;
}

// A unit cube with shared corners: -Z side first, then +Z, then the four walls.
const std::vector<vec3> kCubeCorners{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// Order matters here: the first four triangles touch corners 0 to 3 with the -Z side and 4 to 7
// with the +Z side before a wall uses them. The UV test relies on that, and the solid test relies
// on entry 1 being corner 2.
const std::vector<int> kCubeTriangles{0, 2, 1, 0, 3, 2,  4, 5, 6, 4, 6, 7,  0, 1, 5, 0, 5, 4,
                                      2, 3, 7, 2, 7, 6,  1, 2, 6, 1, 6, 5,  0, 4, 7, 0, 7, 3};

class MeshConversionTest : public vanta::test::EngineHarness {};

// With p = (2, 3, 5) all coordinates differ, so a swapped axis or a lost sign shows up in the
// result. For +X the pair is (z, y) = (5, 3), and for -X the first value is negated.
TEST_F(MeshConversionTest, ProjectsOnThePlaneOfTheNearestAxis) {
    const vec3 p(2, 3, 5);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        vec3 normal;
        vec2 uv;
    };
    const Case cases[] = {
        {"+X", {1, 0, 0}, {5, 3}},
        {"-X", {-1, 0, 0}, {-5, 3}},
        {"+Y", {0, 1, 0}, {2, 5}},
        {"-Y", {0, -1, 0}, {-2, 5}},
        {"+Z", {0, 0, 1}, {-2, 3}},
        {"-Z", {0, 0, -1}, {2, 3}},
        {"mostly -Y", glm::normalize(vec3(0.3f, -1, 0.2f)), {-2, 5}},
        {"tie of +X and +Y goes to X", glm::normalize(vec3(1, 1, 0)), {5, 3}},
        {"zero normal goes to +X", {0, 0, 0}, {5, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(Extend::Project2UV(c.normal, p), c.uv) << c.name;
    EXPECT_EQ(Extend::NearNormal({0, 0, 1 - 1e-6f}), Extend::Z);

    // A NaN normal matches no axis and gives the zero vector, unlike a true zero normal, which
    // goes to +X in the table above. The projection then falls back to (x, y) and logs a warning
    // instead of failing.
    EXPECT_EQ(Extend::NearNormal({nan, 0, 0}), vec3(0, 0, 0));
    EXPECT_EQ(Extend::Project2UV({nan, 0, 0}, p), vec2(2, 3));
    EXPECT_TRUE(log.Contains(vanta::LogType::Warning, "预料之外的 uv 方向，使用缺省值"));
}

TEST_F(MeshConversionTest, WorldUVsFollowTheFirstTriangleOfEachVertex) {
    // A floor facing up at height 3 (through a raised root), a wall facing +Z, a wall facing -Z,
    // and one vertex no triangle uses.
    auto mesh = MakeMesh({{0, 0, 0}, {0, 0, 2}, {4, 0, 0},
                          {1, 1, 0}, {2, 1, 0}, {1, 2, 0},
                          {1, 1, -1}, {1, 2, -1}, {2, 1, -1},
                          {9, 9, 9}},
                         {0, 1, 2, 3, 4, 5, 6, 7, 8});
    // The raised root shows that positions go through the transform: the walls' y of 1 becomes 4,
    // while the floor's (x, z) pairs do not change with height.
    auto& root = vanta::SceneObject::Create("Root").transform();
    root.setPosition({0, 3, 0});
    const auto uvs = Extend::UVinWCS(*mesh, &root);
    const std::vector<vec2> expected{{0, 0}, {0, 2}, {4, 0},   // floor: (x, z)
                                     {-1, 4}, {-2, 4}, {-1, 5},  // +Z wall: (-x, y)
                                     {1, 4}, {1, 5}, {2, 4},   // -Z wall: (x, y)
                                     {0, 0}};
    // The last vertex belongs to no triangle, so it has no normal to project along and keeps (0,
    // 0).
    EXPECT_EQ(uvs, expected);

    auto cube = MakeMesh(kCubeCorners, kCubeTriangles);
    const auto cubeUVs = Extend::UVinWCS(*cube, nullptr);
    // A shared corner has room for one UV although three sides meet there. Corner 1 at (1, 0, 0)
    // is met first by triangle 0, 2, 1 facing -Z, so it gets (1, 0) and the later walls do not
    // overwrite it. Corner 5 at (1, 0, 1) gets (-1, 0) from +Z.
    for (int k = 0; k < 4; ++k) {
        const vec3 p = kCubeCorners[static_cast<std::size_t>(k)];
        EXPECT_EQ(cubeUVs[static_cast<std::size_t>(k)], vec2(p.x, p.y)) << "corner " << k << " keeps -Z";
        const vec3 q = kCubeCorners[static_cast<std::size_t>(k + 4)];
        EXPECT_EQ(cubeUVs[static_cast<std::size_t>(k + 4)], vec2(-q.x, q.y)) << "corner " << k + 4 << " keeps +Z";
    }
}

TEST_F(MeshConversionTest, ChannelsOneToEightAreTheMeshChannelsZeroToSeven) {
    auto mesh = MakeMesh(kCubeCorners, kCubeTriangles);
    const auto uvs = Extend::UVinWCS(*mesh, nullptr);
    // whichUV counts from 1 and mesh channels from 0, so whichUV 8 must land in channel 7.
    for (int whichUV = 1; whichUV <= 8; ++whichUV) {
        Extend::SetUVinWCS(*mesh, nullptr, whichUV);
        EXPECT_EQ(mesh->GetUVs(whichUV - 1), uvs) << "whichUV " << whichUV;
    }
    auto fresh = MakeMesh(kCubeCorners, kCubeTriangles);
    // The values just outside 1 to 8 and a negative one must throw, with the refused number in the
    // message. The mesh is a new one because the loop above has already filled the channels of the
    // first.
    for (int bad : {0, 9, -1}) {
        try {
            Extend::SetUVinWCS(*fresh, nullptr, bad);
            ADD_FAILURE() << "whichUV " << bad << " was accepted";
        } catch (const std::out_of_range& error) {
            EXPECT_NE(std::string(error.what()).find("whichUV " + std::to_string(bad)), std::string::npos);
        }
    }
    for (int channel = 0; channel < 8; ++channel) EXPECT_TRUE(fresh->GetUVs(channel).empty());
}

TEST_F(MeshConversionTest, TheFilterWritesItsOwnMeshInWorldSpace) {
    auto& object = vanta::SceneObject::Create("Floor");
    object.transform().setPosition({10, 0, 0});
    auto& filter = object.AddComponent<vanta::MeshFilter>();
    auto shared = MakeMesh({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2});
    // The test keeps its own pointer to the mesh, so it can later tell whether the filter still
    // refers to it.
    filter.sharedMesh = shared;

    // World conversion adds the object's position, 1 + 10 = 11 in x, while the local one below
    // leaves the vertex at 1.
    const Solid world = Extend::ToSolidInWCS(filter);
    EXPECT_EQ(world.Vertices()[2], Vector3Double(11, 0, 0));
    EXPECT_EQ(world.Triangles(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Extend::ToSolidLocal(*shared).Vertices()[2], Vector3Double(1, 0, 0));

    // whichUV 2 is channel 1. The filter ends up with a different mesh, so other users of the
    // shared one do not receive UVs that fit this object's position.
    Extend::SetUVinWCS(filter, 2);
    EXPECT_NE(filter.sharedMesh, shared) << "the filter's own copy is written";
    EXPECT_EQ(filter.sharedMesh->GetUVs(1), (std::vector<vec2>{{10, 0}, {10, 1}, {11, 0}}));
    EXPECT_TRUE(shared->GetUVs(1).empty()) << "the shared mesh is left alone";

    // A filter that was given no mesh is refused with an exception rather than turned into an
    // empty solid.
    EXPECT_THROW(Extend::ToSolidInWCS(vanta::SceneObject::Create("Empty").AddComponent<vanta::MeshFilter>()),
                 std::invalid_argument);
}

TEST_F(MeshConversionTest, SolidsBecomeMeshesExpandedOrShared) {
    std::vector<Vector3Double> corners;
    for (const vec3& c : kCubeCorners) corners.push_back(Extend::ToVector3Double(c));
    const Solid cube(corners, kCubeTriangles);

    const auto expanded = Extend::ToMesh(cube, true);
    // Expanding gives every triangle its own three vertices: 12 triangles make 36, and index k
    // simply refers to vertex k. Vertex 1 is therefore corner 2, the second entry of the index
    // list.
    ASSERT_EQ(expanded->vertexCount(), 36);
    EXPECT_EQ(expanded->GetTriangles(0)[35], 35);
    EXPECT_EQ(expanded->vertices()[1], kCubeCorners[2]);
    EXPECT_EQ(expanded->normals()[0], vec3(0, 0, -1)) << "flat: each corner has its own triangle's normal";

    const auto shared = Extend::ToMesh(cube, false);
    EXPECT_EQ(shared->vertices(), kCubeCorners);
    EXPECT_EQ(shared->GetTriangles(0), kCubeTriangles);
    EXPECT_EQ(shared->bounds().size, vec3(1, 1, 1));

    // The shared form keeps the corner and index order, which is what lets the round trip be
    // compared with plain equality.
    const Solid back = Extend::ToSolidLocal(*shared);
    EXPECT_EQ(back.Vertices(), corners);
    EXPECT_EQ(back.Triangles(), kCubeTriangles);
}

TEST_F(MeshConversionTest, ConversionsAndComparisons) {
    const Vector3Double precise(0.1, 0.2, 0.3);
    // 0.1 and 0.1f are different numbers once widened to double, so an exact comparison in double
    // would fail here.
    EXPECT_TRUE(Extend::Equals(precise, vec3(0.1f, 0.2f, 0.3f)));
    EXPECT_TRUE(Extend::Equals(vec3(0.1f, 0.2f, 0.3f), precise));
    EXPECT_FALSE(Extend::Equals(precise, vec3(0.1f, 0.2f, 0.31f)));
    EXPECT_EQ(Extend::ToVector3Arr(std::vector<Vector3Double>{precise, {1, 2, 3}})[1], vec3(1, 2, 3));
    // The sign of the tolerance has no effect: an offset of 0.05 passes and one of 0.2 fails for
    // both 0.1 and -0.1.
    for (double tol : {0.1, -0.1}) {
        EXPECT_TRUE(Extend::EqualsTol({1, 1, 1}, {1.05, 0.95, 1}, tol)) << tol;
        EXPECT_FALSE(Extend::EqualsTol({1, 1, 1}, {1.2, 1, 1}, tol)) << tol;
    }

    const std::vector<vec3> vertices{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<Net3dBool::ObjectFaceF*> sets{Net3dBool::ObjectFaceF::GetInstance(vertices, std::vector<int>{0, 1, 2}),
                                              Net3dBool::ObjectFaceF::GetInstance(vertices, std::vector<int>{0, 2, 1})};
    // Kept aside because disposing an entry also takes its pointer out of the vector.
    Net3dBool::ObjectFaceF* second = sets[1];
    // Index 2 equals the size and -1 lies below the range; both are ignored and the vector stays
    // as it was.
    Extend::DisposeAt(sets, 2);
    Extend::DisposeAt(sets, -1);
    EXPECT_EQ(sets.size(), 2u);
    // Removing entry 0 moves the second set down to index 0, so the next call with 0 disposes that
    // one.
    Extend::DisposeAt(sets, 0);
    EXPECT_EQ(sets, std::vector<Net3dBool::ObjectFaceF*>{second});
    Extend::DisposeAt(sets, 0);
    EXPECT_TRUE(second->IsDisposed());
}

}  // namespace

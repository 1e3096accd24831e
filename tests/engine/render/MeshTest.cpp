/*
 * Checks a mesh from its typed vertex and index lists down to its raw bytes: round trips, refusal
 * of bad input, sub-meshes, index width, normals, reordering and copying. Vertices are set first,
 * because they fix the count that the other attributes and the indices are checked against. Most
 * tests compare what the getters return, which is converted from the stored format, while the
 * raw-data tests go through ReadOnlyData and ApplyMeshData. Errors do not throw; they show up in
 * the log that the harness provides, or as a false result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <tuple>

#include "engine/render/Mesh.h"
#include "tests/support/EngineHarness.h"

namespace {

using vanta::Mesh;
using vanta::MeshData;
using vanta::VertexAttribute;
using vanta::VertexAttributeDescriptor;
using vanta::VertexAttributeFormat;

// Adds nothing of its own; the harness supplies the log in which the tests look for error
// messages.
class MeshTest : public vanta::test::EngineHarness {};

// Every vertex differs in x, and a longer list starts with the shorter one. Vertex 4, for example,
// is (4, 4, -2). The values are exact in float, so tests can compare them with ==.
std::vector<glm::vec3> Positions(int count) {
    std::vector<glm::vec3> out;
    for (int i = 0; i < count; ++i) out.emplace_back(static_cast<float>(i), static_cast<float>(i % 7), -0.5f * i);
    return out;
}

// A triangle list's triangles as sets of corner positions, independent of order and rotation.
std::multiset<std::array<float, 9>> TriangleSet(const Mesh& mesh) {
    const auto positions = mesh.vertices();
    const auto tris = mesh.triangles();
    // A multiset, so that a triangle lost or doubled shows up even when an equal one exists.
    std::multiset<std::array<float, 9>> out;
    for (std::size_t t = 0; t < tris.size(); t += 3) {
        std::array<glm::vec3, 3> corners{positions[static_cast<std::size_t>(tris[t])],
                                         positions[static_cast<std::size_t>(tris[t + 1])],
                                         positions[static_cast<std::size_t>(tris[t + 2])]};
        // Rotate so the smallest corner leads; the winding stays.
        auto less = [](const glm::vec3& a, const glm::vec3& b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); };
        // Rotating instead of sorting tells the two windings apart: with a the smallest, (b, c, a)
        // becomes (a, b, c), but the flipped (b, a, c) becomes (a, c, b).
        std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end(), less), corners.end());
        out.insert({corners[0].x, corners[0].y, corners[0].z, corners[1].x, corners[1].y, corners[1].z, corners[2].x,
                    corners[2].y, corners[2].z});
    }
    return out;
}

TEST_F(MeshTest, EveryAttributeRoundTripsThroughItsChannel) {
    Mesh mesh("probe");
    const int n = 5;
    // Sets the vertex count to 5, which the lists below have to match.
    mesh.SetVertices(Positions(n));
    std::vector<glm::vec3> normals;
    std::vector<glm::vec4> tangents, colors, weights;
    for (int i = 0; i < n; ++i) {
        normals.push_back(glm::normalize(glm::vec3(1.0f, static_cast<float>(i), 2.0f)));
        tangents.emplace_back(1.0f, 0.0f, static_cast<float>(i), i % 2 ? 1.0f : -1.0f);
        colors.emplace_back(0.1f * i, 0.2f, 0.3f, 1.0f - 0.1f * i);
        weights.emplace_back(0.5f, 0.25f, 0.25f, 0.0f);
    }
    mesh.SetNormals(normals);
    mesh.SetTangents(tangents);
    mesh.SetColors(colors);
    mesh.SetBoneWeights(weights);
    for (int channel = 0; channel < vanta::kMaxUvChannels; ++channel) {
        std::vector<glm::vec2> uvs;
        // u carries the channel number, so data that ended up in a neighbouring channel would be
        // noticed. Vertex 3 gets v = 0.125 * 3 = 0.375, which is exact in float.
        for (int i = 0; i < n; ++i) uvs.emplace_back(static_cast<float>(channel), 0.125f * i);
        mesh.SetUVs(channel, uvs);
    }

    EXPECT_EQ(mesh.vertices(), Positions(n));
    EXPECT_EQ(mesh.normals(), normals);
    EXPECT_EQ(mesh.tangents(), tangents);
    EXPECT_EQ(mesh.colors(), colors);
    EXPECT_EQ(mesh.boneWeights(), weights);
    for (int channel = 0; channel < vanta::kMaxUvChannels; ++channel) {
        auto uvs = mesh.GetUVs(channel);
        ASSERT_EQ(uvs.size(), 5u) << "channel " << channel;
        EXPECT_EQ(uvs[3], glm::vec2(static_cast<float>(channel), 0.375f)) << "channel " << channel;
    }
    // Channels beyond 7 do not exist.
    EXPECT_TRUE(mesh.GetUVs(8).empty());
    mesh.SetUVs(8, std::vector<glm::vec2>(5));
    // Reading a missing channel just gives an empty list, but writing one is logged as an error.
    EXPECT_TRUE(log.Contains(vanta::LogType::Error, "no texture channel 8"));

    // Growing the vertex count keeps what was there; the new vertices read as zero.
    mesh.SetVertices(Positions(7));
    // Index 4 was the last vertex before the growth from 5 to 7, and index 6 is new.
    EXPECT_EQ(mesh.normals()[4], normals[4]);
    EXPECT_EQ(mesh.normals()[6], glm::vec3(0.0f));
    // An empty list removes the attribute.
    mesh.SetColors({});
    EXPECT_FALSE(mesh.HasVertexAttribute(VertexAttribute::Color));
    EXPECT_TRUE(mesh.colors().empty());
    // Channels that were not set again have grown along with the vertices.
    EXPECT_EQ(mesh.GetUVs(7).size(), 7u);
}

TEST_F(MeshTest, ListsOfTheWrongLengthAndBadIndicesAreRefusedAndChangeNothing) {
    Mesh mesh("strict");
    mesh.SetVertices(Positions(4));
    mesh.SetNormals(std::vector<glm::vec3>(4, glm::vec3(0, 1, 0)));
    mesh.setTriangles(std::vector<int>{0, 1, 2, 0, 2, 3});

    // Each of these five calls breaks one rule: 3 normals for 4 vertices, 9 uvs for 4 vertices,
    // index 4 where 3 is the last, a list whose length is no multiple of 3, and a negative index.
    mesh.SetNormals(std::vector<glm::vec3>(3, glm::vec3(1, 0, 0)));
    mesh.SetUVs(0, std::vector<glm::vec2>(9));
    mesh.setTriangles(std::vector<int>{0, 1, 4});
    mesh.setTriangles(std::vector<int>{0, 1});
    mesh.setTriangles(std::vector<int>{0, -1, 2});

    EXPECT_EQ(mesh.normals(), std::vector<glm::vec3>(4, glm::vec3(0, 1, 0)));
    // A refused list must not leave an empty attribute behind either.
    EXPECT_FALSE(mesh.HasVertexAttribute(VertexAttribute::TexCoord0));
    EXPECT_EQ(mesh.triangles(), (std::vector<int>{0, 1, 2, 0, 2, 3}));
    EXPECT_TRUE(log.Contains(vanta::LogType::Error, "normals has 3 entries"));
    EXPECT_TRUE(log.Contains(vanta::LogType::Error, "index 4 is out of range"));
}

TEST_F(MeshTest, SubMeshesKeepTheirOwnListsAndTrianglesReadThemInOrder) {
    Mesh mesh("parts");
    mesh.SetVertices(Positions(6));
    // Filling sub-mesh 1 first makes the mesh create sub-mesh 0 as well, which stays empty until
    // the next call.
    mesh.SetTriangles(std::vector<int>{3, 4, 5}, 1);
    mesh.SetTriangles(std::vector<int>{0, 1, 2, 2, 1, 0}, 0);
    ASSERT_EQ(mesh.subMeshCount(), 2);
    EXPECT_EQ(mesh.GetTriangles(0), (std::vector<int>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(mesh.GetTriangles(1), (std::vector<int>{3, 4, 5}));
    // The six indices put into sub-mesh 0 afterwards moved this one's start from 0 to 6.
    EXPECT_EQ(mesh.GetSubMesh(1).indexStart, 6);
    EXPECT_EQ(mesh.triangles(), (std::vector<int>{0, 1, 2, 2, 1, 0, 3, 4, 5}));
    // Points are indices but not triangles.
    mesh.SetIndices(std::vector<int>{5}, vanta::MeshTopology::Points, 2);
    // Still 6 + 3 indices from the two triangle sub-meshes; the single point index is left out.
    EXPECT_EQ(mesh.triangles().size(), 9u);
    EXPECT_EQ(mesh.GetIndices(2), std::vector<int>{5});
    // Drops sub-meshes 1 and 2 together with their indices.
    mesh.setSubMeshCount(1);
    EXPECT_EQ(mesh.triangles(), (std::vector<int>{0, 1, 2, 2, 1, 0}));
    // Index lists recompute the bounds.
    EXPECT_EQ(mesh.bounds().min(), glm::vec3(0.0f, 0.0f, -2.5f));
    // The bounds cover all six vertices, although the one sub-mesh that is left uses just the
    // first three.
    EXPECT_EQ(mesh.bounds().max(), glm::vec3(5.0f, 5.0f, 0.0f));
}

TEST_F(MeshTest, IndicesSwitchTo32BitAboveTheSixteenBitRange) {
    Mesh mesh("big");
    struct Case {
        int vertices;
        vanta::IndexFormat expected;
    } cases[] = {{65535, vanta::IndexFormat::UInt16}, {65536, vanta::IndexFormat::UInt32}, {100000, vanta::IndexFormat::UInt32}};
    for (auto& c : cases) {
        mesh.Clear();
        mesh.SetVertices(std::vector<glm::vec3>(static_cast<std::size_t>(c.vertices)));
        const int last = c.vertices - 1;
        // Using the highest indices exposes truncation: 99999 cut to 16 bits would read back as
        // 34463.
        mesh.setTriangles(std::vector<int>{0, last - 1, last});
        EXPECT_EQ(mesh.indexFormat(), c.expected) << c.vertices;
        EXPECT_EQ(mesh.triangles(), (std::vector<int>{0, last - 1, last})) << c.vertices;
        // Three indices take 6 bytes in the 16-bit format and 12 in the 32-bit one.
        EXPECT_EQ(mesh.ReadOnlyData().indexBytes.size(), 3u * (c.expected == vanta::IndexFormat::UInt32 ? 4u : 2u));
    }
}

TEST_F(MeshTest, RecalculateNormalsIsFlatForUnsharedAndSmoothForSharedCorners) {
    // Two triangles folded 90 degrees along the x axis: one in the floor (y = 0), one in the wall (z = 0).
    const std::vector<glm::vec3> floor{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    // The winding decides the side: the cross product of the edges from the first corner to the
    // second and third gives +y for the floor and +z for the wall.
    const std::vector<glm::vec3> wall{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

    Mesh flat("flat");
    std::vector<glm::vec3> unshared = floor;
    // The two corners on the fold are stored twice, once per triangle, so no vertex collects
    // normals from both.
    unshared.insert(unshared.end(), wall.begin(), wall.end());
    flat.SetVertices(unshared);
    flat.setTriangles(std::vector<int>{0, 1, 2, 3, 4, 5});
    flat.RecalculateNormals();
    const auto flatNormals = flat.normals();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(flatNormals[static_cast<std::size_t>(i)], glm::vec3(0, 1, 0));
    for (int i = 3; i < 6; ++i) EXPECT_EQ(flatNormals[static_cast<std::size_t>(i)], glm::vec3(0, 0, 1));

    Mesh smooth("smooth");
    // The wall is twice as large, so it weighs twice as much at the shared edge.
    smooth.SetVertices(std::vector<glm::vec3>{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 2, 0}});
    smooth.setTriangles(std::vector<int>{0, 1, 2, 0, 2, 3});
    smooth.RecalculateNormals();
    const auto n = smooth.normals();
    // Unnormalized cross products are as long as twice the triangle's area: (0, 1, 0) for the
    // floor plus (0, 0, 2) for the wall gives (0, 1, 2). Averaging unit normals would give (0, 1,
    // 1) instead.
    const glm::vec3 shared = glm::normalize(glm::vec3(0, 1, 2));
    EXPECT_NEAR(glm::distance(n[0], shared), 0.0f, 1e-6f);
    EXPECT_NEAR(glm::distance(n[2], shared), 0.0f, 1e-6f);
    // Corners 1 and 3 belong to a single triangle each and keep its plain normal.
    EXPECT_EQ(n[1], glm::vec3(0, 1, 0));
    EXPECT_EQ(n[3], glm::vec3(0, 0, 1));
}

TEST_F(MeshTest, OptimizeKeepsTheTriangleSetAndEveryCornersAttributes) {
    // A 20 x 20 grid with its vertices shuffled, uv = position, so any mix-up shows.
    Mesh mesh("grid");
    const int side = 21;
    std::vector<int> order(side * side);
    // 97 shares no factor with 21 * 21 = 441, so this runs through every cell exactly once and is
    // a true shuffle.
    for (int i = 0; i < side * side; ++i) order[static_cast<std::size_t>(i)] = (i * 97) % (side * side);
    std::vector<glm::vec3> positions(order.size());
    std::vector<glm::vec2> uvs(order.size());
    std::vector<int> place(order.size());
    for (std::size_t slot = 0; slot < order.size(); ++slot) {
        const int cell = order[slot];
        // The inverse of `order`: from a grid cell to the slot its vertex was stored in. The
        // triangles below are built with it, because indices must name slots.
        place[static_cast<std::size_t>(cell)] = static_cast<int>(slot);
        // The division is an integer one: cell 22 lies at x = 22 % 21 = 1 and z = 22 / 21 = 1.
        positions[slot] = glm::vec3(cell % side, 0, cell / side);
        uvs[slot] = glm::vec2(cell % side, cell / side);
    }
    std::vector<int> tris;
    for (int z = 0; z + 1 < side; ++z) {
        for (int x = 0; x + 1 < side; ++x) {
            const int a = place[static_cast<std::size_t>(z * side + x)], b = place[static_cast<std::size_t>(z * side + x + 1)];
            const int c = place[static_cast<std::size_t>((z + 1) * side + x)], d = place[static_cast<std::size_t>((z + 1) * side + x + 1)];
            // Two triangles per square along the diagonal from a to d, 20 * 20 * 2 = 800 in all.
            tris.insert(tris.end(), {a, c, d, a, d, b});
        }
    }
    // One vertex nothing uses stays.
    positions.emplace_back(99, 99, 99);
    // Matches the x and z of the extra position, so the uv check after optimizing holds for this
    // vertex too.
    uvs.emplace_back(99, 99);
    mesh.SetVertices(positions);
    mesh.SetUVs(0, uvs);
    mesh.setTriangles(tris);
    // Taken before the call because Optimize changes the mesh in place. Comparing positions, not
    // indices, lets vertices be renumbered freely.
    const auto before = TriangleSet(mesh);

    mesh.Optimize();
    EXPECT_EQ(mesh.vertexCount(), static_cast<int>(positions.size()));
    EXPECT_EQ(TriangleSet(mesh), before);
    const auto p = mesh.vertices();
    const auto uv = mesh.GetUVs(0);
    // Vertices may move to other slots, but a uv has to travel with its position.
    for (std::size_t i = 0; i < p.size(); ++i) EXPECT_EQ(glm::vec2(p[i].x, p[i].z), uv[i]);
    // Fetch order: the first triangle's corners come first.
    const auto optimized = mesh.triangles();
    // With vertices numbered in the order of first use, the first triangle has to be 0, 1, 2.
    EXPECT_EQ(std::vector<int>(optimized.begin(), optimized.begin() + 3), (std::vector<int>{0, 1, 2}));
}

TEST_F(MeshTest, RawDataOfTwoStreamsCopiesByteForByteWithoutTouchingBounds) {
    Mesh source("two streams");
    const std::vector<VertexAttributeDescriptor> layout{
        {VertexAttribute::Position, VertexAttributeFormat::Float32, 3, 0},
        {VertexAttribute::Normal, VertexAttributeFormat::SNorm16, 4, 0},
        {VertexAttribute::Color, VertexAttributeFormat::UNorm8, 4, 1},
        {VertexAttribute::TexCoord0, VertexAttributeFormat::Float16, 2, 1},
    };
    // The layout has to be in place before the lists are set, so that they are stored in these
    // formats.
    ASSERT_TRUE(source.SetVertexBufferParams(4, layout));
    // Three 4-byte floats plus four 2-byte values make 20 bytes per vertex in stream 0. Stream 1
    // holds four 1-byte values plus two 2-byte half floats, 8 bytes.
    EXPECT_EQ(source.GetVertexBufferStride(0), 12 + 8);
    EXPECT_EQ(source.GetVertexBufferStride(1), 4 + 4);
    source.SetVertices(Positions(4));
    source.SetNormals(std::vector<glm::vec3>(4, glm::vec3(0, 0, -1)));
    source.SetColors(std::vector<glm::vec4>(4, glm::vec4(1, 0.5f, 0, 1)));
    source.SetUVs(0, std::vector<glm::vec2>{{0, 0}, {1, 0}, {1, 1}, {0.5f, 0.25f}});
    source.setTriangles(std::vector<int>{0, 1, 2, 0, 2, 3});
    // Converted on the way in and out: 8-bit colour, half-float uv.
    EXPECT_NEAR(source.colors()[0].g, 0.5f, 1.0f / 255.0f);
    // 0.5 and 0.25 are exact as half floats, so equality holds. An 8-bit colour cannot hold 0.5
    // exactly, hence the tolerance of one step above.
    EXPECT_EQ(source.GetUVs(0)[3], glm::vec2(0.5f, 0.25f));
    // Bounds that do not fit the vertices on purpose: had the copy recalculated them, this value
    // would be gone.
    const vanta::Bounds marker({7, 7, 7}, {1, 2, 3});
    source.setBounds(marker);

    const auto view = source.ReadOnlyData();
    MeshData data;
    ASSERT_TRUE(data.SetVertexBufferParams(view.vertexCount, std::vector(view.layout.begin(), view.layout.end())));
    // Four vertices use 16-bit indices, so the count is bytes / 2: 12 bytes are 6 indices. This
    // call and the one above size the buffers, which the std::copy calls below need, because they
    // write into existing bytes and do not grow anything.
    data.SetIndexBufferParams(static_cast<int>(view.indexBytes.size() / 2), view.indexFormat);
    for (int s = 0; s < vanta::kMaxVertexStreams; ++s) {
        std::copy(view.streams[static_cast<std::size_t>(s)].begin(), view.streams[static_cast<std::size_t>(s)].end(),
                  data.streams[static_cast<std::size_t>(s)].begin());
    }
    std::copy(view.indexBytes.begin(), view.indexBytes.end(), data.indexBytes.begin());
    data.subMeshes.assign(view.subMeshes.begin(), view.subMeshes.end());
    data.bounds = view.bounds;

    Mesh copy("copy");
    ASSERT_TRUE(copy.ApplyMeshData(std::move(data), vanta::MeshUpdateFlags::DontRecalculateBounds));
    const auto copied = copy.ReadOnlyData();
    const auto original = source.ReadOnlyData();
    for (int s = 0; s < 2; ++s) {
        const auto& a = original.streams[static_cast<std::size_t>(s)];
        const auto& b = copied.streams[static_cast<std::size_t>(s)];
        // The form of std::equal with four iterators also fails when the lengths differ.
        EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "stream " << s;
    }
    EXPECT_EQ(copy.GetVertexAttributes(), source.GetVertexAttributes());
    EXPECT_EQ(copy.triangles(), source.triangles());
    EXPECT_EQ(copy.bounds(), marker);
    EXPECT_EQ(copy.colors(), source.colors());
}

TEST_F(MeshTest, MeshDataThatDoesNotFitTogetherIsRefused) {
    Mesh mesh("target");
    mesh.SetVertices(Positions(3));
    mesh.setTriangles(std::vector<int>{0, 1, 2});
    // Returns a new, valid triangle on each call, so that every variant below has one single
    // defect.
    auto good = [] {
        MeshData data;
        data.SetVertexBufferParams(3, {{VertexAttribute::Position, VertexAttributeFormat::Float32, 3, 0}});
        data.SetIndexBufferParams(3, vanta::IndexFormat::UInt16);
        data.subMeshes = {{0, 3, vanta::MeshTopology::Triangles, 0}};
        return data;
    };
    auto shortStream = good();
    // Three vertices of 12 bytes need 36 bytes, so 10 are too few.
    shortStream.streams[0].resize(10);
    auto pastIndices = good();
    // The sub-mesh now claims 6 indices while the buffer holds 3.
    pastIndices.subMeshes[0].indexCount = 6;
    auto pastVertices = good();
    // Changes the first index to a value far past the last vertex, which is 2.
    pastVertices.indexBytes[0] = 9;
    auto twice = good();
    // Position now appears twice, in different formats and streams.
    twice.layout.push_back({VertexAttribute::Position, VertexAttributeFormat::Float16, 3, 1});
    for (auto* bad : {&shortStream, &pastIndices, &pastVertices, &twice}) {
        EXPECT_FALSE(mesh.ApplyMeshData(std::move(*bad)));
        // The refusal has to come before anything is written: the old vertices and triangles are
        // still whole.
        EXPECT_EQ(mesh.vertices(), Positions(3));
        EXPECT_EQ(mesh.triangles(), (std::vector<int>{0, 1, 2}));
    }
    EXPECT_TRUE(mesh.ApplyMeshData(good()));
    // The good data was sized but never filled, so its vertices read as zero.
    EXPECT_EQ(mesh.vertices(), std::vector<glm::vec3>(3, glm::vec3(0.0f)));
}

TEST_F(MeshTest, ClearKeepsTheNameAndTheCopyIsIndependent) {
    Mesh mesh("kept");
    mesh.SetVertices(Positions(3));
    mesh.setTriangles(std::vector<int>{0, 1, 2});
    Mesh copy(mesh);
    // The copy takes over the contents but gets an identity of its own.
    EXPECT_NE(copy.instanceId(), mesh.instanceId());
    mesh.Clear();
    EXPECT_EQ(mesh.name(), "kept");
    EXPECT_EQ(mesh.vertexCount(), 0);
    EXPECT_EQ(mesh.subMeshCount(), 0);
    // Clearing the original after the copy was made shows that the two do not share storage.
    EXPECT_EQ(copy.vertices(), Positions(3));
    EXPECT_EQ(copy.triangles(), (std::vector<int>{0, 1, 2}));
}

}  // namespace

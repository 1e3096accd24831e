/*
 * Projects decals onto small hand-made meshes and checks the lists and the mesh that come out. A
 * typical test gives the target a mesh, sets the projector's options and calls Recalculate, which
 * clips the target's triangles to the projector's box, from -1 to 1 on each axis, fills the
 * vertex, UV and triangle lists and builds a mesh from them. Projector and target share an origin,
 * so expected corners can be written in the target's own coordinates. The last test skips
 * Recalculate and lets enabling build the mesh from lists loaded as data.
 */
#include <gtest/gtest.h>

#include "engine/render/MeshFilter.h"
#include "engine/render/RegisterRender.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"
#include "toolkit/RegisterToolkit.h"
#include "toolkit/decal/MeshDecal.h"

namespace {

using vanta::Mesh;
using vanta::SceneObject;

struct Corner {
    glm::vec3 position;
    glm::vec3 normal{0, 0, -1};  // facing the projector
};

// Builds a mesh in which each corner is its own vertex, with one sub-mesh per inner list. The UV
// is the position shifted by (10, 20), so a decal's original UV tells which corner it came from:
// (1, -1) gives (11, 19).
std::shared_ptr<Mesh> MeshOf(const std::vector<std::vector<Corner>>& subMeshes, const std::string& name = "Target") {
    auto mesh = std::make_shared<Mesh>(name);
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec4> tangents;
    std::vector<glm::vec2> uvs;
    for (auto& corners : subMeshes) {
        for (auto& c : corners) {
            positions.push_back(c.position);
            normals.push_back(c.normal);
            tangents.emplace_back(1, 0, 0, 1);
            uvs.emplace_back(c.position.x + 10, c.position.y + 20);
        }
    }
    mesh->SetVertices(positions);
    mesh->SetNormals(normals);
    mesh->SetTangents(tangents);
    mesh->SetUVs(0, uvs);
    // Sub-meshes index one shared vertex list, so each starts where the last ended: the second of
    // two triangles gets 3, 4, 5.
    int first = 0;
    for (std::size_t s = 0; s < subMeshes.size(); ++s) {
        std::vector<int> indices;
        for (std::size_t i = 0; i < subMeshes[s].size(); ++i) indices.push_back(first + static_cast<int>(i));
        first += static_cast<int>(subMeshes[s].size());
        mesh->SetTriangles(indices, static_cast<int>(s));
    }
    return mesh;
}

// Adds half the cross product's length for each triangle. The sum doesn't depend on how a clipped
// polygon is split, so it can be checked even where the number of triangles is left open. An empty
// decal gives 0.
float Area(const MeshDecal& decal) {
    float area = 0;
    for (std::size_t t = 0; t + 2 < decal.triangles.size(); t += 3) {
        const auto& a = decal.vertices[static_cast<std::size_t>(decal.triangles[t])];
        const auto& b = decal.vertices[static_cast<std::size_t>(decal.triangles[t + 1])];
        const auto& c = decal.vertices[static_cast<std::size_t>(decal.triangles[t + 2])];
        area += 0.5f * glm::length(glm::cross(b - a, c - a));
    }
    return area;
}

class MeshDecalTest : public vanta::test::EngineHarness {
protected:
    MeshDecalTest() {
        vanta::ComponentRegistry::Register<vanta::Transform>("VantaEngine.Transform");
        vanta::RegisterRenderComponents();
        RegisterToolkitComponents();
    }

    // A target with the mesh and a projector child at its origin (the two spaces coincide).
    MeshDecal& Projector(std::shared_ptr<Mesh> mesh, const std::string& name = "Decal") {
        // One target serves the whole test, so a later call replaces the mesh for earlier
        // projectors too. The decal finds its target through the parent, with no targetMesh set.
        if (!target_) {
            target_ = &SceneObject::Create("target");
            target_->AddComponent<vanta::MeshFilter>();
        }
        target_->GetComponent<vanta::MeshFilter>()->sharedMesh = std::move(mesh);
        auto& projector = SceneObject::Create(name);
        projector.transform().SetParent(&target_->transform(), false);
        auto& decal = projector.AddComponent<MeshDecal>();
        // Without an offset the kept corners stay on the target's surface, so they can be compared
        // with its own coordinates.
        decal.offset = 0;
        return decal;
    }

    SceneObject* target_ = nullptr;
};

TEST_F(MeshDecalTest, SingleTrianglesAgainstTheUnitCube) {
    // A triangle count of 0 means the number is not checked, just the area. With two corners in,
    // the whole triangle has area 1 and the plane x = 1 cuts off a tip of 0.25; the four-cornered
    // rest becomes two triangles with 0.75 together. The large triangle covers the box's whole
    // cross-section, 2 x 2 = 4.
    struct Case {
        const char* what;
        std::vector<Corner> triangle;
        std::size_t triangles;
        float area;
    } cases[] = {
        {"wholly inside", {{{-0.5f, -0.5f, 0}}, {{0.5f, -0.5f, 0}}, {{0, 0.5f, 0}}}, 1, 0.5f},
        {"one corner in", {{{0, 0, 0}}, {{2, 0.5f, 0}}, {{2, -0.5f, 0}}}, 1, 0.25f},
        {"two corners in", {{{2, 0, 0}}, {{0, 0.5f, 0}}, {{0, -0.5f, 0}}}, 2, 0.75f},
        {"large, cut by every side plane", {{{-10, -10, 0.5f}}, {{10, -10, 0.5f}}, {{0, 10, 0.5f}}}, 0, 4.0f},
        {"corner on a face, the rest inside", {{{1, 0, 0}}, {{0, 0.5f, 0}}, {{0, -0.5f, 0}}}, 1, 0.5f},
        {"two corners on a face, one outside", {{{1, 0.5f, 0}}, {{2, 0, 0}}, {{1, -0.5f, 0}}}, 0, 0.0f},
        {"corner on a face, one outside", {{{1, 0, 0}}, {{2, 0.5f, 0}}, {{0, 0.5f, 0}}}, 0, 0.25f},
        {"wholly outside one face", {{{2, 0, 0}}, {{3, 0, 0}}, {{2, 1, 0}}}, 0, 0.0f},
        {"deeper than the box", {{{0, 0, 2}}, {{1, 0, 2}}, {{0, 1, 2}}}, 0, 0.0f},
    };
    for (auto& c : cases) {
        auto& decal = Projector(MeshOf({c.triangle}));
        decal.Recalculate();
        if (c.triangles) {
            EXPECT_EQ(decal.triangles.size(), c.triangles * 3) << c.what;
        }
        EXPECT_NEAR(Area(decal), c.area, 1e-5f) << c.what;
        for (auto& v : decal.vertices) {
            // Shrunk by a millionth, so that a corner on a face, or a tiny rounding error past it,
            // still counts as inside.
            EXPECT_TRUE(MeshDecal::IsInsideUnitCube(v * (1 - 1e-6f))) << c.what << ": (" << v.x << ", " << v.y << ", " << v.z << ")";
        }
        EXPECT_EQ(decal.vertices.size(), decal.triangles.size()) << c.what;  // no shared vertices
        // Nothing kept: the renderer is off instead of drawing an empty mesh.
        EXPECT_EQ(decal.meshRenderer().enabled(), !decal.triangles.empty()) << c.what;
        vanta::DestroyImmediate(&decal.gameObject());
    }
}

TEST_F(MeshDecalTest, AnUnchangedTriangleKeepsItsCornersUvsAndOffset) {
    auto& decal = Projector(MeshOf({{{{-1, -1, 0}}, {{1, -1, 0}}, {{1, 1, 0}}}}));
    decal.offset = 0.01f;
    decal.Recalculate();
    ASSERT_EQ(decal.vertices.size(), 3u);
    // Moved by the normal times the offset, in the target's order.
    EXPECT_EQ(decal.vertices[0], glm::vec3(-1, -1, -0.01f));
    EXPECT_EQ(decal.vertices[2], glm::vec3(1, 1, -0.01f));
    // The box's corners map to the texture's corners; channel 1 is the target's own.
    EXPECT_EQ(decal.uvs[0], glm::vec2(0, 0));
    // u = (x + 1) / 2 and v = (y + 1) / 2, so x = -1 gives 0 and x = 1 gives 1.
    EXPECT_EQ(decal.uvs[2], glm::vec2(1, 1));
    EXPECT_EQ(decal.originalUVs[1], glm::vec2(11, 19));
    EXPECT_EQ(decal.tangents[0], glm::vec4(1, 0, 0, 0));  // w dropped

    // The name joins the target mesh's name and the projector object's. Channel 1 must be filled
    // for each vertex, and the filter is hidden because hideComponents was left at its default.
    auto mesh = decal.mesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->name(), "Target_Decal");
    EXPECT_EQ(mesh->vertexCount(), 3);
    EXPECT_EQ(mesh->GetUVs(1).size(), 3u);
    EXPECT_EQ(decal.meshFilter().hideFlags, vanta::HideFlags::HideInInspector);
}

TEST_F(MeshDecalTest, BackFacesGoUnlessTheirNormalsSumToZeroDepth) {
    const glm::vec3 away(0, 0, 1), edgeOn(1, 0, 0);
    struct Case {
        glm::vec3 normal;
        bool removeBackfaces;
        bool kept;
    } cases[] = {{away, true, false}, {away, false, true}, {edgeOn, true, true}, {{0, 0, -1}, true, true}};
    for (auto& c : cases) {
        // The triangle lies in the plane x = 0, edge-on to the projector, so the vertex normals
        // decide and not its shape. Their z parts sum to 3 for the normal pointing away, which is
        // dropped if removeBackfaces is set, to 0 for the edge-on one and to -3 for the facing
        // one, which both stay.
        auto& decal = Projector(MeshOf({{{{0, -0.5f, -0.5f}, c.normal}, {{0, 0.5f, -0.5f}, c.normal}, {{0, 0, 0.5f}, c.normal}}}));
        decal.removeBackfaces = c.removeBackfaces;
        decal.Recalculate();
        EXPECT_EQ(decal.triangles.size(), c.kept ? 3u : 0u) << c.normal.x << " " << c.normal.z;
        vanta::DestroyImmediate(&decal.gameObject());
    }
}

TEST_F(MeshDecalTest, SubMeshesAreReadInOrderAndASkinnedTargetGivesItsRestMesh) {
    auto mesh = MeshOf({{{{0, 0, 0}}, {{0.5f, 0, 0}}, {{0, 0.5f, 0}}}, {{{-0.5f, 0, 0}}, {{-0.5f, -0.5f, 0}}, {{0, -0.5f, 0}}}});
    auto& decal = Projector(mesh);
    decal.Recalculate();
    ASSERT_EQ(decal.vertices.size(), 6u);
    EXPECT_EQ(decal.vertices[1], glm::vec3(0.5f, 0, 0));
    EXPECT_EQ(decal.vertices[4], glm::vec3(-0.5f, -0.5f, 0));

    // A target drawn by a skinned renderer: its shared mesh is the rest pose the decal follows.
    auto& body = SceneObject::Create("body");
    body.AddComponent<vanta::SkinnedMeshRenderer>().sharedMesh = MeshOf({{{{0, 0, 0.25f}}, {{0.5f, 0, 0.25f}}, {{0, 0.5f, 0.25f}}}}, "Rest");
    // This projector has no parent, so targetMesh has to name the target. The body has no
    // MeshFilter, and the mesh comes from its skinned renderer.
    auto& projector = SceneObject::Create("OnSkin");
    auto& onSkin = projector.AddComponent<MeshDecal>();
    onSkin.targetMesh = &body.transform();
    onSkin.offset = 0;
    onSkin.Recalculate();
    ASSERT_EQ(onSkin.vertices.size(), 3u);
    EXPECT_EQ(onSkin.vertices[0], glm::vec3(0, 0, 0.25f));
    EXPECT_EQ(onSkin.mesh()->name(), "Rest_OnSkin");
}

TEST_F(MeshDecalTest, TwoProjectorsOnOneTargetMakeTwoMeshesNamedAfterThem) {
    auto mesh = MeshOf({{{{0, 0, 0}}, {{0.5f, 0, 0}}, {{0, 0.5f, 0}}}}, "Body");
    // Both read the same source mesh on the same target, so a result kept per target instead of
    // per projector would make them overwrite each other.
    auto& left = Projector(mesh, "Left");
    auto& right = Projector(mesh, "Right");
    left.Recalculate();
    right.Recalculate();
    EXPECT_EQ(left.mesh()->name(), "Body_Left");
    EXPECT_EQ(right.mesh()->name(), "Body_Right");
    EXPECT_NE(left.mesh(), right.mesh());
    // Projecting again reuses the projector's mesh.
    auto first = left.mesh();
    left.Recalculate();
    EXPECT_EQ(left.mesh(), first);
}

TEST_F(MeshDecalTest, ATargetWithoutNormalsChangesNothing) {
    auto& decal = Projector(MeshOf({{{{0, 0, 0}}, {{0.5f, 0, 0}}, {{0, 0.5f, 0}}}}));
    decal.Recalculate();
    const auto stored = decal.vertices;
    const auto built = decal.mesh();
    auto bare = std::make_shared<Mesh>("Bare");
    // Four vertices and two triangles, unlike the three and one already stored, so a partial
    // overwrite would change a size. The refusal has to come before the first list is touched.
    bare->SetVertices(std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    bare->setTriangles(std::vector<int>{0, 1, 2, 1, 3, 2});
    target_->GetComponent<vanta::MeshFilter>()->sharedMesh = bare;
    decal.Recalculate();
    EXPECT_EQ(decal.vertices, stored);
    EXPECT_EQ(decal.normals.size(), stored.size());
    EXPECT_EQ(decal.mesh(), built);
    EXPECT_EQ(built->vertexCount(), 3);
    EXPECT_TRUE(log.Contains(vanta::LogType::Error, "has no normals"));
}

TEST_F(MeshDecalTest, StoredListsBuildTheMeshWhenEnabledWithoutProjecting) {
    // Three children cover three cases. Saved has complete lists and builds when enabled.
    // Transient has serialized off, so nothing is built and no MeshFilter is added. Broken has an
    // index 7 for three vertices and lacks the other lists, so it is refused with a logged error
    // and its renderer is turned off.
    auto json = nlohmann::json::parse(R"({"name": "target", "components": [{"type": "VantaEngine.MeshFilter"}],
      "children": [{"name": "Saved", "components": [{"type": "MeshDecal", "fields": {
        "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "normals": [[0, 0, -1], [0, 0, -1], [0, 0, -1]],
        "tangents": [[1, 0, 0, 0], [1, 0, 0, 0], [1, 0, 0, 0]], "uvs": [[0.5, 0.5], [1, 0.5], [0.5, 1]],
        "originalUVs": [[0, 0], [1, 0], [0, 1]], "triangles": [0, 1, 2], "hideComponents": false}}]},
        {"name": "Transient", "components": [{"type": "MeshDecal", "fields": {
        "vertices": [[0, 0, 0]], "triangles": [0, 0, 0], "serialized": false}}]},
        {"name": "Broken", "components": [{"type": "MeshDecal", "fields": {
        "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "triangles": [0, 1, 7]}}]}]})");
    auto built = vanta::BuildTemplate(json);
    ASSERT_TRUE(built) << built.error;
    auto& root = built.roots.front()->transform();

    // The target's MeshFilter is given no mesh here, so this result can come from the stored lists
    // alone.
    auto* saved = root.Find("Saved")->gameObject().GetComponent<MeshDecal>();
    EXPECT_TRUE(saved->meshIsRefreshed);
    ASSERT_NE(saved->mesh(), nullptr);
    EXPECT_EQ(saved->mesh()->vertexCount(), 3);
    EXPECT_EQ(saved->mesh()->GetUVs(0).size(), 3u);
    EXPECT_TRUE(saved->meshRenderer().enabled());
    EXPECT_EQ(saved->meshRenderer().hideFlags, vanta::HideFlags::None);
    // Built once per run: a second enable does not rebuild.
    auto first = saved->mesh();
    saved->gameObject().SetActive(false);
    saved->gameObject().SetActive(true);
    EXPECT_EQ(saved->mesh(), first);

    auto* transient = root.Find("Transient")->gameObject().GetComponent<MeshDecal>();
    EXPECT_EQ(transient->gameObject().GetComponent<vanta::MeshFilter>(), nullptr);

    auto* broken = root.Find("Broken")->gameObject().GetComponent<MeshDecal>();
    EXPECT_FALSE(broken->meshRenderer().enabled());
    EXPECT_TRUE(log.Contains(vanta::LogType::Error, "do not fit together"));
}

}  // namespace

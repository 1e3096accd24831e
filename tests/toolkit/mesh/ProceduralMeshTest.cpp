/*
 * Runs the mesh toolkit's components in the engine harness and reads back the mesh, drawn
 * properties or child objects they leave. The grid, copy and plane cases compare against geometry
 * worked out by hand. The tint case reads what the renderer would draw. The glow cases pack a
 * small bundle into a temporary folder, then step frames until the generator has loaded its
 * template from there and hung a copy under the body or bone. Components start on a Step, so a
 * check placed before one sees them unstarted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <glm/gtc/constants.hpp>

#include "app/pack/Pack.h"
#include "engine/core/Application.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Primitives.h"
#include "engine/render/RegisterRender.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneObject.h"
#include "runtime/bundles/AssetBundleManager.h"
#include "tests/engine/bundle/BundleTestFiles.h"
#include "tests/support/EngineHarness.h"
#include "toolkit/RegisterToolkit.h"
#include "toolkit/mesh/MatInsrance_Set.h"
#include "toolkit/mesh/MeshGenerate.h"
#include "toolkit/mesh/MeshUtil.h"
#include "toolkit/mesh/OutGlowGenerator.h"
#include "toolkit/mesh/StructCreater.h"

namespace {

namespace fs = std::filesystem;
using vanta::SceneObject;

class ProceduralTest : public vanta::test::EngineHarness {
protected:
    ProceduralTest() {
        vanta::ComponentRegistry::Register<vanta::Transform>("VantaEngine.Transform");
        vanta::RegisterRenderComponents();
        RegisterToolkitComponents();
    }
};

TEST_F(ProceduralTest, TheFiveByFiveGridIsDoubleSided) {
    auto& object = SceneObject::Create("page");
    auto& grid = object.AddComponent<MeshGenerate>();
    Step();
    auto mesh = object.GetComponent<vanta::MeshFilter>()->sharedMesh;
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh, grid.mesh);
    EXPECT_EQ(mesh->name(), "Procedural Mesh");
    // Five cells a side need 6 * 6 = 36 vertices, with x running fastest, so index 35 is the far
    // corner. Two triangles per cell on both sides make 25 * 2 * 2 * 3 = 300 indices.
    EXPECT_EQ(mesh->vertexCount(), 36);
    EXPECT_EQ(mesh->triangles().size(), 300u);
    EXPECT_EQ(mesh->vertices()[0], glm::vec3(-2.5f, 0, -2.5f));
    EXPECT_EQ(mesh->GetUVs(0)[0], glm::vec2(0, 0));
    EXPECT_EQ(mesh->GetUVs(0)[35], glm::vec2(1, 1));
    EXPECT_EQ(mesh->tangents()[7], glm::vec4(1, 0, 0, 0));
    // The first cell: top side facing +y, then the same cell facing -y.
    const auto t = mesh->triangles();
    // A row is 6 vertices long, so vertex 0 has its +x neighbour at 1, its +z neighbour at 6 and
    // the diagonal at 7. Both sides use these same four vertices and differ in winding alone.
    EXPECT_EQ(std::vector<int>(t.begin(), t.begin() + 12), (std::vector<int>{0, 6, 7, 7, 1, 0, 0, 1, 7, 7, 6, 0}));
    const auto p = mesh->vertices();
    // With unit cells this is (0,0,1) x (1,0,1) = (0,1,0), and the underside gives (1,0,0) x
    // (1,0,1) = (0,-1,0). The operands follow the index order of the triangles, so swapping them
    // would turn the signs round.
    const glm::vec3 top = glm::cross(p[6] - p[0], p[7] - p[0]);
    const glm::vec3 under = glm::cross(p[1] - p[0], p[7] - p[0]);
    EXPECT_GT(top.y, 0);
    EXPECT_LT(under.y, 0);

    // Resolutions below 1 are refused; the grid stays.
    grid.ResolusionX = 0;
    grid.GenerateMesh();
    EXPECT_EQ(mesh->vertexCount(), 36);
    EXPECT_TRUE(log.Contains(vanta::LogType::Error, "resolution 0 x 5 is refused"));
}

TEST_F(ProceduralTest, FlipWithoutRippleTurnsTheSheetRigidlyAboutItsPlusXEdge) {
    auto& object = SceneObject::Create("page");
    auto& grid = object.AddComponent<MeshGenerate>();
    Step();
    const auto flat = grid.mesh->vertices();
    grid.Angles = glm::half_pi<float>() / 3;  // 30 degrees
    grid.Flip();
    const auto curled = grid.mesh->vertices();
    const float a = std::sin(grid.Angles), c = std::cos(grid.Angles);
    for (std::size_t i = 0; i < flat.size(); ++i) {
        // Signed offset from the hinge at x = 2.5, running from -5 to 0. Vertex 0 at 30 degrees
        // goes to x = 0.866 * -5 + 2.5 = -1.83 and y = 0.5 * -5 = -2.5.
        const float x = flat[i].x - 2.5f;
        EXPECT_NEAR(curled[i].x, c * x + 2.5f, 1e-5f) << i;
        EXPECT_NEAR(curled[i].y, a * x, 1e-5f) << i;
        EXPECT_EQ(curled[i].z, flat[i].z) << i;
    }
    // The hinge stays; distances within the sheet stay.
    EXPECT_EQ(curled[5], flat[5]);
    EXPECT_NEAR(glm::distance(curled[0], curled[35]), glm::distance(flat[0], flat[35]), 1e-5f);
    // Flipping again starts from the flat grid, not from the curl.
    grid.Flip();
    EXPECT_EQ(grid.mesh->vertices(), curled);

    // A grid rebuilt with another size curls from a flat copy of its own size.
    grid.ResolusionX = 2;
    grid.ResolusionZ = 3;
    // Now 2 x 3 cells give 3 * 4 = 12 vertices, fewer than the 36 of the grid flipped before, so a
    // flat copy kept from that grid would no longer fit.
    grid.GenerateMesh();
    grid.Angles = glm::half_pi<float>();
    grid.Flip();
    // The sheet spans x from -1 to 1, so vertex 0 starts 2 away from the hinge. The quarter turn
    // takes its offset (-2, 0) to (0, -2).
    const auto rebuilt = grid.mesh->vertices();
    ASSERT_EQ(rebuilt.size(), 12u);
    EXPECT_NEAR(rebuilt[0].x, 1.0f, 1e-5f);  // the -x edge swung a quarter turn about the hinge at x = 1
    EXPECT_NEAR(rebuilt[0].y, -2.0f, 1e-5f);
}

TEST_F(ProceduralTest, TheRawCopyFillsAnExistingMeshWithEveryStream) {
    auto source = std::make_shared<vanta::Mesh>("Rock");
    // Positions and normals share stream 0 while the UVs sit alone in stream 1, so a copy of the
    // first stream by itself would lose them.
    ASSERT_TRUE(source->SetVertexBufferParams(
        4, {{vanta::VertexAttribute::Position, vanta::VertexAttributeFormat::Float32, 3, 0},
            {vanta::VertexAttribute::Normal, vanta::VertexAttributeFormat::Float32, 3, 0},
            {vanta::VertexAttribute::TexCoord0, vanta::VertexAttributeFormat::Float32, 2, 1}}));
    source->SetVertices(std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    source->SetNormals(std::vector<glm::vec3>(4, glm::vec3(0, 0, -1)));
    source->SetUVs(0, std::vector<glm::vec2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    source->SetTriangles(std::vector<int>{0, 1, 2}, 0);
    source->SetTriangles(std::vector<int>{0, 2, 3}, 1);
    // These bounds lie far from the quad, whose corners are between 0 and 1. Equality later
    // therefore means they were carried over, not computed again from the vertices. Setting them
    // last keeps the other setup calls from replacing them.
    source->setBounds(vanta::Bounds({9, 9, 9}, {1, 1, 1}));

    auto target = std::make_shared<vanta::Mesh>("old");
    target->SetVertices(std::vector<glm::vec3>(10, glm::vec3(5.0f)));
    // Remembers the address, because the copy must refill the caller's mesh in place, here
    // shrinking it from ten vertices to four.
    auto* kept = target.get();
    MeshUtil::NonAllocateCopyMesh(source, target);
    EXPECT_EQ(target.get(), kept);
    EXPECT_EQ(target->name(), "Rock (Clone)");
    EXPECT_EQ(target->vertices(), source->vertices());
    EXPECT_EQ(target->GetUVs(0), source->GetUVs(0));  // the second stream came along
    EXPECT_EQ(target->subMeshCount(), 2);
    EXPECT_EQ(target->GetTriangles(1), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(target->bounds(), source->bounds());

    std::shared_ptr<vanta::Mesh> fresh;
    MeshUtil::NonAllocateCopyMesh(source, fresh);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, source);
    std::shared_ptr<vanta::Mesh> none;
    MeshUtil::NonAllocateCopyMesh(nullptr, none);
    EXPECT_EQ(none, nullptr);
}

TEST(StructCreaterTest, PlanesFromPointsAPointOrADistance) {
    // The normal follows the order of the points: (0,0,1) x (1,0,0) = (0,1,0). Swapping the last
    // two points would turn it downwards.
    const auto a = StructCreater::Plane({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    const auto b = StructCreater::Plane({0, 2, 0}, {4, 0, 4});
    const auto c = StructCreater::Plane({0, 1, 0}, 0.0f);
    EXPECT_EQ(a.normal, glm::vec3(0, 1, 0));
    EXPECT_EQ(b.normal, c.normal);
    EXPECT_EQ(a.distance, 0.0f);
    EXPECT_EQ(c.distance, 0.0f);
}

TEST_F(ProceduralTest, MatInsranceSetWritesColourNamesBeforeAndAfterItsStart) {
    auto& object = SceneObject::Create("tinted");
    auto& renderer = object.AddComponent<vanta::MeshRenderer>();
    renderer.sharedMaterials = {std::make_shared<vanta::Material>()};
    auto& tint = object.AddComponent<MainApp::MatInsrance_Set>();
    tint.color = {0.5f, 0.25f, 1, 0.5f};
    tint.Metallic = 0.3f;
    // Called by hand before any Step, so the component has not started and still writes under
    // "_Color". After its start the name is "_BaseColor".
    tint.RefreshMaterial();
    auto drawn = renderer.DrawnProperties();
    EXPECT_EQ(drawn.GetColor("_Color"), glm::vec4(0.5f, 0.25f, 1, 0.5f));
    EXPECT_FALSE(drawn.HasColor("_BaseColor"));
    EXPECT_FLOAT_EQ(drawn.GetFloat("_Metallic"), 0.3f);
    EXPECT_FLOAT_EQ(drawn.GetFloat("_Smoothness"), 0.5f);

    tint.IsHDRColor = true;
    // HDR mode scales the colour by 2^2 = 4, so 0.5, 0.25 and 1 become 2, 1 and 4. Alpha is not
    // scaled.
    tint.intensity = 2;
    Step();
    EXPECT_EQ(tint.ColorPropertyName, "_BaseColor");
    EXPECT_EQ(renderer.DrawnProperties().GetColor("_BaseColor"), glm::vec4(2, 1, 4, 0.5f));
    // The shared material is left alone.
    EXPECT_FALSE(renderer.sharedMaterial()->HasProperty("_BaseColor"));

    auto& replacing = SceneObject::Create("replacing");
    replacing.AddComponent<vanta::MeshRenderer>();
    replacing.AddComponent<MainApp::MatInsrance_Set>().IsReplaceMode = true;
    Step();
    EXPECT_TRUE(replacing.GetComponent<vanta::MeshRenderer>()->DrawnProperties().HasColor("_ToColor"));
}

// The glow over the real bundle manager: the bundle packed by vanta-pack into the writable data
// folder, the device tier from the device facts.
class GlowTest : public ProceduralTest {
protected:
    GlowTest() {
        // App() outlives a single test, so a copy is taken before anything changes and the
        // destructor puts it back. Otherwise these paths and device facts would leak into later
        // tests.
        saved_ = vanta::App();
        vanta::App().persistentDataPath = folder_.path() / "data";
        vanta::App().streamingAssetsPath = folder_.path() / "streaming";
        fs::create_directories(vanta::App().streamingAssetsPath);
        auto& device = vanta::App().device;
        device.graphicsDeviceVendorID = 0x10de;
        device.processorCount = 8;
        device.graphicsMemoryMB = 3000;
        device.systemMemoryMB = 6000;
        // The tint is packed disabled, so an enabled one on a glow copy shows that the generator
        // switched it on. The "Outline" entry matches the file name of the material written next.
        vanta::test::WriteFile(folder_ / "src/GlowPrefab.template.json", R"({"name": "GlowPrefab", "components": [
            {"type": "VantaEngine.MeshFilter"},
            {"type": "VantaEngine.MeshRenderer", "fields": {"sharedMaterials": ["Outline"]}},
            {"type": "MainApp.MatInsrance_Set", "enabled": false, "fields": {"IsHDRColor": true}}]})");
        vanta::test::WriteFile(folder_ / "src/Outline.material.json", R"({"shader": "Custom/Outline"})");
        auto packed = vanta::pack::PackBundle(folder_ / "src", folder_.path() / "data/mainapp/gamepop.vanta3d");
        // EXPECT and not ASSERT, because the ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(packed) << packed.error;
    }
    ~GlowTest() override { vanta::App() = saved_; }

    // A body with a mesh renderer, and an arm whose skinned renderer hangs from a bone.
    SceneObject& Body() {
        auto& body = SceneObject::Create("body");
        body.transform().setPosition({1, 2, 3});
        body.AddComponent<vanta::MeshFilter>().sharedMesh = vanta::BuiltInMesh("Sphere");
        body.AddComponent<vanta::MeshRenderer>();
        return body;
    }

    vanta::test::TempFolder folder_;
    vanta::Application saved_;
};

TEST_F(GlowTest, GlowCopiesComeFromThePackedTemplate) {
    auto& body = Body();
    auto& glow = body.AddComponent<OutGlowGenerator>();
    // Loading spreads over frames, so this steps until the first entry exists and is set, giving
    // up after 200. The emptiness check must come first, or index 0 would be read from an empty
    // list.
    ASSERT_TRUE(StepUntil([&] { return !glow.glowGameObjects.empty() && glow.glowGameObjects[0]; }, 200));
    ASSERT_EQ(glow.glowGameObjects.size(), 1u);
    auto* copy = glow.glowGameObjects[0].get();
    EXPECT_EQ(copy->transform().parent(), &body.transform());
    EXPECT_NEAR(glm::distance(copy->transform().position(), glm::vec3(1, 2, 2.95f)), 0.0f, 1e-5f);
    EXPECT_EQ(copy->GetComponent<vanta::MeshFilter>()->sharedMesh, vanta::BuiltInMesh("Sphere"));
    auto* renderer = copy->GetComponent<vanta::MeshRenderer>();
    ASSERT_NE(renderer->sharedMaterial(), nullptr);
    EXPECT_EQ(renderer->sharedMaterial()->shader(), "Custom/Outline");
    auto* tint = copy->GetComponent<MainApp::MatInsrance_Set>();
    EXPECT_TRUE(tint->enabled());
    // Before its start the tint writes "_Color": the fallback colour with the glow's alpha, HDR.
    const float gain = std::exp2(10.0f);
    // The gain is 2^10 = 1024, so red is 255 * 1024 = 261120 and green 252 * 1024 = 258048.
    // Scaling by a power of two is exact in float, which lets the colour be compared with
    // EXPECT_EQ.
    auto drawn = renderer->DrawnProperties();
    EXPECT_EQ(drawn.GetColor("_Color"), glm::vec4(255 * gain, 252 * gain, 0, 0.5f));
    EXPECT_FLOAT_EQ(drawn.GetFloat("_Thickness"), 1.05f);
    // After its start "_BaseColor", and the thickness is still drawn.
    Step();
    drawn = renderer->DrawnProperties();
    EXPECT_TRUE(drawn.HasColor("_BaseColor"));
    EXPECT_FLOAT_EQ(drawn.GetFloat("_Thickness"), 1.05f);

    glow.DisableAll();
    Step();
    EXPECT_TRUE(glow.glowGameObjects.empty());
    EXPECT_EQ(body.transform().childCount(), 0);
}

TEST_F(GlowTest, ASkinnedRendererGlowsFromItsRootBone) {
    auto& rig = SceneObject::Create("rig");
    auto& bone = SceneObject::Create("hips");
    bone.transform().SetParent(&rig.transform(), false);
    auto& skin = SceneObject::Create("skin");
    // Bone and skin are siblings, so the parent of the copy tells whether the generator used
    // rootBone or the renderer's own transform.
    skin.transform().SetParent(&rig.transform(), false);
    auto& skinned = skin.AddComponent<vanta::SkinnedMeshRenderer>();
    skinned.sharedMesh = vanta::BuiltInMesh("Cylinder");
    skinned.rootBone = &bone.transform();
    auto& glow = rig.AddComponent<OutGlowGenerator>();
    ASSERT_TRUE(StepUntil([&] { return !glow.glowGameObjects.empty() && glow.glowGameObjects[0]; }, 200));
    auto* copy = glow.glowGameObjects[0].get();
    EXPECT_EQ(copy->transform().parent(), &bone.transform());
    EXPECT_EQ(copy->GetComponent<vanta::MeshFilter>()->sharedMesh, skinned.sharedMesh);
}

TEST_F(GlowTest, TierZeroAsksForNothing) {
    vanta::App().device.graphicsDeviceVendorID = 0x8086;
    auto& body = Body();
    auto& glow = body.AddComponent<OutGlowGenerator>();
    Step(10);
    EXPECT_TRUE(glow.glowGameObjects.empty());
    EXPECT_EQ(body.transform().childCount(), 0);
    // The bundle manager was not even initialised, which rules out a load that merely takes longer
    // than these ten frames.
    EXPECT_FALSE(LuaFramework::AssetBundleManager::IsInited());
}

}  // namespace

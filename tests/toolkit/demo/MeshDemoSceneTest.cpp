/*
 * Packs two demo content folders into bundles inside a temporary folder, opens the first, builds
 * the MeshDemo object from its scene JSON and runs it for 120 frames. The fixture prepares the
 * ground: it registers component types by name and points the global application paths at the
 * temporary folder, where the second bundle is then written. The checks after the loop look up
 * children by path and read the state those frames left behind, so the stepping has to come before
 * them.
 */
#include <gtest/gtest.h>

#include "app/pack/Pack.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/core/Application.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/RegisterRender.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneObject.h"
#include "tests/engine/bundle/BundleTestFiles.h"
#include "tests/support/EngineHarness.h"
#include "toolkit/RegisterToolkit.h"
#include "toolkit/decal/MeshDecal.h"
#include "toolkit/mesh/MeshGenerate.h"
#include "toolkit/mesh/OutGlowGenerator.h"
#include "toolkit/slime/SlimeAttachment.h"
#include "toolkit/slime/SlimeDeformer.h"

namespace {

namespace fs = std::filesystem;

fs::path DemoContent() { return fs::path(VANTA_SOURCE_DIR) / "content/demo"; }

// The demo's main page, packed from content/demo as the build packs it, with the glow bundle in
// the writable data folder where updates put it.
class MeshDemoSceneTest : public vanta::test::EngineHarness {
protected:
    MeshDemoSceneTest() {
        vanta::ComponentRegistry::Register<vanta::Transform>("VantaEngine.Transform");
        vanta::RegisterRenderComponents();
        toolkit::RegisterToolkitComponents();
        // A copy by value, taken before the first write below, so the destructor can put the
        // global application back for later tests in the process. A field changed above this line
        // would stay changed.
        saved_ = vanta::App();
        vanta::App().persistentDataPath = folder_.path() / "data";
        vanta::App().streamingAssetsPath = folder_.path() / "streaming";
        fs::create_directories(vanta::App().streamingAssetsPath);
        // Fixed device figures, so code that reads them sees the same machine in each run.
        vanta::App().device.graphicsDeviceVendorID = 0x10de;
        vanta::App().device.processorCount = 8;
        vanta::App().device.graphicsMemoryMB = 4000;
        vanta::App().device.systemMemoryMB = 8000;
    }
    ~MeshDemoSceneTest() override { vanta::App() = saved_; }

    vanta::test::TempFolder folder_;
    vanta::Application saved_;
};

TEST_F(MeshDemoSceneTest, TheMainPagesMeshDemoLoadsFromItsBundleAndSteps) {
    auto packed = vanta::pack::PackBundle(DemoContent() / "mainpage", folder_ / "mainpage.vanta3d");
    ASSERT_TRUE(packed) << packed.error;
    // This lands below the persistentDataPath set in the constructor. The test itself never opens
    // this bundle.
    packed = vanta::pack::PackBundle(DemoContent() / "gamepop", folder_.path() / "data/mainapp/gamepop.vanta3d");
    ASSERT_TRUE(packed) << packed.error;
    auto opened = vanta::AssetBundle::OpenFromFile(folder_ / "mainpage.vanta3d");
    ASSERT_TRUE(opened) << opened.error;
    auto scene = opened.bundle->LoadAsset<vanta::SceneAsset>("MainPage");
    ASSERT_NE(scene, nullptr);
    // Borrows an element of the scene's JSON, so the scene must stay alive until BuildTemplate has
    // read it. The loop has no break: with two objects of this name the last one would be used.
    const nlohmann::json* demo = nullptr;
    for (auto& object : scene->json()["objects"]) {
        if (object.value("name", "") == "MeshDemo") demo = &object;
    }
    ASSERT_NE(demo, nullptr);
    auto built = vanta::BuildTemplate(*demo, nullptr, opened.bundle->Lookup());
    ASSERT_TRUE(built) << built.error;
    auto& root = built.roots.front()->transform();

    auto* slime = root.Find("Slime")->gameObject().GetComponent<SlimeDeformer>();
    ASSERT_NE(slime, nullptr);
    for (int frame = 0; frame < 120; ++frame) {
        // Read afresh each frame, so the pressed edge, one unit long and half a unit below the
        // centre in z, follows the slime if it moves.
        const glm::vec3 centre = slime->transform().position();
        slime->AddPressForce(centre + glm::vec3(-0.5f, 0, -0.5f), centre + glm::vec3(0.5f, 0, -0.5f), {0, 0, 1}, 0.3f, 0);
        Step();
    }
    EXPECT_FALSE(log.Contains(vanta::LogType::Error, "")) << log.lines().front().text;
    EXPECT_FALSE(log.Contains(vanta::LogType::Exception, ""));

    EXPECT_TRUE(slime->upgraded);
    EXPECT_EQ(slime->deformingMesh->vertexCount(), 25 * 17);
    EXPECT_NE(slime->displacedVertices, slime->originalVertices);
    auto* eye = root.Find("Slime/Eye")->gameObject().GetComponent<SlimeAttachment>();
    // Compares pointers: the eye has to sit on the very mesh being deformed, not on a copy with
    // equal vertices.
    EXPECT_EQ(eye->slimeMesh, slime->deformingMesh);

    auto* decal = root.Find("Crate/Sticker")->gameObject().GetComponent<MeshDecal>();
    ASSERT_NE(decal->mesh(), nullptr);
    EXPECT_EQ(decal->mesh()->name(), "Cube_Sticker");
    EXPECT_EQ(decal->mesh()->vertexCount(), 6);
    EXPECT_TRUE(decal->meshRenderer().enabled());
    EXPECT_EQ(decal->meshRenderer().sharedMaterial()->name(), "Sticker");

    auto* page = root.Find("Page")->gameObject().GetComponent<MeshGenerate>();
    // 63 vertices, a grid of 8 by 6 cells, since each direction has one more line of vertices than
    // it has cells.
    EXPECT_EQ(page->mesh->vertexCount(), 9 * 7);

    auto pebble = root.Find("Pebble")->gameObject().GetComponent<vanta::MeshFilter>()->sharedMesh;
    ASSERT_NE(pebble, nullptr);
    EXPECT_EQ(pebble->vertexCount(), 24);
    EXPECT_EQ(pebble->name(), "Pebble");

    auto* glow = root.Find("Crate")->gameObject().GetComponent<OutGlowGenerator>();
    // One copy for the crate and one for the sticker below it.
    ASSERT_EQ(glow->glowGameObjects.size(), 2u);
    ASSERT_TRUE(glow->glowGameObjects[0]);
    auto* outline = glow->glowGameObjects[0]->GetComponent<vanta::MeshRenderer>();
    EXPECT_EQ(outline->sharedMaterial()->shader(), "Custom/Outline");
    EXPECT_FLOAT_EQ(outline->DrawnProperties().GetFloat("_Thickness"), 1.05f);
}

}  // namespace

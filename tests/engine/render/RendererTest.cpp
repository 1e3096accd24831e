/*
 * Checks the data side of rendering without drawing: shader property ids, materials, property
 * blocks, mesh filters, renderers and the built-in meshes. The tests build objects in the
 * harness's scene, change shared assets or ask for instances, and then read back what a renderer
 * would draw. Two rules run through them: assets are shared by pointer until an object asks for
 * its own, and a property block wins over the material without changing it. One test builds the
 * same components from scene JSON and copies the result.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Primitives.h"
#include "engine/render/RegisterRender.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"

namespace {

using vanta::Material;
using vanta::MaterialPropertyBlock;
using vanta::Mesh;
using vanta::MeshFilter;
using vanta::MeshRenderer;
using vanta::SceneObject;

class RendererTest : public vanta::test::EngineHarness {
protected:
    // The scene data test names its components by strings such as "VantaEngine.MeshFilter", so the
    // types are registered before it runs. A fixture is constructed for every test, so registering
    // must cope with being repeated.
    RendererTest() {
        vanta::ComponentRegistry::Register<vanta::Transform>("VantaEngine.Transform");
        vanta::RegisterRenderComponents();
    }
};

TEST_F(RendererTest, PropertyIdsAreStableAndDistinctAcrossThreads) {
    const int color = vanta::Shader::PropertyToID("_Color");
    int fromWorker = -1;
    std::thread worker([&] { fromWorker = vanta::Shader::PropertyToID("_Color"); });
    // Joining before the read makes the worker's write to fromWorker visible here and rules out a
    // data race.
    worker.join();
    EXPECT_EQ(fromWorker, color);
    EXPECT_NE(vanta::Shader::PropertyToID("_BaseColor"), color);
    EXPECT_EQ(vanta::Shader::PropertyName(color), "_Color");
    // A number that is no property id gives an empty name, not a failure.
    EXPECT_EQ(vanta::Shader::PropertyName(-3), "");
}

TEST_F(RendererTest, MaterialHoldsEveryKindOfPropertyAndCopiesThem) {
    Material material("Custom/Outline", "outline");
    material.SetFloat("_Thickness", 1.05f);
    material.setColor({1, 0, 0, 1});
    material.SetVector("_Wind", {1, 2, 3, 4});
    // Only the pointer is stored and compared here, so another kind of object can take the
    // texture's place and no image data is needed.
    auto texture = std::make_shared<Mesh>("stands in for a texture");
    material.SetTexture("_MainTex", texture);
    material.SetTextureScale("_MainTex", {2, 3});
    material.SetTextureOffset("_MainTex", {0.5f, 0.25f});

    Material copy(material);
    // Changed after the copy was made: the copy must still answer 1.05, which shows that the two
    // do not share their values.
    material.SetFloat("_Thickness", 9.0f);
    EXPECT_EQ(copy.shader(), "Custom/Outline");
    EXPECT_EQ(copy.name(), "outline");
    EXPECT_EQ(copy.GetFloat("_Thickness"), 1.05f);
    EXPECT_EQ(copy.GetColor("_Color"), glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(copy.GetVector("_Wind"), glm::vec4(1, 2, 3, 4));
    EXPECT_EQ(copy.mainTexture(), texture);
    EXPECT_EQ(copy.GetTextureScale("_MainTex"), glm::vec2(2, 3));
    EXPECT_EQ(copy.GetTextureOffset("_MainTex"), glm::vec2(0.5f, 0.25f));
    // Absent values have their defaults and are not "there".
    EXPECT_FALSE(copy.HasProperty("_Missing"));
    EXPECT_EQ(copy.GetFloat("_Missing"), 0.0f);
    // An absent scale reads as 1, not 0, so a texture without settings is not shrunk to nothing.
    EXPECT_EQ(copy.GetTextureScale("_Missing"), glm::vec2(1, 1));
}

TEST_F(RendererTest, InstanceMeshAndMaterialAreMadeOnceAndLeaveTheSharedOnesAlone) {
    auto sharedMesh = vanta::BuiltInMesh("Cube");
    auto sharedMaterial = std::make_shared<Material>("Standard", "Red");
    sharedMaterial->setColor({1, 0, 0, 1});

    auto& a = SceneObject::Create("a");
    auto& filter = a.AddComponent<MeshFilter>();
    auto& renderer = a.AddComponent<MeshRenderer>();
    filter.sharedMesh = sharedMesh;
    renderer.sharedMaterials = {sharedMaterial};

    // The first call copies the shared mesh and puts the copy into sharedMesh. Later calls find
    // that copy and return it, so asking repeatedly does not pile up meshes.
    auto own = filter.mesh();
    EXPECT_NE(own, sharedMesh);
    EXPECT_EQ(own->name(), "Cube Instance");
    EXPECT_EQ(filter.mesh(), own);
    EXPECT_EQ(filter.sharedMesh, own);
    // 24 matches the cube's vertex count. The write goes to the instance; if it reached the
    // built-in mesh, other users of "Cube" would see it collapse to one point.
    own->SetVertices(std::vector<glm::vec3>(24, glm::vec3(1.0f)));
    EXPECT_NE(sharedMesh->vertices()[0], glm::vec3(1.0f));

    auto ownMaterial = renderer.material();
    EXPECT_NE(ownMaterial, sharedMaterial);
    EXPECT_EQ(ownMaterial->name(), "Red (Instance)");
    EXPECT_EQ(renderer.material(), ownMaterial);
    EXPECT_EQ(renderer.sharedMaterial(), ownMaterial);
    ownMaterial->setColor({0, 1, 0, 1});
    EXPECT_EQ(sharedMaterial->color(), glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(renderer.drawnMesh(), own);

    // Setting another shared material and asking again makes a new instance of that one.
    auto blue = std::make_shared<Material>("Standard", "Blue");
    renderer.setSharedMaterial(blue);
    // The renderer must not keep returning the red instance: a new shared material replaces it,
    // and the next call copies that one.
    EXPECT_EQ(renderer.material()->name(), "Blue (Instance)");

    // A copy of the object shares the instance until it asks for its own.
    auto& b = vanta::Instantiate(a);
    auto* copiedFilter = b.GetComponent<MeshFilter>();
    ASSERT_NE(copiedFilter, nullptr);
    EXPECT_EQ(copiedFilter->sharedMesh, own);
    // The mesh in the copied filter is an instance already, but it belongs to the other object, so
    // asking here has to make another.
    EXPECT_NE(copiedFilter->mesh(), own);
}

TEST_F(RendererTest, DrawnValuesTakeTheBlockOverTheMaterial) {
    auto material = std::make_shared<Material>();
    material->SetFloat("_Metallic", 0.2f);
    material->setColor({1, 1, 1, 1});
    auto second = std::make_shared<Material>();
    second->SetFloat("_Metallic", 0.7f);

    auto& object = SceneObject::Create("drawn");
    auto& renderer = object.AddComponent<MeshRenderer>();
    renderer.sharedMaterials = {material, second};
    EXPECT_FALSE(renderer.HasPropertyBlock());
    EXPECT_EQ(renderer.DrawnProperties(0).GetFloat("_Metallic"), 0.2f);

    MaterialPropertyBlock block;
    block.SetFloat("_Metallic", 0.9f);
    block.SetColor("_BaseColor", {0, 0, 1, 1});
    renderer.SetPropertyBlock(block);
    MaterialPropertyBlock forSecond;
    forSecond.SetFloat("_Metallic", 0.1f);
    renderer.SetPropertyBlock(forSecond, 1);

    EXPECT_TRUE(renderer.HasPropertyBlock());
    auto drawn = renderer.DrawnProperties(0);
    EXPECT_EQ(drawn.GetFloat("_Metallic"), 0.9f);
    EXPECT_EQ(drawn.GetColor("_BaseColor"), glm::vec4(0, 0, 1, 1));
    // The block has no "_Color", so the material's value comes through: blocks are merged property
    // by property and do not replace the material as a whole.
    EXPECT_EQ(drawn.GetColor("_Color"), glm::vec4(1, 1, 1, 1));
    EXPECT_EQ(renderer.DrawnProperties(1).GetFloat("_Metallic"), 0.1f);
    // The material itself is untouched, and the block reads back.
    EXPECT_EQ(material->GetFloat("_Metallic"), 0.2f);
    MaterialPropertyBlock readBack;
    renderer.GetPropertyBlock(readBack);
    // Read without a slot, this returns the renderer's own block with 0.9, not the 0.1 set for
    // slot 1.
    EXPECT_EQ(readBack.GetFloat("_Metallic"), 0.9f);
}

TEST_F(RendererTest, EnabledRenderersAreListedAndBoundsFollowTheTransform) {
    auto& object = SceneObject::Create("listed");
    object.AddComponent<MeshFilter>().sharedMesh = vanta::BuiltInMesh("Cube");
    auto& renderer = object.AddComponent<MeshRenderer>();
    object.transform().setPosition({10, 0, 0});
    object.transform().setLocalScale({2, 2, 2});
    // Compares the entire list, so a renderer left enabled by another test would fail this one.
    EXPECT_EQ(vanta::Renderer::allRenderers(), std::vector<vanta::Renderer*>{&renderer});
    EXPECT_EQ(renderer.bounds().center, glm::vec3(10, 0, 0));
    // The built-in cube is one unit wide, so scale 2 gives a size of 2, and the centre follows the
    // position.
    EXPECT_EQ(renderer.bounds().size, glm::vec3(2, 2, 2));
    renderer.setEnabled(false);
    EXPECT_TRUE(vanta::Renderer::allRenderers().empty());
}

TEST_F(RendererTest, SceneDataGivesFiltersAndRenderersTheirAssets) {
    auto material = std::make_shared<Material>("Standard", "Glow");
    // Answers only for the material "Glow"; any other name or type gives null, which is how
    // "Unknown" below stays unresolved.
    auto lookup = [&](const std::string& name, const std::string& type) -> std::shared_ptr<vanta::Object> {
        if (type == "material" && name == "Glow") return material;
        return nullptr;
    };
    auto json = nlohmann::json::parse(R"({"name": "root", "components": [
        {"type": "VantaEngine.MeshFilter", "fields": {"sharedMesh": "Sphere"}},
        {"type": "VantaEngine.MeshRenderer", "fields": {"sharedMaterials": ["Glow", "Unknown"]}}],
      "children": [{"name": "skin", "children": [{"name": "hip"}], "components": [
        {"type": "VantaEngine.SkinnedMeshRenderer",
         "fields": {"sharedMesh": "Cylinder", "sharedMaterial": "Glow", "rootBone": "skin/hip", "bones": ["skin/hip"]}}]}]})");
    auto built = vanta::BuildTemplate(json, nullptr, lookup);
    ASSERT_TRUE(built) << built.error;
    auto& root = *built.roots.front();
    // The JSON says "Sphere" and this asks for "sphere": names match regardless of case, and both
    // get the same mesh object.
    EXPECT_EQ(root.GetComponent<MeshFilter>()->sharedMesh, vanta::BuiltInMesh("sphere"));
    auto* renderer = root.GetComponent<MeshRenderer>();
    ASSERT_EQ(renderer->sharedMaterials.size(), 2u);
    EXPECT_EQ(renderer->sharedMaterials[0], material);
    // An unresolved name keeps its slot as null, so the materials after it would not move to
    // another index.
    EXPECT_EQ(renderer->sharedMaterials[1], nullptr);
    auto* skinned = root.transform().Find("skin")->gameObject().GetComponent<vanta::SkinnedMeshRenderer>();
    ASSERT_NE(skinned, nullptr);
    EXPECT_EQ(skinned->sharedMesh->name(), "Cylinder");
    EXPECT_EQ(skinned->sharedMaterial(), material);
    // Bone paths start below the root, so "skin/hip" names the same transform for the component on
    // "skin" as for a search from the root.
    EXPECT_EQ(skinned->rootBone.get(), root.transform().Find("skin/hip"));
    ASSERT_EQ(skinned->bones.size(), 1u);

    // Instantiate carries the assets and remaps the bones into the copy.
    auto& copy = vanta::Instantiate(root);
    auto* copiedSkin = copy.transform().Find("skin")->gameObject().GetComponent<vanta::SkinnedMeshRenderer>();
    EXPECT_EQ(copiedSkin->sharedMesh, skinned->sharedMesh);
    // The mesh is shared with the copy, but the bone must be the copy's own "hip", or the copied
    // skin would follow the first object's skeleton.
    EXPECT_EQ(copiedSkin->rootBone.get(), copy.transform().Find("skin/hip"));
    EXPECT_EQ(copy.GetComponent<MeshRenderer>()->sharedMaterials[0], material);
}

TEST_F(RendererTest, BuiltInPrimitivesFaceOutwards) {
    struct Case {
        // Counts exceed the number of distinct corners where faces need their own normals: the
        // cube has 24 vertices, 4 for each of 6 faces, not 8.
        const char* name;
        int vertices;
    } cases[] = {{"Cube", 24}, {"Sphere", 25 * 17}, {"Plane", 121}, {"Quad", 4}, {"Cylinder", 2 * 25 + 2 * 26}};
    for (auto& c : cases) {
        auto mesh = vanta::BuiltInMesh(c.name);
        ASSERT_NE(mesh, nullptr) << c.name;
        EXPECT_EQ(mesh->vertexCount(), c.vertices) << c.name;
        // Every triangle's winding agrees with the normals it carries.
        const auto p = mesh->vertices();
        const auto n = mesh->normals();
        const auto t = mesh->triangles();
        for (std::size_t i = 0; i < t.size(); i += 3) {
            const auto a = static_cast<std::size_t>(t[i]), b = static_cast<std::size_t>(t[i + 1]),
                       d = static_cast<std::size_t>(t[i + 2]);
            // The cross product points to the side the winding faces. With corners (0,0,0),
            // (0,1,0) and (1,0,0) it is (0,0,-1), and against three normals of (0,0,-1) the dot
            // product is 3, so the triangle passes.
            const glm::vec3 face = glm::cross(p[b] - p[a], p[d] - p[a]);
            // A triangle without area has no direction; its dot product would be about 0 and fail
            // the check below.
            if (glm::length(face) < 1e-7f) continue;  // the sphere's poles
            EXPECT_GT(glm::dot(face, n[a] + n[b] + n[d]), 0.0f) << c.name << " triangle " << i / 3;
        }
    }
    EXPECT_EQ(vanta::BuiltInMesh("Quad")->normals()[0], glm::vec3(0, 0, -1));
    EXPECT_EQ(vanta::BuiltInMesh("Plane")->normals()[0], glm::vec3(0, 1, 0));
    EXPECT_EQ(vanta::BuiltInMesh("Teapot"), nullptr);
}

}  // namespace

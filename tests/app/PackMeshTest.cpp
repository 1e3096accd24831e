/*
 * Packs small glTF meshes and JSON materials into bundles, opens the result and follows the assets
 * into the components of a built template. The sources are written by the test itself, so the
 * expected vertex numbers, mirrored positions and flipped texture coordinates can be worked out
 * from the input. A second test feeds in broken sources and expects a stated reason and no bundle
 * file.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/pack/Pack.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/image/ImageCodec.h"
#include "engine/image/Texture2D.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/RegisterRender.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneObject.h"
#include "tests/engine/bundle/BundleTestFiles.h"
#include "tests/support/EngineHarness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vanta::test::TempFolder;
using vanta::test::WriteFile;

// Builds a glTF file with its buffer in a ".bin" beside it.
class GltfWriter {
public:
    // Appends floats as an accessor of `type` ("VEC3", "MAT4", ...); returns its index.
    int Floats(const std::vector<float>& values, const std::string& type, int components) {
        // The count is in elements, not floats: 12 floats as VEC3 with 3 components give 4
        // vertices. The components argument must agree with the type name, as nothing here
        // compares them.
        return Add(values.data(), values.size() * 4, 5126, type, values.size() / static_cast<std::size_t>(components));
    }
    int Shorts(const std::vector<std::uint16_t>& values) { return Add(values.data(), values.size() * 2, 5123, "SCALAR", values.size()); }
    int Bytes4(const std::vector<std::uint8_t>& values) { return Add(values.data(), values.size(), 5121, "VEC4", values.size() / 4); }

    // Public so that the caller can add meshes, nodes and skins around the accessors collected
    // here. The buffers entry is missing until WriteTo adds it.
    json gltf = {{"asset", {{"version", "2.0"}}}, {"accessors", json::array()}, {"bufferViews", json::array()}};

    // Call this last, because the buffer length and bytes are taken as they stand now. The buffer
    // is named without a folder and is written next to the glTF file, where a relative name is
    // looked up.
    void WriteTo(const fs::path& file, const std::string& binName) {
        gltf["buffers"] = json::array({{{"uri", binName}, {"byteLength", buffer_.size()}}});
        WriteFile(file, gltf.dump());
        WriteFile(file.parent_path() / binName, buffer_);
    }

private:
    // Gives each block of data its own view and accessor, so the two lists grow together and the
    // newest view belongs to the newest accessor. Padding comes first to start the block on a
    // multiple of 4: after 5 bytes, three zeros are added and the offset is 8.
    int Add(const void* data, std::size_t bytes, int componentType, const std::string& type, std::size_t count) {
        while (buffer_.size() % 4) buffer_.push_back('\0');
        const std::size_t offset = buffer_.size();
        buffer_.append(static_cast<const char*>(data), bytes);
        gltf["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}});
        gltf["accessors"].push_back({{"bufferView", gltf["bufferViews"].size() - 1},
                                     {"componentType", componentType},
                                     {"count", count},
                                     {"type", type}});
        return static_cast<int>(gltf["accessors"].size()) - 1;
    }
    std::string buffer_;
};

// A skinned mesh "Blob": a quad (indexed) and a triangle (not indexed) as two primitives, bound
// to the joints Hips and Spine under Root.
void WriteBlob(const fs::path& file) {
    // Accessors are numbered in the order of these calls, with the quad's positions as 0 and its
    // normals as 1. The broken mesh test below edits number 1, so keep that order.
    GltfWriter w;
    json primitives = json::array();
    const int quadPositions = w.Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, "VEC3", 3);
    const int quadNormals = w.Floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", 3);
    // The last corner has the uneven v of 0.25, so that a missing flip shows up in the result.
    const int quadUvs = w.Floats({0, 0, 1, 0, 1, 1, 0, 0.25f}, "VEC2", 2);
    // Four joint slots per vertex. The first two corners follow joint 0 and the last two joint 1,
    // each with its full weight in the first slot.
    const int quadJoints = w.Bytes4({0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    const int quadWeights = w.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4", 4);
    const int quadIndices = w.Shorts({0, 1, 2, 0, 2, 3});
    primitives.push_back({{"attributes", {{"POSITION", quadPositions}, {"NORMAL", quadNormals}, {"TEXCOORD_0", quadUvs},
                                          {"JOINTS_0", quadJoints}, {"WEIGHTS_0", quadWeights}}},
                          {"indices", quadIndices}});
    // The triangle lies at z = 1, which gives the bounds some depth. It has neither indices nor
    // skin attributes, to test what the packer fills in.
    const int triPositions = w.Floats({0, 0, 1, 1, 0, 1, 0, 1, 1}, "VEC3", 3);
    const int triNormals = w.Floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", 3);
    const int triUvs = w.Floats({0, 0, 1, 0, 0, 1}, "VEC2", 2);
    primitives.push_back({{"attributes", {{"POSITION", triPositions}, {"NORMAL", triNormals}, {"TEXCOORD_0", triUvs}}}});
    std::vector<float> inverseBinds;
    // Matrices are stored column by column, so the last four numbers are the translation: (3, 0,
    // 0) for the first joint and (3, -2, 0) for the second.
    for (int joint = 0; joint < 2; ++joint) {
        const float move = joint == 0 ? 0.0f : -2.0f;
        for (float v : {1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 3.f, move, 0.f, 1.f}) inverseBinds.push_back(v);
    }
    const int binds = w.Floats(inverseBinds, "MAT4", 16);
    w.gltf["meshes"] = json::array({{{"name", "Blob"}, {"primitives", primitives}}});
    // Nodes refer to each other by position in this list: Root is 0, Body 1, Hips 2 and Spine 3.
    // The skin's joints 2 and 3 are therefore Hips and Spine, and reordering the nodes would break
    // them.
    w.gltf["nodes"] = json::array({{{"name", "Root"}, {"children", {1, 2}}},
                                   {{"name", "Body"}, {"mesh", 0}, {"skin", 0}},
                                   {{"name", "Hips"}, {"children", {3}}},
                                   {{"name", "Spine"}}});
    w.gltf["skins"] = json::array({{{"joints", {2, 3}}, {"inverseBindMatrices", binds}}});
    w.gltf["scenes"] = json::array({{{"nodes", {0}}}});
    w.WriteTo(file, "Blob.bin");
}

std::string Png2x2() {
    const std::vector<vanta::Color32> pixels(4, vanta::Color32{255, 0, 0, 255});
    auto bytes = vanta::EncodePng(2, 2, pixels);
    return std::string(bytes.begin(), bytes.end());
}

// Registers the component types under the names the template JSON uses, so that building the
// template can find them.
class PackMeshTest : public vanta::test::EngineHarness {
protected:
    PackMeshTest() {
        vanta::ComponentRegistry::Register<vanta::Transform>("VantaEngine.Transform");
        vanta::RegisterRenderComponents();
    }
    TempFolder folder;
};

TEST_F(PackMeshTest, AGltfMeshAndAMaterialLoadIntoATemplatesFilterAndRenderers) {
    WriteBlob(folder / "src/models/Blob.gltf");
    WriteFile(folder / "src/textures/glow.png", Png2x2());
    // The colour has three numbers on purpose, to test that alpha is filled in as 1. The texture
    // is named without its folder or extension.
    WriteFile(folder / "src/Glow.material.json", R"({"shader": "Custom/Outline", "floats": {"_Thickness": 1.05},
        "colors": {"_Color": [1, 0.5, 0]}, "textures": {"_MainTex": {"texture": "glow", "scale": [2, 2]}}})");
    // The mesh is named once with its folder and once without. Both must lead to the same object,
    // which the pointer comparison below checks. Glow is listed twice, for the two submeshes.
    WriteFile(folder / "src/Blob.template.json", R"({"name": "Blob", "components": [
        {"type": "VantaEngine.MeshFilter", "fields": {"sharedMesh": "models/Blob"}},
        {"type": "VantaEngine.MeshRenderer", "fields": {"sharedMaterials": ["Glow", "Glow"]}}],
      "children": [{"name": "Hips", "children": [{"name": "Spine"}]},
                   {"name": "Skin", "components": [{"type": "VantaEngine.SkinnedMeshRenderer",
                     "fields": {"sharedMesh": "Blob", "sharedMaterial": "Glow", "rootBone": "Hips"}}]}]})");
    auto packed = vanta::pack::PackBundle(folder / "src", folder / "out/blob.vanta3d");
    ASSERT_TRUE(packed) << packed.error;

    auto opened = vanta::AssetBundle::OpenFromFile(folder / "out/blob.vanta3d");
    ASSERT_TRUE(opened) << opened.error;
    auto& bundle = *opened.bundle;
    // The buffer file went into the mesh, not into the bundle.
    EXPECT_FALSE(bundle.Contains("models/Blob.bin"));
    for (auto& entry : bundle.entries()) EXPECT_EQ(entry.path.find(".bin"), std::string::npos) << entry.path;

    auto templ = bundle.LoadAsset<vanta::TemplateAsset>("Blob");
    ASSERT_NE(templ, nullptr);
    auto built = vanta::BuildTemplate(templ->json(), nullptr, templ->assets());
    ASSERT_TRUE(built) << built.error;
    auto& root = *built.roots.front();

    auto mesh = root.GetComponent<vanta::MeshFilter>()->sharedMesh;
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->name(), "Blob");
    // Both primitives share one vertex list: 4 corners of the quad, then 3 of the triangle.
    EXPECT_EQ(mesh->vertexCount(), 7);
    ASSERT_EQ(mesh->subMeshCount(), 2);
    EXPECT_EQ(mesh->GetTriangles(0).size(), 6u);
    // The triangle's vertices start at 4, so its implied order 0, 1, 2 becomes 4, 5, 6. Mirroring
    // x turns a face inside out, and swapping the last two gives 4, 6, 5.
    EXPECT_EQ(mesh->GetTriangles(1), (std::vector<int>{4, 6, 5}));  // wound for the mirrored frame
    // x mirrored, v flipped to a bottom-left origin.
    EXPECT_EQ(mesh->vertices()[1], glm::vec3(-1, 0, 0));
    EXPECT_EQ(mesh->normals()[0], glm::vec3(0, 0, 1));
    // 1 - 0.25 = 0.75.
    EXPECT_EQ(mesh->GetUVs(0)[3], glm::vec2(0, 0.75f));
    EXPECT_EQ(mesh->boneIndices()[2], glm::vec4(1, 0, 0, 0));
    EXPECT_EQ(mesh->boneWeights()[4], glm::vec4(0));  // the triangle has no skin data
    // The quad's x range of 0 to 1 becomes -1 to 0, and z runs from the quad at 0 to the triangle
    // at 1.
    EXPECT_EQ(mesh->bounds().min(), glm::vec3(-1, 0, 0));
    EXPECT_EQ(mesh->bounds().max(), glm::vec3(0, 1, 1));
    EXPECT_EQ(mesh->boneNames, (std::vector<std::string>{"Hips", "Spine"}));
    EXPECT_EQ(mesh->rootBoneName, "Hips");
    ASSERT_EQ(mesh->bindposes.size(), 2u);
    // Index 3 is the fourth column, the translation, so the 3 written by WriteBlob arrives as -3.
    EXPECT_EQ(mesh->bindposes[0][3], glm::vec4(-3, 0, 0, 1));  // the translation mirrored too

    auto* renderer = root.GetComponent<vanta::MeshRenderer>();
    ASSERT_EQ(renderer->sharedMaterials.size(), 2u);
    auto material = renderer->sharedMaterials[0];
    ASSERT_NE(material, nullptr);
    // One name used twice gives one shared material, not two copies.
    EXPECT_EQ(renderer->sharedMaterials[1], material);
    EXPECT_EQ(material->name(), "Glow");
    EXPECT_EQ(material->shader(), "Custom/Outline");
    EXPECT_FLOAT_EQ(material->GetFloat("_Thickness"), 1.05f);
    EXPECT_EQ(material->GetColor("_Color"), glm::vec4(1, 0.5f, 0, 1));
    auto texture = std::dynamic_pointer_cast<vanta::Texture2D>(material->mainTexture());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 2);
    EXPECT_EQ(material->GetTextureScale("_MainTex"), glm::vec2(2, 2));

    auto* skinned = root.transform().Find("Skin")->gameObject().GetComponent<vanta::SkinnedMeshRenderer>();
    ASSERT_NE(skinned, nullptr);
    EXPECT_EQ(skinned->sharedMesh, mesh);
    EXPECT_EQ(skinned->sharedMaterial(), material);
    // The root bone was given by name and must point into this built hierarchy.
    EXPECT_EQ(skinned->rootBone.get(), root.transform().Find("Hips"));

    // Unloading with the objects destroys the bundle's mesh and material.
    bundle.Unload(true);
    // The test still holds both objects, so it can ask them whether the unload ended their life.
    EXPECT_FALSE(mesh->IsAlive());
    EXPECT_FALSE(material->IsAlive());
}

TEST_F(PackMeshTest, BrokenMeshAndMaterialSourcesFailThePackWithTheirReason) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> write;
        const char* error;
    } cases[] = {
        {"buffer outside the folder",
         [](const fs::path& src) {
             WriteBlob(src / "Blob.gltf");
             auto gltf = json::parse(vanta::test::ReadFile(src / "Blob.gltf"));
             // The slash is percent-encoded, so the path leaves the folder only once the name is
             // decoded.
             gltf["buffers"][0]["uri"] = "..%2Fsecret.bin";
             WriteFile(src / "Blob.gltf", gltf.dump());
             // The buffer really exists at the target. The pack therefore has to fail because of
             // the place, not because a file is missing.
             fs::rename(src / "Blob.bin", src / "../secret.bin");
         },
         "outside the source folder"},
        {"not glTF", [](const fs::path& src) { WriteFile(src / "Bad.gltf", "{\"asset\": 5}"); }, "is not a glTF file"},
        {"fewer normals than positions",
         [](const fs::path& src) {
             WriteBlob(src / "Blob.gltf");
             auto gltf = json::parse(vanta::test::ReadFile(src / "Blob.gltf"));
             // Accessor 1 holds the quad's normals, so 2 normals now face 4 positions.
             gltf["accessors"][1]["count"] = 2;
             WriteFile(src / "Blob.gltf", gltf.dump());
         },
         "does not match its positions"},
        {"material naming a missing texture",
         [](const fs::path& src) {
             WriteFile(src / "M.material.json", R"({"textures": {"_MainTex": {"texture": "nowhere"}}})");
         },
         "names the texture \"nowhere\""},
        {"material of the wrong shape",
         [](const fs::path& src) { WriteFile(src / "M.material.json", R"({"floats": {"_A": "big"}})"); },
         "is not a number"},
    };
    // The sources and the output path are new for each case, so a bundle found afterwards could
    // come from nothing but the failed pack.
    for (auto& c : cases) {
        TempFolder work;
        c.write(work / "src");
        auto packed = vanta::pack::PackBundle(work / "src", work / "out/b.vanta3d");
        EXPECT_FALSE(packed) << c.what;
        EXPECT_NE(packed.error.find(c.error), std::string::npos) << c.what << ": " << packed.error;
        EXPECT_FALSE(fs::exists(work / "out/b.vanta3d")) << c.what;
    }
}

}  // namespace

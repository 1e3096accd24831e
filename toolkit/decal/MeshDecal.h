#pragma once
// A box projector that turns the part of a target mesh inside its box into a decal mesh.
//
// The box is the cube from -1 to 1 on every axis of the projector's local space; local x and y are
// the texture axes, local z the depth. Recalculate() takes the target's triangles into that space,
// drops those wholly outside one face or (with removeBackfaces) facing along +z, cuts the rest at
// the box faces and builds the decal mesh on the projector's own MeshFilter and MeshRenderer:
// texture channel 0 maps the box's front face onto the surface, channel 1 carries the target's own
// first texture channel. The built lists are settings, so a saved decal shows again on enable
// without projecting (serialized); RefreshMesh() builds the mesh from them.
//
// Guarantees. Recalculate works on scratch lists and replaces the stored lists only once the
// projection has finished: a target that lacks normals, tangents or texture coordinates for a
// vertex it uses is refused with an error line and changes nothing. A corner exactly on a face
// counts as inside, and pieces of zero area left by such corners are dropped, so no geometry
// outside the box survives. A projection that keeps nothing disables the renderer.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class MeshDecal : public vanta::Behaviour {
public:
    struct Vertex {
        glm::vec3 position{0.0f};
        glm::vec3 normal{0.0f};
        glm::vec4 tangent{0.0f};
        glm::vec2 uv{0.0f};
        // Position, normal and uv move from A towards B by clamp01(d); the tangent's w becomes 0.
        // Normals are not renormalised.
        static Vertex Lerp(const Vertex& a, const Vertex& b, float d);
    };
    struct Triangle {
        Vertex A, B, C;
    };

    // --- Settings --------------------------------------------------------------------------------
    vanta::Ref<vanta::Transform> targetMesh;  // empty: the projector's parent
    std::shared_ptr<vanta::Material> m_Material;
    float offset = 0.01f;
    bool removeBackfaces = true;
    bool serialized = true;
    bool hideComponents = true;
    // The built geometry, saved with the component.
    std::vector<glm::vec3> vertices;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec4> tangents;
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec2> originalUVs;
    std::vector<std::int32_t> triangles;

    // --- State -----------------------------------------------------------------------------------
    bool meshIsRefreshed = false;
    std::vector<std::int32_t> tempTriangles;

    vanta::Transform* sourceTransform() const;
    // The target's mesh: its filter's shared mesh, else its skinned renderer's rest mesh.
    std::shared_ptr<vanta::Mesh> sourceMesh() const;
    // The projector's own filter and renderer, added when missing.
    vanta::MeshFilter& meshFilter();
    vanta::MeshRenderer& meshRenderer();
    std::shared_ptr<vanta::Mesh> mesh();
    void setMesh(std::shared_ptr<vanta::Mesh> mesh);
    std::shared_ptr<vanta::Material> material() const { return m_Material; }
    void setMaterial(std::shared_ptr<vanta::Material> material);

    void Recalculate();
    void RefreshMesh();
    static bool IsInsideUnitCube(const glm::vec3& p);

protected:
    void OnEnable() override;

private:
    vanta::Ref<vanta::MeshFilter> _meshFilter;
    vanta::Ref<vanta::MeshRenderer> _meshRenderer;
};

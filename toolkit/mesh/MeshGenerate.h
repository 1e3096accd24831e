#pragma once
// A double-sided grid plane that can curl like a turning page with a ripple.
//
// GenerateMesh() builds (ResolusionX + 1) x (ResolusionZ + 1) vertices, cell size verticesScale,
// centred on the object, facing +y on top and -y below, into the mesh "Procedural Mesh" of the
// object's MeshFilter. Flip() curls it: the +x edge is the hinge, `Angles` (radians) turns the
// sheet about it, `WaveLength` ripples it along x. Flip works from a flat copy of the grid taken
// at its first call after each build, so a grid rebuilt with another size curls from its own copy.
// Resolutions below 1 are refused with an error line.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Mesh.h"
#include "engine/scene/Component.h"

class MeshGenerate : public vanta::Behaviour {
public:
    std::int32_t ResolusionX = 5;
    std::int32_t ResolusionZ = 5;
    float verticesScale = 1;
    float Angles = 0;
    float WaveLength = 0;

    std::shared_ptr<vanta::Mesh> mesh;
    std::vector<glm::vec3> vertexs;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec4> tangent;
    std::vector<std::int32_t> triangles;
    std::vector<glm::vec3> tempVertics;

    void GenerateMesh();
    void Flip();

protected:
    void Start() override;
};

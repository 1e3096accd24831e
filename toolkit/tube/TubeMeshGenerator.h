#pragma once
// Builds a tube mesh of `radius()` along a point list into the object's MeshFilter (made when
// missing). Rings of kSides vertices stand perpendicular to the path and are carried along it by
// parallel transport, so they do not twist; the ends are closed with flat caps. Points are in
// world space; the mesh is in the object's local space. Consecutive points closer than 1e-5 are
// merged; fewer than two distinct points give an empty mesh.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/Component.h"

namespace vanta {
class Mesh;
}

class TubeMeshGenerator : public vanta::Behaviour {
public:
    static constexpr int kSides = 12;

    std::vector<float> radiuses{0.1f};
    std::vector<glm::vec3> points;

    // The first of the radii (0 without any).
    float radius() const { return radiuses.empty() ? 0.0f : radiuses.front(); }
    void SetPoints(std::vector<glm::vec3> worldPoints) { points = std::move(worldPoints); }
    void Rebuild();
    const std::shared_ptr<vanta::Mesh>& mesh() const { return mesh_; }

private:
    std::shared_ptr<vanta::Mesh> mesh_;
};

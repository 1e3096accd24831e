#pragma once
// The bridge between engine meshes (single precision) and the kit's solids (double precision),
// and a world-space box projection that gives every vertex texture coordinates from its world
// position on the axis plane that best faces its triangle (one texture unit per world unit).
#include <array>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <span>
#include <vector>

#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/scene/Transform.h"
#include "geometry/CollectionPool.h"
#include "geometry/Solid.h"
#include "geometry/Vector3Double.h"

namespace Net3dBool::Net3dBoolExtend {

inline const glm::vec3 X{1, 0, 0};
inline const glm::vec3 Y{0, 1, 0};
inline const glm::vec3 Z{0, 0, 1};
// The order decides ties in NearNormal.
inline const std::array<glm::vec3, 6> axis{X, Y, Z, -X, -Y, -Z};

// Logged by Project2UV for a normal with no nearest axis.
inline constexpr const char* kUnexpectedUvDirection = "预料之外的 uv 方向，使用缺省值";

Vector3Double ToVector3Double(const glm::vec3& v);
glm::vec3 ToVector3(const Vector3Double& vd);
std::vector<glm::vec3> ToVector3Arr(std::span<const Vector3Double> array);
// vd narrowed to single precision, then exact componentwise equality.
bool Equals(const Vector3Double& vd, const glm::vec3& vf);
bool Equals(const glm::vec3& vf, const Vector3Double& vd);
// Every component of a - b below |tol| in absolute value.
bool EqualsTol(const Vector3Double& a, const Vector3Double& b, double tol);

// A solid of transFunc applied to every mesh vertex, with the first sub-mesh's indices.
// Throws std::out_of_range for an index outside the vertices.
template <typename TransFunc>
Solid ToSolid(const vanta::Mesh& mesh, TransFunc&& transFunc);
Solid ToSolidLocal(const vanta::Mesh& mesh);
// Through the filter object's transform; throws std::invalid_argument without a shared mesh.
Solid ToSolidInWCS(const vanta::MeshFilter& meshFilter);
Solid ToSolidInWCS(const vanta::Mesh& mesh, const vanta::Transform& root);
// expand: every index gets its own vertex (flat shading); else the vertices and indices as they
// are. Bounds and normals are recalculated.
std::shared_ptr<vanta::Mesh> ToMesh(const Solid& solid, bool expand);

// The first axis within 1e-5 of v, else the axis with the largest dot product (the earlier one
// on a tie); the zero vector when no dot product is above -2 (non-finite components).
glm::vec3 NearNormal(const glm::vec3& v);
// The point on the axis plane nearest to the normal's direction, as (u, v).
glm::vec2 Project2UV(const glm::vec3& n, const glm::vec3& p);
// One coordinate per vertex: each vertex takes the projection of the first triangle that uses it
// (by its unit normal), unused vertices keep (0, 0). Positions go through root when it is set.
// Throws std::out_of_range for an index outside the vertices.
std::vector<glm::vec2> UVinWCS(const vanta::Mesh& mesh, const vanta::Transform* root);
// Writes UVinWCS into texture channel whichUV (1 is the first channel, 8 the last); any other
// number throws std::out_of_range naming it, and the mesh stays as it was.
void SetUVinWCS(vanta::Mesh& mesh, const vanta::Transform* root, int whichUV);
// The same on the filter's own (per-instance) mesh, through the filter object's transform.
void SetUVinWCS(vanta::MeshFilter& meshFilter, int whichUV);

// Disposes the element at index and removes it; an index outside the list does nothing.
template <typename T>
void DisposeAt(std::vector<T*>& list, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return;
    const auto at = list.begin() + index;
    (*at)->Dispose();
    list.erase(at);
}

template <typename TransFunc>
Solid ToSolid(const vanta::Mesh& mesh, TransFunc&& transFunc) {
    // Pooled lists, given back when they go out of scope, also when the solid refuses the indices.
    auto vertices = CommonTool::CollectionPool<Vector3Double>::ListCell::Create(0, Vector3Double());
    auto indices = CommonTool::CollectionPool<int>::ListCell::Create(mesh.GetTriangles(0));
    const std::vector<glm::vec3> positions = mesh.vertices();
    auto& list = vertices->Body();
    list.reserve(positions.size());
    for (const glm::vec3& position : positions) list.push_back(transFunc(position));
    return Solid(list, indices->Body());
}

}  // namespace Net3dBool::Net3dBoolExtend

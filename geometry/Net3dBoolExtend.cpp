/*
 * Moves geometry between engine meshes and double-precision solids, and derives box-projected
 * texture coordinates from vertex positions. ToSolidLocal and ToSolidInWCS differ in the point
 * function they hand to ToSolid; ToMesh goes the other way and narrows to float. For texture
 * coordinates, SetUVinWCS checks the channel, UVinWCS computes one normal per triangle, and
 * Project2UV uses NearNormal to choose which two coordinates become u and v.
 */
#include "geometry/Net3dBoolExtend.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <stdexcept>
#include <string>

#include "engine/core/Log.h"
#include "geometry/TriangleIndices.h"

namespace Net3dBool::Net3dBoolExtend {

namespace {

// The square of 1e-5, so NearNormal can compare a squared distance without taking a root.
constexpr float kNearSquared = 1e-10f;

// Transform::TransformPoint multiplies by the world matrix it derives on every call; deriving it
// once gives the same points.
std::vector<glm::vec3> ToWorld(std::vector<glm::vec3> points, const vanta::Transform& root) {
    const glm::mat4 toWorld = root.localToWorldMatrix();
    for (glm::vec3& point : points) point = glm::vec3(toWorld * glm::vec4(point, 1.0f));
    return points;
}

// Channels count from 1 here, while Mesh::SetUVs gets whichUV - 1, so 0 has to be refused too.
void CheckChannel(int whichUV) {
    if (whichUV < 1 || whichUV > vanta::kMaxUvChannels)
        throw std::out_of_range("whichUV " + std::to_string(whichUV) + " is not a texture channel (1 to " +
                                std::to_string(vanta::kMaxUvChannels) + ")");
}

}  // namespace

Vector3Double ToVector3Double(const glm::vec3& v) { return {v.x, v.y, v.z}; }

glm::vec3 ToVector3(const Vector3Double& vd) {
    return {static_cast<float>(vd.x), static_cast<float>(vd.y), static_cast<float>(vd.z)};
}

std::vector<glm::vec3> ToVector3Arr(std::span<const Vector3Double> array) {
    std::vector<glm::vec3> narrowed;
    narrowed.reserve(array.size());
    for (const auto& vd : array) narrowed.push_back(ToVector3(vd));
    return narrowed;
}

// Narrowing the double side lets a value match its own float: 0.1 equals 0.1f here, though
// widening 0.1f to double would give a different number.
bool Equals(const Vector3Double& vd, const glm::vec3& vf) { return ToVector3(vd) == vf; }
bool Equals(const glm::vec3& vf, const Vector3Double& vd) { return Equals(vd, vf); }

bool EqualsTol(const Vector3Double& a, const Vector3Double& b, double tol) {
    // A negative tol counts by its size. The comparison below is strict, so a tol of 0 rejects
    // even identical vectors.
    const double t = std::abs(tol);
    const Vector3Double d = a - b;
    return std::abs(d.x) < t && std::abs(d.y) < t && std::abs(d.z) < t;
}

Solid ToSolidLocal(const vanta::Mesh& mesh) {
    return ToSolid(mesh, [](const glm::vec3& p) { return ToVector3Double(p); });
}

Solid ToSolidInWCS(const vanta::Mesh& mesh, const vanta::Transform& root) {
    const glm::mat4 toWorld = root.localToWorldMatrix();
    // The matrix product runs in float and is widened afterwards, so the solid's world positions
    // carry single precision only.
    return ToSolid(mesh, [&toWorld](const glm::vec3& p) { return ToVector3Double(glm::vec3(toWorld * glm::vec4(p, 1.0f))); });
}

Solid ToSolidInWCS(const vanta::MeshFilter& meshFilter) {
    if (!meshFilter.sharedMesh) throw std::invalid_argument("ToSolidInWCS: the MeshFilter has no shared mesh");
    return ToSolidInWCS(*meshFilter.sharedMesh, meshFilter.transform());
}

std::shared_ptr<vanta::Mesh> ToMesh(const Solid& solid, bool expand) {
    auto vertices = CommonTool::CollectionPool<Vector3Double>::ListCell::Create(0, Vector3Double());
    auto indices = CommonTool::CollectionPool<int>::ListCell::Create(0, 0);
    solid.GetVertices(vertices->Body());
    solid.GetTriangles(indices->Body());
    auto& solidIndices = indices->Body();

    std::vector<glm::vec3> positions;
    std::vector<int> triangles;
    // With four vertices and indices 0 1 2 0 2 3, expanding gives six positions and triangles 0 to
    // 5; the other branch keeps the four shared vertices and the indices unchanged.
    if (expand) {
        positions.reserve(solidIndices.size());
        triangles.resize(solidIndices.size());
        for (std::size_t k = 0; k < solidIndices.size(); ++k) {
            positions.push_back(ToVector3((*vertices)[static_cast<std::size_t>(solidIndices[k])]));
            triangles[k] = static_cast<int>(k);
        }
    } else {
        positions = ToVector3Arr(vertices->Body());
        triangles.assign(solidIndices.begin(), solidIndices.end());
    }
    auto mesh = std::make_shared<vanta::Mesh>();
    mesh->SetVertices(positions);
    mesh->setTriangles(triangles);
    // Bounds and normals derive from the geometry, so both calls follow the vertices and
    // triangles.
    mesh->RecalculateBounds();
    mesh->RecalculateNormals();
    return mesh;
}

glm::vec3 NearNormal(const glm::vec3& v) {
    // Lower than any dot product of two unit vectors, so the first candidate is accepted. A NaN in
    // v makes every comparison false and leaves best at zero.
    float bestDot = -2;
    glm::vec3 best(0.0f);
    for (const glm::vec3& candidate : axis) {
        const glm::vec3 offset = v - candidate;
        if (glm::dot(offset, offset) < kNearSquared) return candidate;
        const float dot = glm::dot(v, candidate);
        // For (0.6, 0.6, 0) both X and Y score 0.6; the strict test keeps X, which comes first in
        // axis.
        if (dot > bestDot) {
            bestDot = dot;
            best = candidate;
        }
    }
    return best;
}

glm::vec2 Project2UV(const glm::vec3& n, const glm::vec3& p) {
    // NearNormal returns an element of axis unchanged, which is why the exact comparisons below
    // work. Opposite sides differ only in the sign of u: the point (2, 3, 5) maps to (5, 3) on X
    // and (-5, 3) on -X.
    const glm::vec3 near = NearNormal(n);
    if (near == X) return {p.z, p.y};
    if (near == -X) return {-p.z, p.y};
    if (near == Y) return {p.x, p.z};
    if (near == -Y) return {-p.x, p.z};
    if (near == Z) return {-p.x, p.y};
    if (near == -Z) return {p.x, p.y};
    vanta::Log::Warning(kUnexpectedUvDirection);
    return {p.x, p.y};
}

std::vector<glm::vec2> UVinWCS(const vanta::Mesh& mesh, const vanta::Transform* root) {
    const std::vector<int> indices = mesh.triangles();
    std::vector<glm::vec3> positions = mesh.vertices();
    // The loop below indexes positions unchecked, so this has to come first.
    CheckTriangleIndices(indices, positions.size());
    if (root) positions = ToWorld(std::move(positions), *root);

    std::vector<glm::vec2> uvs(positions.size(), glm::vec2(0.0f));
    // A separate flag is needed because (0, 0) is also a valid projected coordinate.
    std::vector<bool> set(positions.size(), false);
    for (std::size_t k = 0; k + 2 < indices.size(); k += 3) {
        const std::size_t corners[3] = {static_cast<std::size_t>(indices[k]), static_cast<std::size_t>(indices[k + 1]),
                                        static_cast<std::size_t>(indices[k + 2])};
        const glm::vec3& a = positions[corners[0]];
        // Taken from the positions after the transform, so the root's rotation and scale influence
        // which axis is chosen.
        const glm::vec3 cross = glm::cross(positions[corners[1]] - a, positions[corners[2]] - a);
        const float length = glm::length(cross);
        // A degenerate triangle has the zero normal (which projects on +X).
        const glm::vec3 normal = length > 0 ? cross / length : glm::vec3(0.0f);
        for (std::size_t corner : corners) {
            // With triangles 0 1 2 and 2 1 3, the second one sets only vertex 3; vertices 1 and 2
            // keep the projection of the first.
            if (set[corner]) continue;
            set[corner] = true;
            uvs[corner] = Project2UV(normal, positions[corner]);
        }
    }
    return uvs;
}

void SetUVinWCS(vanta::Mesh& mesh, const vanta::Transform* root, int whichUV) {
    CheckChannel(whichUV);
    // The whole array is computed before the mesh is written, so a bad index throws with the mesh
    // still unchanged.
    const auto uvs = UVinWCS(mesh, root);
    mesh.SetUVs(whichUV - 1, uvs);
}

void SetUVinWCS(vanta::MeshFilter& meshFilter, int whichUV) {
    // Checked before mesh() is called, so a bad channel is refused without requesting the filter's
    // own mesh.
    CheckChannel(whichUV);
    SetUVinWCS(*meshFilter.mesh(), &meshFilter.transform(), whichUV);
}

}  // namespace Net3dBool::Net3dBoolExtend

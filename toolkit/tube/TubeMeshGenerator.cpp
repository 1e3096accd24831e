/*
 * Rebuild turns the stored points into one closed mesh in a single pass. It filters the path in
 * local space, finds a tangent per point, carries a normal along those tangents to place the
 * rings, then joins the rings and adds the caps. SetPoints only stores the path, so Rebuild must
 * follow it for the mesh to change. The mesh object is created once and refilled on later calls.
 */
#include "toolkit/tube/TubeMeshGenerator.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/math/VectorMath.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/scene/SceneObject.h"

using namespace vanta;

namespace {

// A unit vector perpendicular to `t`.
glm::vec3 AnyPerpendicular(const glm::vec3& t) {
    // The helper axis must not be nearly parallel to t, or the cross product shrinks toward zero.
    // For t = (0, 1, 0) the x axis is chosen and the result is (0, 0, 1).
    glm::vec3 axis = std::abs(t.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    return glm::normalize(glm::cross(axis, t));
}

}  // namespace

void TubeMeshGenerator::Rebuild() {
    if (!mesh_) {
        auto* filter = GetComponent<MeshFilter>();
        if (!filter) filter = &gameObject().AddComponent<MeshFilter>();
        mesh_ = std::make_shared<Mesh>("Tube");
        mesh_->MarkDynamic();
        filter->setMesh(mesh_);
    }
    std::vector<glm::vec3> path;
    path.reserve(points.size());
    for (const glm::vec3& p : points) {
        glm::vec3 local = transform().InverseTransformPoint(p);
        // Compares with the last point kept, not the last one read, so a run of tiny steps still
        // adds a point once it has moved far enough.
        if (path.empty() || glm::distance(path.back(), local) > kNormalizeEpsilon) path.push_back(local);
    }
    // Cleared before the early return, so a path that became too short does not leave the old tube
    // visible.
    mesh_->Clear();
    // A negative radius would put each side vertex opposite its normal.
    const float r = std::abs(radius());
    if (path.size() < 2) return;

    const int rings = static_cast<int>(path.size());
    const int ringSize = kSides + 1;  // the seam vertex twice, for the texture
    std::vector<glm::vec3> vertices, normals;
    std::vector<glm::vec2> uvs;
    std::vector<int> triangles;
    // Room for the rings plus two caps of a centre and 13 rim vertices: 3 rings need 39 + 28 = 67.
    vertices.reserve(static_cast<std::size_t>(rings * ringSize + 2 * (ringSize + 1)));

    std::vector<glm::vec3> tangents(path.size());
    for (int i = 0; i < rings; ++i) {
        const glm::vec3 ahead = path[static_cast<std::size_t>(std::min(i + 1, rings - 1))];
        const glm::vec3 behind = path[static_cast<std::size_t>(std::max(i - 1, 0))];
        // Uses both neighbours, so a ring at a bend stands midway between the two segments'
        // directions when they are equally long. At the ends the clamped index leaves the single
        // adjacent segment.
        glm::vec3 t = SafeNormalize(ahead - behind);
        // A path that doubles back exactly, such as A, B, A, has no direction at B, so the
        // previous tangent carries on.
        if (t == glm::vec3(0.0f)) t = i > 0 ? tangents[static_cast<std::size_t>(i - 1)] : glm::vec3(0, 0, 1);
        tangents[static_cast<std::size_t>(i)] = t;
    }
    glm::vec3 normal = AnyPerpendicular(tangents[0]);
    float length = 0.0f;
    for (int i = 0; i < rings; ++i) {
        const glm::vec3 t = tangents[static_cast<std::size_t>(i)];
        if (i > 0) {
            // Parallel transport: turn the frame by the rotation between the tangents only.
            const glm::vec3 previous = tangents[static_cast<std::size_t>(i - 1)];
            const float d = glm::clamp(glm::dot(previous, t), -1.0f, 1.0f);
            if (d < 1.0f - 1e-7f) {
                glm::vec3 axis = glm::cross(previous, t);
                // Parallel or opposite tangents give no rotation axis; the normal is still
                // perpendicular then and can stay.
                if (glm::length(axis) > 1e-7f) normal = glm::angleAxis(std::acos(d), glm::normalize(axis)) * normal;
            }
            // Removes the part of the normal that rounding has tilted along t, which would
            // otherwise build up from ring to ring.
            normal = SafeNormalize(normal - t * glm::dot(normal, t));
            if (normal == glm::vec3(0.0f)) normal = AnyPerpendicular(t);
            length += glm::distance(path[static_cast<std::size_t>(i - 1)], path[static_cast<std::size_t>(i)]);
        }
        const glm::vec3 binormal = glm::cross(t, normal);
        for (int s = 0; s <= kSides; ++s) {
            const float angle = 2.0f * 3.14159265358979f * static_cast<float>(s) / kSides;
            const glm::vec3 out = normal * std::cos(angle) + binormal * std::sin(angle);
            vertices.push_back(path[static_cast<std::size_t>(i)] + out * r);
            normals.push_back(out);
            // u runs from 0 to 1 round the ring, and v is the distance travelled, so unevenly
            // spaced points do not stretch the texture along the tube.
            uvs.emplace_back(static_cast<float>(s) / kSides, length);
        }
    }
    for (int i = 0; i + 1 < rings; ++i) {
        for (int s = 0; s < kSides; ++s) {
            // a and b are neighbours on this ring, c and d the same places on the next. For i = 0,
            // s = 0 they are 0, 1, 13 and 14, giving triangles (0, 13, 1) and (1, 13, 14).
            const int a = i * ringSize + s, b = a + 1, c = a + ringSize, d = c + 1;
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    }
    // Caps: a fan round a centre vertex at each end, facing out along the path.
    for (int end = 0; end < 2; ++end) {
        const int ring = end == 0 ? 0 : rings - 1;
        const glm::vec3 facing = end == 0 ? -tangents.front() : tangents.back();
        const int centre = static_cast<int>(vertices.size());
        vertices.push_back(path[static_cast<std::size_t>(ring)]);
        normals.push_back(facing);
        uvs.emplace_back(0.5f, 0.5f);
        const int first = static_cast<int>(vertices.size());
        for (int s = 0; s <= kSides; ++s) {
            // The rim is copied because the cap needs one flat normal, while the ring's own
            // vertices keep their outward ones.
            vertices.push_back(vertices[static_cast<std::size_t>(ring * ringSize + s)]);
            normals.push_back(facing);
            uvs.emplace_back(0.5f, 0.5f);
        }
        for (int s = 0; s < kSides; ++s) {
            // The two caps face opposite ways, so their triangles run in opposite order.
            if (end == 0) triangles.insert(triangles.end(), {centre, first + s, first + s + 1});
            else triangles.insert(triangles.end(), {centre, first + s + 1, first + s});
        }
    }
    mesh_->SetVertices(vertices);
    mesh_->SetNormals(normals);
    mesh_->SetUVs(0, uvs);
    mesh_->setTriangles(triangles);
}

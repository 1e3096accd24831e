/*
 * Builds the primitive shapes as meshes and finds them by name. Each shape function fills a
 * Builder with vertices and triangle indices, mostly through Grid, and Build copies the result
 * into a new Mesh. CreatePrimitiveMesh makes a fresh mesh on each call, while BuiltInMesh maps a
 * name to a type and keeps one shared mesh per type. Winding and normals are set separately, so a
 * shape that turns one must turn the other.
 */
#include "engine/render/Primitives.h"

#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>

namespace vanta {
namespace {

// The four vertex arrays run in parallel and grow together in Add; `triangles` holds three indices
// into them per triangle.
struct Builder {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec4> tangents;
    std::vector<glm::vec2> uvs;
    std::vector<int> triangles;

    int Add(glm::vec3 p, glm::vec3 n, glm::vec4 t, glm::vec2 uv) {
        positions.push_back(p);
        normals.push_back(n);
        tangents.push_back(t);
        uvs.push_back(uv);
        return static_cast<int>(positions.size()) - 1;
    }
    // A grid of (cellsU + 1) x (cellsV + 1) vertices spanning origin + u * [0,1] + v * [0,1]; the
    // front side is the one u x v points to.
    void Grid(glm::vec3 origin, glm::vec3 u, glm::vec3 v, int cellsU, int cellsV) {
        // u and v must not be zero or parallel, or the cross product has no length to normalise.
        const glm::vec3 normal = glm::normalize(glm::cross(u, v));
        const glm::vec4 tangent(glm::normalize(u), -1.0f);
        // Indices count from here, so several grids can share one Builder; the second face of the
        // cube starts at vertex 4.
        const int first = static_cast<int>(positions.size());
        for (int j = 0; j <= cellsV; ++j) {
            for (int i = 0; i <= cellsU; ++i) {
                const float s = static_cast<float>(i) / cellsU, t = static_cast<float>(j) / cellsV;
                Add(origin + u * s + v * t, normal, tangent, {s, t});
            }
        }
        for (int j = 0; j < cellsV; ++j) {
            for (int i = 0; i < cellsU; ++i) {
                // The corners of one cell: a, b along u, c along v and d opposite a. In a 10 x 10
                // grid that starts at 0, cell i = 2, j = 1 gives a = 13, b = 14, c = 24, d = 25.
                const int a = first + j * (cellsU + 1) + i, b = a + 1, c = a + cellsU + 1, d = c + 1;
                // Front faces wind so that cross(b - a, c - a) is their normal.
                triangles.insert(triangles.end(), {a, d, c, a, b, d});
            }
        }
    }
    std::shared_ptr<Mesh> Build(const char* name) {
        auto mesh = std::make_shared<Mesh>(name);
        mesh->SetVertices(positions);
        mesh->SetNormals(normals);
        mesh->SetTangents(tangents);
        mesh->SetUVs(0, uvs);
        mesh->setTriangles(triangles);
        return mesh;
    }
};

std::shared_ptr<Mesh> Cube() {
    Builder b;
    const glm::vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // Each face: origin corner, u, v with u x v pointing out.
    const struct {
        glm::vec3 origin, u, v;
    } faces[] = {
        {{0.5f, -0.5f, 0.5f}, -x, y},   // +z
        {{-0.5f, -0.5f, -0.5f}, x, y},  // -z
        {{0.5f, -0.5f, -0.5f}, z, y},   // +x
        {{-0.5f, -0.5f, 0.5f}, -z, y},  // -x
        {{-0.5f, 0.5f, -0.5f}, x, z},   // +y
        {{-0.5f, -0.5f, 0.5f}, x, -z},  // -y
    };
    for (auto& face : faces) {
        // u x v must point away from the centre; flip v otherwise.
        glm::vec3 u = face.u, v = face.v, origin = face.origin;
        const glm::vec3 centre = origin + (u + v) * 0.5f;
        // The cube is centred on the origin, so the face centre doubles as the outward direction.
        // In the first row cross(-x, y) is -z and the centre is (0, 0, 0.5), so the dot product is
        // -0.5: the origin moves up to (0.5, 0.5, 0.5) and v becomes -y. The face covers the same
        // square, with its second uv coordinate now running down.
        if (glm::dot(glm::cross(u, v), centre) < 0.0f) {
            origin += v;
            v = -v;
        }
        // Four vertices per face and none shared between faces, because a corner needs a different
        // normal on each of its three faces.
        b.Grid(origin, u, v, 1, 1);
    }
    return b.Build("Cube");
}

std::shared_ptr<Mesh> Plane() {
    Builder b;
    b.Grid({-5.0f, 0.0f, -5.0f}, {10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 10.0f}, 10, 10);
    // u x v points to -y for this grid (u along x keeps the texture's x along x); turn it to +y.
    for (auto& n : b.normals) n = -n;
    // Swapping two corners reverses the winding, to match the negated normals. Without it the
    // plane would be lit from above but show its front side below.
    for (std::size_t i = 0; i < b.triangles.size(); i += 3) std::swap(b.triangles[i + 1], b.triangles[i + 2]);
    return b.Build("Plane");
}

std::shared_ptr<Mesh> Quad() {
    Builder b;
    // Facing -z.
    b.Grid({-0.5f, -0.5f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 1, 1);
    // Grid runs its first uv coordinate along u, which is y here to get the -z facing. The swap
    // puts it back along x: the corner (-0.5, 0.5) goes from (1, 0) to (0, 1). The tangents are
    // replaced for the same reason.
    for (auto& uv : b.uvs) uv = {uv.y, uv.x};
    for (auto& t : b.tangents) t = {1.0f, 0.0f, 0.0f, -1.0f};
    return b.Build("Quad");
}

std::shared_ptr<Mesh> Sphere() {
    Builder b;
    const int segments = 24, rings = 16;
    for (int r = 0; r <= rings; ++r) {
        const float v = static_cast<float>(r) / rings;
        const float phi = v * glm::pi<float>();
        // The last vertex of a ring sits where the first does but has u = 1 instead of 0; sharing
        // one would squeeze the whole texture backwards into the last segment. This makes 17 x 25
        // = 425 vertices.
        for (int s = 0; s <= segments; ++s) {
            const float u = static_cast<float>(s) / segments;
            const float theta = u * glm::two_pi<float>();
            // phi runs from the bottom pole at 0 to the top pole at pi, so v = 0 is the bottom.
            // The unit normal times 0.5 is the position.
            const glm::vec3 n(std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta));
            b.Add(n * 0.5f, n, glm::vec4(-std::sin(theta), 0.0f, std::cos(theta), -1.0f), {u, v});
        }
    }
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const int a = r * (segments + 1) + s, c = a + segments + 1;
            // Wound to face outwards. A pole is a full ring of vertices at one point, each with
            // its own u, so one of the two triangles in a cell there has no area.
            b.triangles.insert(b.triangles.end(), {a, c + 1, a + 1, a, c, c + 1});
        }
    }
    return b.Build("Sphere");
}

std::shared_ptr<Mesh> Cylinder() {
    Builder b;
    const int segments = 24;
    for (int side = 0; side < 2; ++side) {
        const float y = side == 0 ? -1.0f : 1.0f;
        for (int s = 0; s <= segments; ++s) {
            const float u = static_cast<float>(s) / segments;
            const float theta = u * glm::two_pi<float>();
            const glm::vec3 n(std::cos(theta), 0.0f, std::sin(theta));
            b.Add(glm::vec3(n.x * 0.5f, y, n.z * 0.5f), n, glm::vec4(-n.z, 0.0f, n.x, -1.0f), {u, side == 0 ? 0.0f : 1.0f});
        }
    }
    for (int s = 0; s < segments; ++s) {
        // Relies on the two side rows being the first 50 vertices: the bottom row is 0 to 24 and
        // the top row 25 to 49. Nothing may be added before them.
        const int a = s, c = s + segments + 1;
        b.triangles.insert(b.triangles.end(), {a, c, c + 1, a, c + 1, a + 1});
    }
    // The caps repeat the rim positions with their own vertices, because the normal there points
    // along y and not outwards. The bottom centre is vertex 50 and the top centre 76.
    for (int cap = 0; cap < 2; ++cap) {
        const float y = cap == 0 ? -1.0f : 1.0f;
        const glm::vec3 n(0.0f, y, 0.0f);
        const int centre = b.Add({0.0f, y, 0.0f}, n, {1, 0, 0, -1}, {0.5f, 0.5f});
        for (int s = 0; s <= segments; ++s) {
            const float theta = static_cast<float>(s) / segments * glm::two_pi<float>();
            b.Add({std::cos(theta) * 0.5f, y, std::sin(theta) * 0.5f}, n, {1, 0, 0, -1},
                  {0.5f + std::cos(theta) * 0.5f, 0.5f + std::sin(theta) * 0.5f});
        }
        for (int s = 0; s < segments; ++s) {
            const int a = centre + 1 + s;
            // Going round by rising theta makes centre, a, a + 1 face down, so the top cap needs
            // the opposite order.
            if (cap == 0) {
                b.triangles.insert(b.triangles.end(), {centre, a, a + 1});
            } else {
                b.triangles.insert(b.triangles.end(), {centre, a + 1, a});
            }
        }
    }
    return b.Build("Cylinder");
}

}  // namespace

std::shared_ptr<Mesh> CreatePrimitiveMesh(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Cube: return Cube();
        case PrimitiveType::Sphere: return Sphere();
        case PrimitiveType::Plane: return Plane();
        case PrimitiveType::Quad: return Quad();
        case PrimitiveType::Cylinder: return Cylinder();
        case PrimitiveType::Capsule: return nullptr;
    }
    // Reached for a value outside the enum, such as a number cast to PrimitiveType.
    return nullptr;
}

std::optional<PrimitiveType> PrimitiveFromName(std::string_view name) {
    std::string lower;
    // std::tolower is undefined for negative values, which a plain char can hold for bytes above
    // 127; hence the cast to unsigned char.
    for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (const char* suffix : {".fbx", ".mesh"}) {
        const std::string s(suffix);
        // The strict comparison keeps a name that is nothing but a suffix. The suffixes are tried
        // once each in this order, so "Cube.mesh.fbx" is found but "Cube.fbx.mesh" is not.
        if (lower.size() > s.size() && lower.ends_with(s)) lower.resize(lower.size() - s.size());
    }
    if (lower == "cube") return PrimitiveType::Cube;
    if (lower == "sphere") return PrimitiveType::Sphere;
    if (lower == "plane") return PrimitiveType::Plane;
    if (lower == "quad") return PrimitiveType::Quad;
    if (lower == "cylinder") return PrimitiveType::Cylinder;
    return std::nullopt;
}

std::shared_ptr<Mesh> BuiltInMesh(const std::string& name) {
    const auto type = PrimitiveFromName(name);
    if (!type) return nullptr;
    static std::map<PrimitiveType, std::shared_ptr<Mesh>> made;
    auto& slot = made[*type];
    // A mesh that is no longer alive is replaced on the next request; holders of the old pointer
    // keep the old object. Until then callers share one mesh, so a change to it shows for all of
    // them.
    if (!slot || !slot->IsAlive()) slot = CreatePrimitiveMesh(*type);
    return slot;
}

}  // namespace vanta

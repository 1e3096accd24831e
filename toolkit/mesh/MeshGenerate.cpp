/*
 * Builds a flat grid mesh and bends it on request. GenerateMesh fills the arrays, uploads them and
 * gives the mesh to the object's MeshFilter; Flip then recomputes the positions from a flat copy,
 * so repeated curls do not add up. Flip uploads positions only, and the normals stay as built.
 */
#include "toolkit/mesh/MeshGenerate.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/render/MeshFilter.h"
#include "engine/scene/SceneObject.h"

void MeshGenerate::Start() {
    mesh = std::make_shared<vanta::Mesh>("Procedural Mesh");
    GenerateMesh();
}

void MeshGenerate::GenerateMesh() {
    const int rx = ResolusionX, rz = ResolusionZ;
    if (rx < 1 || rz < 1) {
        vanta::Log::Error("MeshGenerate " + gameObject().name() + ": resolution " + std::to_string(rx) + " x " +
                          std::to_string(rz) + " is refused; both must be at least 1");
        return;
    }
    if (!mesh) mesh = std::make_shared<vanta::Mesh>("Procedural Mesh");
    const float s = verticesScale;
    const std::size_t count = static_cast<std::size_t>(rx + 1) * static_cast<std::size_t>(rz + 1);
    vertexs.assign(count, glm::vec3(0.0f));
    normals.assign(count, glm::vec3(0, 1, 0));
    tangent.assign(count, glm::vec4(1, 0, 0, 0));
    uvs.assign(count, glm::vec2(0.0f));
    for (int i = 0; i <= rz; ++i) {
        for (int j = 0; j <= rx; ++j) {
            const auto v = static_cast<std::size_t>(i * (rx + 1) + j);
            // Subtracting half the cell count centres the grid: with rx = 4 and s = 1, x runs from
            // -2 to 2.
            vertexs[v] = {(static_cast<float>(j) - rx * 0.5f) * s, 0.0f, (static_cast<float>(i) - rz * 0.5f) * s};
            uvs[v] = {static_cast<float>(j) / rx, static_cast<float>(i) / rz};
        }
    }
    triangles.assign(static_cast<std::size_t>(rx) * static_cast<std::size_t>(rz) * 12, 0);
    for (int i = 0; i < rz; ++i) {
        for (int j = 0; j < rx; ++j) {
            const int v = i * (rx + 1) + j;
            // With rx = 5, cell i = 1, j = 2 gives v = 8, so A = 8, B = 9, C = 14 and D = 15.
            const int A = v, B = v + 1, C = v + rx + 1, D = v + rx + 2;
            auto* t = &triangles[static_cast<std::size_t>(i * rx + j) * 12];
            // Top side, then the underside, so the sheet shows from both.
            const int corners[12] = {A, C, D, D, B, A, A, B, D, D, C, A};
            std::copy(std::begin(corners), std::end(corners), t);
        }
    }
    // A new grid needs a new flat copy for Flip.
    tempVertics.clear();
    // Cleared first, so triangles of a larger earlier grid never refer to vertices the new one
    // lacks.
    mesh->Clear();
    mesh->SetVertices(vertexs);
    mesh->SetNormals(normals);
    mesh->SetTangents(tangent);
    mesh->SetUVs(0, uvs);
    mesh->SetTriangles(triangles, 0);
    auto* filter = gameObject().GetComponent<vanta::MeshFilter>();
    if (!filter) filter = &gameObject().AddComponent<vanta::MeshFilter>();
    filter->sharedMesh = mesh;
}

void MeshGenerate::Flip() {
    if (!mesh || vertexs.empty()) return;
    // The flat copy is taken at the first curl after each build, so it always matches the grid.
    if (tempVertics.size() != vertexs.size()) tempVertics = mesh->vertices();
    if (tempVertics.size() != vertexs.size()) return;
    const float a = std::sin(Angles), c = std::cos(Angles);
    // Half the sheet's width. Subtracting it puts the +x edge at zero, where the rotation leaves
    // it in place: with 5 cells of size 1, x = 2.5 becomes 0 and returns to 2.5.
    const float t = verticesScale * ResolusionX * 0.5f;
    for (std::size_t i = 0; i < tempVertics.size(); ++i) {
        glm::vec3 flat = tempVertics[i];
        flat.x -= t;
        // The ripple is scaled by the sine of the angle, so at Angles = 0 the sheet is flat again.
        const float y = a * std::sin(flat.x * WaveLength);
        glm::vec3 turned{c * flat.x - a * y, a * flat.x + c * y, flat.z};
        turned.x += t;
        vertexs[i] = turned;
    }
    mesh->SetVertices(vertexs);
}

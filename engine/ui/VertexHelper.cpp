/*
 * Collects UI vertices and triangle indices and copies them into a Mesh. To rewrite the geometry,
 * a modifier can expand it with GetUIVertexStream, call Clear, and append the edited stream;
 * without Clear the old triangles would remain beside the new ones.
 */
#include "engine/ui/VertexHelper.h"

#include "engine/render/Mesh.h"

namespace vanta {

void VertexHelper::Clear() {
    vertices_.clear();
    indices_.clear();
}

// Normal, tangent and the other uv sets keep the UIVertex defaults.
void VertexHelper::AddVert(const glm::vec3& position, Color32 color, const glm::vec4& uv0) {
    UIVertex v;
    v.position = position;
    v.color = color;
    v.uv0 = uv0;
    vertices_.push_back(v);
}

void VertexHelper::AddTriangle(int idx0, int idx1, int idx2) {
    const int count = currentVertCount();
    auto valid = [count](int i) { return i >= 0 && i < count; };
    // One bad index drops the whole triangle, so vertices must be added before the triangles that
    // use them.
    if (!valid(idx0) || !valid(idx1) || !valid(idx2)) return;
    indices_.insert(indices_.end(), {idx0, idx1, idx2});
}

void VertexHelper::AddUIVertexQuad(std::span<const UIVertex, 4> quad) {
    const int start = currentVertCount();
    vertices_.insert(vertices_.end(), quad.begin(), quad.end());
    // With 4 vertices already present, the quad adds 4, 5, 6, 6, 7, 4.
    indices_.insert(indices_.end(), {start, start + 1, start + 2, start + 2, start + 3, start});
}

void VertexHelper::AddUIVertexTriangleStream(std::span<const UIVertex> stream) {
    // A stream of 8 vertices keeps 6, since 8 % 3 = 2 are left over.
    const std::size_t whole = stream.size() - stream.size() % 3;
    const int start = currentVertCount();
    vertices_.insert(vertices_.end(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(whole));
    indices_.reserve(indices_.size() + whole);
    for (std::size_t i = 0; i < whole; ++i) indices_.push_back(start + static_cast<int>(i));
}

void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
    stream.clear();
    stream.reserve(indices_.size());
    // Shared corners are duplicated: a quad's 4 vertices become 6.
    for (int index : indices_) stream.push_back(vertices_[static_cast<std::size_t>(index)]);
}

void VertexHelper::FillMesh(Mesh& mesh) const {
    mesh.Clear();
    const std::size_t n = vertices_.size();
    std::vector<glm::vec3> positions(n), normals(n);
    std::vector<glm::vec4> tangents(n), colors(n);
    std::vector<glm::vec2> uv0(n), uv1(n);
    for (std::size_t i = 0; i < n; ++i) {
        const UIVertex& v = vertices_[i];
        positions[i] = v.position;
        normals[i] = v.normal;
        tangents[i] = v.tangent;
        colors[i] = v.color.ToFloat();
        uv0[i] = glm::vec2(v.uv0);
        uv1[i] = glm::vec2(v.uv1);
    }
    mesh.SetVertices(positions);
    mesh.SetNormals(normals);
    mesh.SetTangents(tangents);
    mesh.SetColors(colors);
    mesh.SetUVs(0, uv0);
    mesh.SetUVs(1, uv1);
    mesh.setTriangles(indices_);
    mesh.RecalculateBounds();
}

}  // namespace vanta

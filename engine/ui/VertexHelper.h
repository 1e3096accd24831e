#pragma once
// The vertex builder a UI graphic fills when its mesh is rebuilt, and that mesh modifiers rewrite.
//
// It holds vertices and triangle indices. A quad (AddUIVertexQuad) is four vertices and the two
// triangles (0, 1, 2), (2, 3, 0) of them; GetUIVertexStream expands the triangles into a triangle
// stream (three vertices per triangle, so six per quad). AddUIVertexTriangleStream appends such a
// stream back, every three vertices one triangle. Triangle indices that point past the vertices are
// refused (AddTriangle ignores them), so a stream never reads out of range.
#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/image/ImageTypes.h"

namespace vanta {

class Mesh;

struct UIVertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 0.0f, -1.0f};
    glm::vec4 tangent{1.0f, 0.0f, 0.0f, -1.0f};
    Color32 color{255, 255, 255, 255};
    glm::vec4 uv0{0.0f}, uv1{0.0f}, uv2{0.0f}, uv3{0.0f};

    static UIVertex simpleVert() { return {}; }
    friend bool operator==(const UIVertex&, const UIVertex&) = default;
};

class VertexHelper {
public:
    int currentVertCount() const { return static_cast<int>(vertices_.size()); }
    int currentIndexCount() const { return static_cast<int>(indices_.size()); }

    void Clear();
    void AddVert(const UIVertex& vertex) { vertices_.push_back(vertex); }
    void AddVert(const glm::vec3& position, Color32 color, const glm::vec4& uv0);
    // Ignored when an index is negative or not below currentVertCount().
    void AddTriangle(int idx0, int idx1, int idx2);
    // Four corners in order; triangles (0, 1, 2) and (2, 3, 0) of them.
    void AddUIVertexQuad(std::span<const UIVertex, 4> quad);
    // Appends a triangle stream; a trailing partial triangle is dropped.
    void AddUIVertexTriangleStream(std::span<const UIVertex> stream);

    // Replaces `stream` with one vertex per triangle index, in index order.
    void GetUIVertexStream(std::vector<UIVertex>& stream) const;
    void PopulateUIVertex(UIVertex& vertex, int index) const { vertex = vertices_.at(static_cast<std::size_t>(index)); }
    void SetUIVertex(const UIVertex& vertex, int index) { vertices_.at(static_cast<std::size_t>(index)) = vertex; }

    const std::vector<UIVertex>& vertices() const { return vertices_; }
    const std::vector<int>& indices() const { return indices_; }

    // Writes positions, normals, tangents, colours, uv0 and uv1 and the triangles into `mesh`.
    void FillMesh(Mesh& mesh) const;

private:
    std::vector<UIVertex> vertices_;
    std::vector<int> indices_;
};

}  // namespace vanta

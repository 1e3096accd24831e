#pragma once
// Meshes: vertex attributes in one to four vertex streams, an index buffer split into sub-meshes,
// bounds, and the raw-data path that copies a mesh without going through per-attribute arrays.
//
// Storage. Vertex data lives as bytes, interleaved per stream after the vertex layout (a list of
// attribute, format, dimension, stream; within a stream the attributes follow the canonical
// attribute order). The per-attribute calls (SetVertices, GetNormals, SetUVs ...) convert from and
// to that layout; setting an attribute the layout lacks adds it to stream 0 as 32-bit floats,
// setting one with an empty list removes it. Setting positions fixes the vertex count: the other
// attributes keep their values for the vertices that remain, new vertices read as zero. Any other
// attribute list must have one entry per vertex; a list of the wrong length is refused with an
// error line and changes nothing.
//
// Indices. One index buffer holds the index lists of all sub-meshes back to back; each sub-mesh
// names its start, count, topology and base vertex. The buffer's format is chosen when index lists
// are set: 32-bit once the mesh has more than 65535 vertices, else 16-bit. An index list that
// points past the vertices is refused with an error line. Setting index lists recomputes the
// bounds; setting vertices does not (call RecalculateBounds).
//
// Every change bumps dataVersion(), so a drawing backend knows when to upload again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/math/Bounds.h"
#include "engine/scene/Object.h"

namespace vanta {

enum class VertexAttribute {
    Position = 0,
    Normal,
    Tangent,
    Color,
    TexCoord0,
    TexCoord1,
    TexCoord2,
    TexCoord3,
    TexCoord4,
    TexCoord5,
    TexCoord6,
    TexCoord7,
    BlendWeight,
    BlendIndices,
};
inline constexpr int kVertexAttributeCount = 14;
inline constexpr int kMaxVertexStreams = 4;
inline constexpr int kMaxUvChannels = 8;

enum class VertexAttributeFormat {
    Float32 = 0,
    Float16,
    UNorm8,
    SNorm8,
    UNorm16,
    SNorm16,
    UInt8,
    SInt8,
    UInt16,
    SInt16,
    UInt32,
    SInt32,
};
// Bytes of one component.
int VertexFormatSize(VertexAttributeFormat format);

struct VertexAttributeDescriptor {
    VertexAttribute attribute = VertexAttribute::Position;
    VertexAttributeFormat format = VertexAttributeFormat::Float32;
    int dimension = 3;  // 1 to 4 components
    int stream = 0;     // 0 to kMaxVertexStreams - 1
    friend bool operator==(const VertexAttributeDescriptor&, const VertexAttributeDescriptor&) = default;
};

enum class IndexFormat { UInt16 = 0, UInt32 = 1 };
enum class MeshTopology { Triangles = 0, Quads = 2, Lines = 3, LineStrip = 4, Points = 5 };

struct SubMeshDescriptor {
    int indexStart = 0;
    int indexCount = 0;
    MeshTopology topology = MeshTopology::Triangles;
    int baseVertex = 0;
    friend bool operator==(const SubMeshDescriptor&, const SubMeshDescriptor&) = default;
};

// What ApplyMeshData leaves alone.
enum class MeshUpdateFlags : unsigned { Default = 0, DontRecalculateBounds = 1 };

// A mesh's data as buffers: the layout, each stream's bytes, the index bytes, the sub-meshes and
// the bounds. Filled by hand or taken from a mesh, and applied to a mesh in one move.
struct MeshData {
    std::vector<VertexAttributeDescriptor> layout;
    int vertexCount = 0;
    std::array<std::vector<std::uint8_t>, kMaxVertexStreams> streams;
    IndexFormat indexFormat = IndexFormat::UInt16;
    std::vector<std::uint8_t> indexBytes;
    std::vector<SubMeshDescriptor> subMeshes;
    Bounds bounds;

    // Sizes the vertex streams for `count` vertices of `layout` and empties the streams the layout
    // does not use; bytes already there are kept (so reused buffers do not allocate), new ones are
    // zero. False, and nothing changed, for a layout a mesh cannot hold (an attribute twice, a
    // dimension outside 1 to 4, a stream outside 0 to 3).
    bool SetVertexBufferParams(int count, std::vector<VertexAttributeDescriptor> vertexLayout);
    void SetIndexBufferParams(int count, IndexFormat format);
    int GetVertexBufferStride(int stream) const;
    int indexCount() const;
};

// A read-only look at a mesh's buffers, valid until the mesh changes.
struct MeshDataView {
    std::span<const VertexAttributeDescriptor> layout;
    int vertexCount = 0;
    std::array<std::span<const std::uint8_t>, kMaxVertexStreams> streams;
    IndexFormat indexFormat = IndexFormat::UInt16;
    std::span<const std::uint8_t> indexBytes;
    std::span<const SubMeshDescriptor> subMeshes;
    Bounds bounds;
    int GetVertexBufferStride(int stream) const;
};

class Mesh : public Object {
public:
    Mesh() = default;
    explicit Mesh(std::string name) : name_(std::move(name)) {}
    // A full copy with its own identity (named like the source).
    Mesh(const Mesh& source);
    ~Mesh() override;

    std::string name() const override { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // --- Vertex attributes -----------------------------------------------------------------------
    int vertexCount() const { return vertexCount_; }
    std::vector<glm::vec3> vertices() const;
    void SetVertices(std::span<const glm::vec3> positions);
    std::vector<glm::vec3> normals() const;
    void SetNormals(std::span<const glm::vec3> normals);
    std::vector<glm::vec4> tangents() const;
    void SetTangents(std::span<const glm::vec4> tangents);
    std::vector<glm::vec4> colors() const;  // a mesh without colours reads as empty
    void SetColors(std::span<const glm::vec4> colors);
    // Texture channels 0 to 7; other channels read as empty and are refused on write.
    std::vector<glm::vec2> GetUVs(int channel) const;
    void SetUVs(int channel, std::span<const glm::vec2> uvs);
    std::vector<glm::vec4> boneWeights() const;
    void SetBoneWeights(std::span<const glm::vec4> weights);
    std::vector<glm::vec4> boneIndices() const;
    void SetBoneIndices(std::span<const glm::vec4> indices);

    // Any attribute as up to four floats a vertex (missing components read as 0).
    std::vector<glm::vec4> GetAttribute(VertexAttribute attribute) const;

    bool HasVertexAttribute(VertexAttribute attribute) const;
    int GetVertexAttributeDimension(VertexAttribute attribute) const;  // 0 when absent
    const std::vector<VertexAttributeDescriptor>& GetVertexAttributes() const { return layout_; }
    int vertexBufferCount() const;
    int GetVertexBufferStride(int stream) const;
    // Replaces the layout and vertex count; attributes the old and new layout share (same format
    // and dimension) keep their values. False for a layout the mesh cannot hold.
    bool SetVertexBufferParams(int count, std::vector<VertexAttributeDescriptor> layout);

    // --- Indices and sub-meshes ------------------------------------------------------------------
    int subMeshCount() const { return static_cast<int>(subMeshes_.size()); }
    // Growing adds empty sub-meshes; shrinking drops the last ones and their indices.
    void setSubMeshCount(int count);
    SubMeshDescriptor GetSubMesh(int index) const;
    IndexFormat indexFormat() const { return indexFormat_; }
    int indexCount() const;

    // One sub-mesh's indices with its base vertex added; empty for an unknown sub-mesh.
    std::vector<int> GetIndices(int subMesh) const;
    // Replaces one sub-mesh's indices (growing the sub-mesh count when needed).
    void SetIndices(std::span<const int> indices, MeshTopology topology, int subMesh, int baseVertex = 0);
    std::vector<int> GetTriangles(int subMesh) const;
    void SetTriangles(std::span<const int> triangles, int subMesh) {
        SetIndices(triangles, MeshTopology::Triangles, subMesh);
    }
    // The triangle lists of all sub-meshes, in sub-mesh order (triangle sub-meshes only).
    std::vector<int> triangles() const;
    // One sub-mesh holding these triangles.
    void setTriangles(std::span<const int> triangles);

    // --- Bounds, normals, order --------------------------------------------------------------------
    const Bounds& bounds() const { return bounds_; }
    void setBounds(const Bounds& bounds) { bounds_ = bounds; }
    void RecalculateBounds();
    // Area-weighted face normals summed per vertex index: vertices shared between triangles get a
    // smooth normal, unshared ones the flat normal of their triangle.
    void RecalculateNormals();
    // Reorders triangles for the vertex cache and vertices for fetch locality (meshoptimizer);
    // the set of triangles and every attribute of each corner stay the same.
    void Optimize();
    // Removes vertices, indices and sub-meshes; the name and the layout stay.
    void Clear();

    // Skinning data of an imported mesh: one bind pose per bone and the names of the bones, the
    // first of them the skin's root joint.
    std::vector<glm::mat4> bindposes;
    std::vector<std::string> boneNames;
    std::string rootBoneName;

    // --- Raw data ----------------------------------------------------------------------------------
    MeshDataView ReadOnlyData() const;
    // Moves the buffers out (the mesh is left empty); apply them back or to another mesh. Reusing
    // the buffers of a mesh that is about to be overwritten saves the allocations.
    MeshData TakeData();
    // Takes over the buffers. False (the mesh unchanged) when they do not fit together: a layout
    // the mesh cannot hold, streams or index bytes of the wrong size, a sub-mesh outside the
    // indices. Bounds come from the data with DontRecalculateBounds, else from the vertices.
    bool ApplyMeshData(MeshData data, MeshUpdateFlags flags = MeshUpdateFlags::Default);

    // Bumped by every change.
    std::uint64_t dataVersion() const { return version_; }
    // A hint that the mesh changes often (kept for the drawing backend).
    void MarkDynamic() { dynamic_ = true; }
    bool isDynamic() const { return dynamic_; }

private:
    struct Location {
        int stream = -1;
        int offset = 0;
        VertexAttributeFormat format = VertexAttributeFormat::Float32;
        int dimension = 0;
    };
    Location Locate(VertexAttribute attribute) const;
    void ReadFloats(VertexAttribute attribute, float* out, int outDimension) const;
    // Writes `count` vertices of `inDimension` floats; false (and an error line) when refused.
    bool WriteFloats(VertexAttribute attribute, const float* in, int inDimension, std::size_t count,
                     const char* what);
    void RemoveAttribute(VertexAttribute attribute);
    std::vector<std::uint32_t> AllIndices() const;
    void StoreIndices(const std::vector<std::uint32_t>& indices);
    void Touch() { ++version_; }

    std::string name_;
    std::vector<VertexAttributeDescriptor> layout_;
    int vertexCount_ = 0;
    std::array<std::vector<std::uint8_t>, kMaxVertexStreams> streams_;
    IndexFormat indexFormat_ = IndexFormat::UInt16;
    std::vector<std::uint8_t> indexBytes_;
    std::vector<SubMeshDescriptor> subMeshes_;
    Bounds bounds_;
    std::uint64_t version_ = 0;
    bool dynamic_ = false;
};

}  // namespace vanta

/*
 * Turns engine meshes into GL buffers that can be drawn by sub-mesh range. Get looks a mesh up by
 * instance id and calls Fill when the copy is new or the data version differs; Fill interleaves
 * the vertex streams, joins the sub-mesh indices into one list and uploads both. Purge removes the
 * entries of dead meshes, found through the weak lifetime each entry keeps.
 */
#include "engine/render/gl/GlMeshCache.h"

#include "engine/render/Mesh.h"

namespace vanta::gl {

// Attribute slots 0, 1 and 2 are position, normal and uv. The pointers are offsets into the buffer
// bound to GL_ARRAY_BUFFER, so bind that buffer and the vertex array before calling.
void DescribeMeshVertices() {
    const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
}

namespace {

void Fill(const Mesh& mesh, GlMesh& entry) {
    auto positions = mesh.vertices();
    auto normals = mesh.normals();
    if (normals.size() != positions.size()) {
        // A mesh without normals is lit with the normals its triangles give.
        Mesh copy(mesh);
        // Done on a copy because the mesh is const and must stay unchanged.
        copy.RecalculateNormals();
        normals = copy.normals();
    }
    auto uvs = mesh.GetUVs(0);
    std::vector<MeshVertex> vertices(positions.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        vertices[i].position = positions[i];
        // Streams shorter than the positions leave the zeros of MeshVertex's defaults.
        if (i < normals.size()) vertices[i].normal = normals[i];
        if (i < uvs.size()) vertices[i].uv = uvs[i];
    }
    std::vector<std::uint32_t> indices;
    entry.subMeshes.clear();
    entry.cpuIndices.clear();
    bool small = mesh.vertexCount() <= kBatchVertexLimit;
    for (int s = 0; s < mesh.subMeshCount(); ++s) {
        SubMeshDescriptor sub = mesh.GetSubMesh(s);
        std::vector<int> list = mesh.GetIndices(s);
        GlMesh::Range range;
        range.first = static_cast<GLsizei>(indices.size());
        std::vector<std::uint32_t> own;
        auto add = [&](int index) { own.push_back(static_cast<std::uint32_t>(index)); };
        switch (sub.topology) {
            case MeshTopology::Triangles:
                for (int index : list) add(index);
                break;
            case MeshTopology::Quads:
                // Each quad as two triangles.
                for (std::size_t q = 0; q + 3 < list.size(); q += 4) {
                    // Indices 4, 5, 6, 7 become 4, 5, 6, 6, 7, 4; the range keeps its triangle
                    // mode, so quads can be batched too.
                    for (std::size_t k : {0u, 1u, 2u, 2u, 3u, 0u}) add(list[q + k]);
                }
                break;
            case MeshTopology::Lines: range.mode = GL_LINES; for (int index : list) add(index); break;
            case MeshTopology::LineStrip: range.mode = GL_LINE_STRIP; for (int index : list) add(index); break;
            case MeshTopology::Points: range.mode = GL_POINTS; for (int index : list) add(index); break;
        }
        range.count = static_cast<GLsizei>(own.size());
        indices.insert(indices.end(), own.begin(), own.end());
        entry.subMeshes.push_back(range);
        // An empty list is stored for the others, so cpuIndices stays parallel to subMeshes.
        entry.cpuIndices.push_back(small && range.mode == GL_TRIANGLES ? std::move(own) : std::vector<std::uint32_t>{});
    }
    // A refill reuses the GL names and replaces the buffer contents.
    if (!entry.vao) {
        entry.vao = MakeVertexArray();
        entry.vertices = MakeBuffer();
        entry.indices = MakeBuffer();
    }
    GLenum usage = mesh.isDynamic() ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    glBindVertexArray(entry.vao.id());
    glBindBuffer(GL_ARRAY_BUFFER, entry.vertices.id());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MeshVertex)), vertices.data(), usage);
    // The element buffer binding is part of the vertex array's state, so it is made while that
    // array is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, entry.indices.id());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
                 usage);
    DescribeMeshVertices();
    glBindVertexArray(0);
    entry.cpuVertices = small ? std::move(vertices) : std::vector<MeshVertex>{};
}

}  // namespace

// The returned reference survives later insertions, since unordered_map does not move its
// elements, but not a Purge that erases the entry.
const GlMesh& GlMeshCache::Get(const Mesh& mesh) {
    GlMesh& entry = entries_[mesh.instanceId()];
    if (!entry.vao || entry.version != mesh.dataVersion()) {
        Fill(mesh, entry);
        entry.version = mesh.dataVersion();
        entry.lifetime = mesh.lifetime();
    }
    return entry;
}

void GlMeshCache::Purge() {
    std::erase_if(entries_, [](const auto& item) {
        auto life = item.second.lifetime.lock();
        return !life || !life->alive;
    });
}

}  // namespace vanta::gl

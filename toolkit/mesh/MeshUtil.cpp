/*
 * The source is read through a view while the target's data is taken out, resized, filled and
 * handed back in one apply. The vertex and index parameters must be set before the copies, because
 * std::copy writes into existing elements and never grows a buffer. A target created here reaches
 * the caller through the reference parameter.
 */
#include "toolkit/mesh/MeshUtil.h"

#include <algorithm>

#include "engine/core/Log.h"

void MeshUtil::NonAllocateCopyMesh(const std::shared_ptr<vanta::Mesh>& sourceMesh, std::shared_ptr<vanta::Mesh>& outMesh) {
    if (!sourceMesh) return;
    if (!outMesh) outMesh = std::make_shared<vanta::Mesh>();
    // Source and target would be one set of buffers here, so the mesh is only renamed.
    if (outMesh == sourceMesh) {
        outMesh->setName(sourceMesh->name() + " (Clone)");
        return;
    }
    outMesh->setName(sourceMesh->name() + " (Clone)");
    const auto source = sourceMesh->ReadOnlyData();
    // The target's own buffers are filled again: no allocation once they are large enough.
    auto data = outMesh->TakeData();
    const int indexSize = source.indexFormat == vanta::IndexFormat::UInt32 ? 4 : 2;
    if (!data.SetVertexBufferParams(source.vertexCount,
                                    std::vector<vanta::VertexAttributeDescriptor>(source.layout.begin(), source.layout.end()))) {
        vanta::Log::Error("MeshUtil: the layout of \"" + sourceMesh->name() + "\" cannot be copied");
        return;
    }
    // The index count is the byte count over the index size: 12 bytes are 6 two-byte or 3
    // four-byte indices.
    data.SetIndexBufferParams(static_cast<int>(source.indexBytes.size()) / indexSize, source.indexFormat);
    // Every stream the layout declares, not only the first.
    for (std::size_t s = 0; s < data.streams.size(); ++s) {
        std::copy(source.streams[s].begin(), source.streams[s].end(), data.streams[s].begin());
    }
    std::copy(source.indexBytes.begin(), source.indexBytes.end(), data.indexBytes.begin());
    data.subMeshes.clear();
    for (const auto& sub : source.subMeshes) {
        data.subMeshes.push_back({sub.indexStart, sub.indexCount, vanta::MeshTopology::Triangles, sub.baseVertex});
    }
    data.bounds = source.bounds;
    // The bounds were just copied from the source, so they need no recalculation.
    outMesh->ApplyMeshData(std::move(data), vanta::MeshUpdateFlags::DontRecalculateBounds);
}

#pragma once
// Copies a mesh through its raw buffers: the layout, every vertex stream, the index buffer, the
// sub-meshes and the bounds, without per-attribute arrays. Copying into the same target again
// reuses its buffers.
#include <memory>

#include "engine/render/Mesh.h"

class MeshUtil {
public:
    // Nothing without a source. Otherwise outMesh (created when empty, cleared and reused when
    // not) becomes a copy named source name + " (Clone)".
    static void NonAllocateCopyMesh(const std::shared_ptr<vanta::Mesh>& sourceMesh, std::shared_ptr<vanta::Mesh>& outMesh);
};

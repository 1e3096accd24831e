/*
 * Gives a component its own copy of a shared mesh on demand. `instance_` remembers which mesh is
 * the own one, so assigning another to `sharedMesh` directly makes the next mesh() call copy
 * again.
 */
#include "engine/render/MeshFilter.h"

namespace vanta {

std::shared_ptr<Mesh> MeshFilter::mesh() {
    if (sharedMesh && sharedMesh == instance_.lock()) return sharedMesh;
    auto own = sharedMesh ? std::make_shared<Mesh>(*sharedMesh) : std::make_shared<Mesh>();
    if (sharedMesh) own->setName(sharedMesh->name() + " Instance");
    sharedMesh = own;
    instance_ = own;
    return own;
}

void MeshFilter::setMesh(std::shared_ptr<Mesh> mesh) {
    sharedMesh = std::move(mesh);
    // Marking it as own means mesh() returns this very object without a copy, even if others hold
    // it too.
    instance_ = sharedMesh;
}

}  // namespace vanta

#pragma once
// The mesh an object draws. `sharedMesh` may be shared with other objects (an asset, a primitive);
// mesh() gives this object a copy of its own the first time it is asked for and the same copy from
// then on, so changing it changes nothing else. Instantiate copies `sharedMesh`, so a copy of an
// object with an own mesh starts out sharing it until it asks for its own.
#include <memory>

#include "engine/render/Mesh.h"
#include "engine/scene/Component.h"

namespace vanta {

class MeshFilter : public Component {
public:
    std::shared_ptr<Mesh> sharedMesh;

    // This object's own mesh (a copy named "<name> Instance", or a new empty mesh when there was
    // none); it becomes the shared mesh.
    std::shared_ptr<Mesh> mesh();
    // Sets the shared mesh; a mesh set here counts as this object's own.
    void setMesh(std::shared_ptr<Mesh> mesh);

private:
    std::weak_ptr<Mesh> instance_;
};

}  // namespace vanta

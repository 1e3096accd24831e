#pragma once
// Renderers: what an object draws and with which materials, as data a drawing backend (and a
// test) reads. Nothing here draws pixels.
//
// Materials. `sharedMaterials` holds one material per sub-mesh, shared with whoever else uses them.
// material() / materials() give this renderer copies of its own, made on first access and named
// "<name> (Instance)"; they replace the shared ones in `sharedMaterials`.
//
// Overrides. A MaterialPropertyBlock set on the renderer overrides material values for every
// sub-mesh; one set for a material index overrides on top of that for that sub-mesh only.
// DrawnProperties() is the answer a backend would use: the material's values with the overrides
// applied.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace vanta {

class Transform;

class Renderer : public Behaviour {
public:
    ~Renderer() override;

    std::vector<std::shared_ptr<Material>> sharedMaterials;

    // The first shared material, or nothing.
    std::shared_ptr<Material> sharedMaterial() const;
    void setSharedMaterial(std::shared_ptr<Material> material);
    // This renderer's own copy of its first material (a new default material when there is none).
    std::shared_ptr<Material> material();
    void setMaterial(std::shared_ptr<Material> material) { setSharedMaterial(std::move(material)); }
    // Own copies of every material.
    std::vector<std::shared_ptr<Material>> materials();

    void SetPropertyBlock(const MaterialPropertyBlock& block);
    void SetPropertyBlock(const MaterialPropertyBlock& block, int materialIndex);
    // Copies the block set on the renderer (or for a material index) into `out`; empty when none.
    void GetPropertyBlock(MaterialPropertyBlock& out) const;
    void GetPropertyBlock(MaterialPropertyBlock& out, int materialIndex) const;
    bool HasPropertyBlock() const;

    // The values drawn for a material index: the material's, then the renderer's block, then the
    // block for that index. Empty past the materials when no block applies.
    PropertySheet DrawnProperties(int materialIndex = 0) const;

    // The mesh this renderer draws, if any.
    virtual std::shared_ptr<Mesh> drawnMesh() const = 0;
    // The drawn mesh's bounds in world space (empty bounds at the object's position without a mesh).
    Bounds bounds() const;

    // Enabled renderers on active objects, in the order they were enabled (what a backend draws).
    static std::vector<Renderer*> allRenderers();

    // Seen by at least one camera in the last frame built (RenderEvents.h); false before any.
    bool isVisible() const { return visible_; }

protected:
    Renderer() = default;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class FrameBuilder;  // keeps isVisible as it culls

    bool visible_ = false;
    std::uint64_t seenInFrame_ = 0;  // the stamp of the last frame build that saw it
    std::vector<std::weak_ptr<Material>> instances_;
    MaterialPropertyBlock block_;
    std::vector<MaterialPropertyBlock> indexBlocks_;
};

class MeshRenderer : public Renderer {
public:
    // The shared mesh of the object's MeshFilter.
    std::shared_ptr<Mesh> drawnMesh() const override;
};

// A renderer of a skinned mesh. `sharedMesh` is the rest (bind) pose; the bones deform it when
// drawn, which is the backend's business, so whoever reads the mesh here reads the rest pose.
class SkinnedMeshRenderer : public Renderer {
public:
    std::shared_ptr<Mesh> sharedMesh;
    Ref<Transform> rootBone;
    std::vector<Ref<Transform>> bones;

    std::shared_ptr<Mesh> drawnMesh() const override { return sharedMesh; }
};

}  // namespace vanta

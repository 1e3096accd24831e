/*
 * Keeps the process-wide list of enabled renderers and the material logic that renderers share.
 * OnEnable and OnDisable edit the list, which allRenderers hands out as a copy. material and
 * materials swap private copies into sharedMaterials and remember them weakly in instances_, so a
 * later call can tell its own copy from a shared one. DrawnProperties layers the property blocks
 * over whatever material then sits in the slot.
 */
#include "engine/render/Renderer.h"

#include <algorithm>

#include "engine/render/MeshFilter.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace vanta {
namespace {
std::vector<Renderer*>& EnabledRenderers() {
    static std::vector<Renderer*> renderers;
    return renderers;
}
// Erasing a renderer that is not listed does nothing, so OnDisable and the destructor can both
// call this.
void Forget(Renderer* renderer) { std::erase(EnabledRenderers(), renderer); }
}  // namespace

Renderer::~Renderer() { Forget(this); }

void Renderer::OnEnable() {
    // Keeps a repeated enable from listing the renderer twice; the push at the end keeps the order
    // of enabling.
    if (std::find(EnabledRenderers().begin(), EnabledRenderers().end(), this) == EnabledRenderers().end()) {
        EnabledRenderers().push_back(this);
    }
}

void Renderer::OnDisable() { Forget(this); }

std::vector<Renderer*> Renderer::allRenderers() { return EnabledRenderers(); }

std::shared_ptr<Material> Renderer::sharedMaterial() const {
    return sharedMaterials.empty() ? nullptr : sharedMaterials.front();
}

void Renderer::setSharedMaterial(std::shared_ptr<Material> material) {
    if (sharedMaterials.empty()) {
        sharedMaterials.push_back(std::move(material));
    } else {
        sharedMaterials.front() = std::move(material);
    }
}

std::shared_ptr<Material> Renderer::material() {
    // An empty list gets one empty slot, so the front accesses below are valid.
    if (sharedMaterials.empty()) sharedMaterials.push_back(nullptr);
    instances_.resize(sharedMaterials.size());
    auto& slot = sharedMaterials.front();
    // An expired copy locks to null, so the slot is tested first; a material assigned since the
    // last call does not match and is copied anew.
    if (slot && slot == instances_.front().lock()) return slot;
    auto own = slot ? std::make_shared<Material>(*slot) : std::make_shared<Material>("Standard", "Default-Material");
    own->setName(own->name() + " (Instance)");
    slot = own;
    instances_.front() = own;
    return own;
}

std::vector<std::shared_ptr<Material>> Renderer::materials() {
    instances_.resize(sharedMaterials.size());
    for (std::size_t i = 0; i < sharedMaterials.size(); ++i) {
        auto& slot = sharedMaterials[i];
        // Empty slots stay empty here, whereas material fills an empty first slot with a default.
        if (!slot || slot == instances_[i].lock()) continue;
        auto own = std::make_shared<Material>(*slot);
        own->setName(own->name() + " (Instance)");
        slot = own;
        instances_[i] = own;
    }
    return sharedMaterials;
}

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block) { block_ = block; }

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block, int materialIndex) {
    if (materialIndex < 0) return;
    // Setting index 2 on an empty list grows it to three, leaving blocks 0 and 1 empty.
    if (static_cast<std::size_t>(materialIndex) >= indexBlocks_.size()) {
        indexBlocks_.resize(static_cast<std::size_t>(materialIndex) + 1);
    }
    indexBlocks_[static_cast<std::size_t>(materialIndex)] = block;
}

void Renderer::GetPropertyBlock(MaterialPropertyBlock& out) const { out = block_; }

void Renderer::GetPropertyBlock(MaterialPropertyBlock& out, int materialIndex) const {
    if (materialIndex < 0 || static_cast<std::size_t>(materialIndex) >= indexBlocks_.size()) {
        out.Clear();
        return;
    }
    out = indexBlocks_[static_cast<std::size_t>(materialIndex)];
}

bool Renderer::HasPropertyBlock() const {
    if (!block_.isEmpty()) return true;
    return std::any_of(indexBlocks_.begin(), indexBlocks_.end(), [](const auto& b) { return !b.isEmpty(); });
}

PropertySheet Renderer::DrawnProperties(int materialIndex) const {
    PropertySheet drawn;
    if (materialIndex >= 0 && static_cast<std::size_t>(materialIndex) < sharedMaterials.size()) {
        if (auto& material = sharedMaterials[static_cast<std::size_t>(materialIndex)]) drawn = *material;
    }
    drawn.OverrideWith(block_);
    if (materialIndex >= 0 && static_cast<std::size_t>(materialIndex) < indexBlocks_.size()) {
        drawn.OverrideWith(indexBlocks_[static_cast<std::size_t>(materialIndex)]);
    }
    return drawn;
}

Bounds Renderer::bounds() const {
    auto mesh = drawnMesh();
    const Transform& t = transform();
    if (!mesh) return Bounds(t.position(), glm::vec3(0.0f));
    return TransformBounds(mesh->bounds(), t.localToWorldMatrix());
}

std::shared_ptr<Mesh> MeshRenderer::drawnMesh() const {
    // Looked up on each call, so a filter that is added, removed or given another mesh shows at
    // once.
    auto* filter = gameObject().GetComponent<MeshFilter>();
    return filter ? filter->sharedMesh : nullptr;
}

}  // namespace vanta

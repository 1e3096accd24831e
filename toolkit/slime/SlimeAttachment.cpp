/*
 * Binding and following are separate steps: Attache picks a vertex and remembers its position at
 * that moment, and Place reads the same vertex again every LateUpdate to move and turn the
 * attachment. Both work in local coordinates, so mesh and attachment must share a space.
 * AttachmentPos is independent of this and acts once, in Awake, replacing itself with a built
 * template.
 */
#include "toolkit/slime/SlimeAttachment.h"

#include <limits>

#include "engine/core/Log.h"
#include "engine/math/Random.h"
#include "engine/math/VectorMath.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneObject.h"

namespace {
// Halving z makes depth differences weigh less: a vertex 2 away in z counts as 1 away, nearer than
// one 1.5 away in x.
glm::vec3 HalfDepth(const glm::vec3& v) { return {v.x, v.y, 0.5f * v.z}; }
}  // namespace

void SlimeAttachment::Awake() {
    if (auto* turned = rotatable.get()) {
        const float angle = vanta::Random::Shared().Range(0.0f, 360.0f);
        turned->setLocalRotation(glm::angleAxis(glm::radians(angle), glm::vec3(0, 0, 1)));
    }
}

void SlimeAttachment::Attache(std::shared_ptr<vanta::Mesh> mesh) {
    slimeMesh = std::move(mesh);
    if (!slimeMesh) return;
    const glm::vec3 p = HalfDepth(transform().localPosition());
    const auto positions = slimeMesh->vertices();
    float best = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const float distance = glm::distance(HalfDepth(positions[i]), p);
        if (distance < best) {
            best = distance;
            vertexIdx = static_cast<std::int32_t>(i);
        }
    }
    // This is the reference depth for sinking; the Place call that follows finds no difference yet
    // and sets the attachment exactly on the vertex.
    if (!positions.empty()) originalPos = positions[static_cast<std::size_t>(vertexIdx)];
    Place();
}

void SlimeAttachment::LateUpdate() { Place(); }

void SlimeAttachment::Place() {
    if (!slimeMesh) return;
    const auto positions = slimeMesh->vertices();
    const auto normals = slimeMesh->normals();
    const auto index = static_cast<std::size_t>(vertexIdx);
    // The mesh can have fewer vertices than when it was bound; the attachment then keeps its last
    // pose.
    if (vertexIdx < 0 || index >= positions.size()) return;
    const glm::vec3 v = positions[index];
    // Depth change is exaggerated by sinkFactor: bound at z = 2 and now at z = 1, factor 0.5 gives
    // 1 + (1 - 2) * 0.5 = 0.5.
    transform().setLocalPosition({v.x, v.y, v.z + (v.z - originalPos.z) * sinkFactor});
    if (index < normals.size()) transform().setLocalRotation(vanta::LookRotation(-normals[index], glm::vec3(0, 1, 0)));
}

void AttachmentPos::Awake() {
    // With nothing to choose from the object stays; past this point it is destroyed even if the
    // chosen entry is null or damaged.
    if (attachments.empty()) return;
    const int pick = vanta::Random::Shared().Range(0, static_cast<int>(attachments.size()));
    const auto& chosen = attachments[static_cast<std::size_t>(pick)];
    if (chosen) {
        auto built = vanta::BuildTemplate(chosen->json(), transform().parent(), chosen->assets());
        if (built) {
            built.roots.front()->transform().setLocalPosition(transform().localPosition());
        } else {
            vanta::Log::Error("AttachmentPos " + gameObject().name() + ": template " + chosen->name() + " is damaged: " +
                              built.error);
        }
    }
    vanta::Destroy(&gameObject());
}

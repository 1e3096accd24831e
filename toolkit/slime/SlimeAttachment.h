#pragma once
// Decorations on a slime. SlimeAttachment rides on the vertex nearest to it (depth counting half);
// AttachmentPos puts one random decoration in its own place when it is created.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/bundle/Asset.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

class SlimeAttachment : public vanta::Behaviour {
public:
    vanta::Ref<vanta::Transform> rotatable;  // turned by a random angle about z when created
    float sinkFactor = 0.5f;
    std::shared_ptr<vanta::Mesh> slimeMesh;
    std::int32_t vertexIdx = 0;
    glm::vec3 originalPos{0.0f};

    // Binds to the vertex of `mesh` nearest to the attachment's local position, measuring
    // (x, y, 0.5 z); the lowest index wins a tie. Then places the attachment once.
    void Attache(std::shared_ptr<vanta::Mesh> mesh);

protected:
    void Awake() override;
    // After the deformers' Update, so it follows this frame's surface.
    void LateUpdate() override;

private:
    void Place();
};

class AttachmentPos : public vanta::Behaviour {
public:
    std::vector<std::shared_ptr<vanta::TemplateAsset>> attachments;

protected:
    // Instantiates one of the templates at random under this object's parent at its local
    // position, then destroys this object.
    void Awake() override;
};

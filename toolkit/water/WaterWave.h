#pragma once
// Scrolls the main texture of the renderer's shared material: at start its "_MainTex" offset is
// set to deltaOffset, and every frame m_Offset is added and the offset set again. The step is per
// frame, not per second, and the offset grows without wrapping.
#include <memory>

#include <glm/glm.hpp>

#include "engine/render/Material.h"
#include "engine/scene/Component.h"

namespace toolkit {

class WaterWave : public vanta::Behaviour {
public:
    WaterWave();
    glm::vec2 m_Offset{0.5f, 0.5f};
    glm::vec2 deltaOffset{0.0f};
    int texID = 0;
    std::shared_ptr<vanta::Material> shardMat;

protected:
    void Start() override;
    void Update() override;
};

}  // namespace toolkit

#pragma once
// The slosh of liquid in a moving container, written to the shader values "_WobbleX" and
// "_WobbleZ" of the renderer's own material.
//
// Start: takes the material copy, sets "_BaseColor" to baseColor + baseColor × Intensity² and
// "_FaceColor" to faceColor, remembers the current pose, and disables the component: the wobble
// runs only once content enables it again. Each frame (dt the frame time): the amounts to add decay
// toward 0 by clamp01(dt × Recovery); the wobble is amount × sin(2π × WobbleSpeed × time); then
// the movement since the last frame (velocity per second, Euler angle change per frame) adds at
// most MaxWobble in size to each amount. A frame with no time passing adds no movement (its
// velocity would be a division by zero) and only takes over the pose.
#include <memory>

#include <glm/glm.hpp>

#include "engine/render/Material.h"
#include "engine/scene/Component.h"

namespace toolkit {

class WaterWobble : public vanta::Behaviour {
public:
    glm::vec4 baseColor{1.0f};
    glm::vec4 faceColor{1.0f};
    float Intensity = 0;
    float MaxWobble = 0.03f;
    float WobbleSpeed = 1;
    float Recovery = 1;

    const std::shared_ptr<vanta::Material>& Mat() const { return mat; }
    // Sets both colours again (base colour without the intensity term), as a settings change does.
    void OnValidate();

    float wobbleAmountX = 0, wobbleAmountZ = 0;
    float wobbleAmountToAddX = 0, wobbleAmountToAddZ = 0;

protected:
    void Start() override;
    void Update() override;

private:
    std::shared_ptr<vanta::Material> mat;
    glm::vec3 lastPos{0.0f}, velocity{0.0f}, lastRot{0.0f}, angularVelocity{0.0f};
    float pulse = 0;
    float time = 0.5f;
};

}  // namespace toolkit

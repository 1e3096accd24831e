/*
 * Turns a container's movement into two fading sine amplitudes for a liquid shader. Update decays
 * the stored amounts, writes the wobble, and only then adds new movement, so a push first shows in
 * the next frame. The pose kept from the previous frame links one Update to the next.
 */
#include "toolkit/water/WaterWobble.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/core/Time.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace toolkit {

void WaterWobble::Start() {
    if (auto* renderer = gameObject().GetComponent<vanta::Renderer>()) mat = renderer->material();
    if (mat) {
        // Intensity 2 gives five times baseColor, alpha included.
        mat->SetColor("_BaseColor", baseColor + baseColor * (Intensity * Intensity));
        mat->SetColor("_FaceColor", faceColor);
    }
    lastPos = transform().position();
    lastRot = transform().eulerAngles();
    setEnabled(false);
}

void WaterWobble::OnValidate() {
    // mat stays null until Start finds a renderer.
    if (!mat) return;
    mat->SetColor("_BaseColor", baseColor);
    mat->SetColor("_FaceColor", faceColor);
}

void WaterWobble::Update() {
    const float dt = vanta::Time::deltaTime();
    time += dt;
    // Without the upper limit, dt 0.5 with Recovery 4 would give 2 and flip the amount's sign; 1
    // just empties it.
    const float decay = std::clamp(dt * Recovery, 0.0f, 1.0f);
    wobbleAmountToAddX += (0.0f - wobbleAmountToAddX) * decay;
    wobbleAmountToAddZ += (0.0f - wobbleAmountToAddZ) * decay;

    pulse = glm::two_pi<float>() * WobbleSpeed;
    const float wave = std::sin(pulse * time);
    wobbleAmountX = wobbleAmountToAddX * wave;
    wobbleAmountZ = wobbleAmountToAddZ * wave;
    if (mat) {
        mat->SetFloat("_WobbleX", wobbleAmountX);
        mat->SetFloat("_WobbleZ", wobbleAmountZ);
    }

    const glm::vec3 position = transform().position();
    const glm::vec3 euler = transform().eulerAngles();
    if (dt > 0.0f) {
        velocity = (lastPos - position) / dt;
        angularVelocity = euler - lastRot;
        // A negative setting would give clamp an empty range; its size is what counts.
        const float cap = std::abs(MaxWobble);
        // Limits one frame's push, not the sum: moving +0.1 in x over 0.02 s gives velocity -5,
        // times 0.03 is -0.15, cut to -0.03.
        wobbleAmountToAddX += std::clamp((velocity.x + angularVelocity.z * 0.2f) * MaxWobble, -cap, cap);
        wobbleAmountToAddZ += std::clamp((velocity.z + angularVelocity.x * 0.2f) * MaxWobble, -cap, cap);
    }
    lastPos = position;
    lastRot = euler;
}

}  // namespace toolkit

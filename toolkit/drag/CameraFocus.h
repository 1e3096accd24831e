#pragma once
// Turns its camera to face a target and moves it to a point in front of another target over
// `duringTime`, then switches itself off. Each Update interpolates from the current pose, so the
// motion eases out and ends exactly at the goal in the first frame at or after `duringTime`.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"

class CameraFocus : public vanta::Behaviour {
public:
    vanta::Ref<vanta::Transform> lookTarget;
    vanta::Ref<vanta::Transform> followTarget;
    glm::vec3 offsets{0.0f};
    float duringTime = 1.0f;
    float distance = 0.0f;
    bool canUpdate = false;

    // Starts a move toward facing `look` (may be null) from `distance` in front of `foll` (may be
    // null); enables the component.
    void SetLookAndFollow(vanta::Transform* look, vanta::Transform* foll);
    void OffBehaviour();

protected:
    void Update() override;

private:
    float time = 0.0f;
    glm::vec3 cameraToPos{0.0f};
    glm::quat cameraToQuaternion{1.0f, 0.0f, 0.0f, 0.0f};
};

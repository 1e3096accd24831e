#include "toolkit/drag/CameraFocus.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"

using namespace vanta;

void CameraFocus::SetLookAndFollow(Transform* look, Transform* foll) {
    lookTarget = nullptr;
    followTarget = nullptr;
    Transform& self = transform();
    if (look) {
        lookTarget = look;
        // Facing the target's front: our forward along its backward axis, up along its up.
        cameraToQuaternion = glm::quatLookAtLH(-look->forward(), look->up());
    }
    if (foll) {
        followTarget = foll;
        glm::vec3 direction = look ? look->forward() : self.position() - foll->position();
        const float length = glm::length(direction);
        // A camera standing on the followed point has no direction to keep: it stays on it.
        direction = length > 1e-6f ? direction / length : glm::vec3(0.0f);
        cameraToPos = foll->position() + direction * distance + offsets;
    }
    time = 0.0f;
    canUpdate = true;
    setEnabled(true);
}

void CameraFocus::OffBehaviour() {
    canUpdate = false;
    setEnabled(false);
}

void CameraFocus::Update() {
    if (!canUpdate) return;
    time += Time::deltaTime();
    // No duration means no travel: the goal is reached in this frame.
    const float f = duringTime > 0.0f ? time / duringTime : 1.0f;
    const float t = std::clamp(f, 0.0f, 1.0f);
    Transform& self = transform();
    if (lookTarget) {
        glm::quat from = self.rotation();
        glm::quat to = glm::dot(from, cameraToQuaternion) < 0.0f ? -cameraToQuaternion : cameraToQuaternion;
        self.setRotation(glm::normalize(glm::quat(from.w + (to.w - from.w) * t, from.x + (to.x - from.x) * t,
                                                  from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t)));
    }
    if (followTarget) {
        glm::vec3 current = self.position();
        self.setPosition(current + (cameraToPos - current) * t);
    }
    if (f >= 1.0f) {
        canUpdate = false;
        setEnabled(false);
    }
}

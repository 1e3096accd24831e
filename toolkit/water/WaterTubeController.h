#pragma once
// Spawns a water tube aimed at the point the player taps: on each press (while `_update`) a ray
// from the main camera through the pointer; on a hit, a copy of `_WaterTubePrefab` at
// `_CreationPoint`, turned horizontally toward the hit point. Without a camera, creation point or
// template nothing happens.
#include <glm/glm.hpp>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"

class WaterTubeController : public vanta::Behaviour {
public:
    bool _update = false;
    vanta::Ref<vanta::Transform> _CreationPoint;
    vanta::Ref<vanta::SceneObject> _WaterTubePrefab;

    void InstantiateWaterTube(const glm::vec3& hitPoint);

protected:
    void Update() override;
};

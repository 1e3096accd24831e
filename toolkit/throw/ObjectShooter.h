#pragma once
// A slingshot: grab the object, pull, see a dotted flight preview, release to shoot it off under
// gravity, pitching along its path. Driven from Update with the primary pointer and the main
// camera; without a camera nothing happens, without a body the shot does nothing.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class ObjectShooter : public vanta::Behaviour {
public:
    std::int32_t layerMask = -1;
    float launchForce = 2.0f;
    vanta::Ref<vanta::SceneObject> node;
    std::int32_t nodeCount = 10;
    float stepMarching = 0.1f;
    float gravityFactor = 0.5f;

    // Where the object would be `t` seconds into the flight the current pull aims at.
    glm::vec3 FlightPoint(float t) const;
    // The preview dots still alive (destroyed ones are forgotten).
    std::vector<vanta::SceneObject*> Dots() const;
    glm::vec3 pullDirection() const { return direction; }

protected:
    void Start() override;
    void Update() override;

private:
    void Shoot();

    vanta::Ray ray;
    std::vector<vanta::Ref<vanta::SceneObject>> nodes;
    glm::vec3 direction{0.0f};
    glm::vec3 startEuler{0.0f};
    vanta::Ref<vanta::Collider> m_collider;
    vanta::Ref<vanta::Rigidbody> rig;
    bool m_isDown = false;
    float m_distance = 0.0f;
};

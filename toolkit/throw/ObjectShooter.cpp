/*
 * Carries one pointer gesture through press, hold and release, all inside Update. The press must
 * hit this object's own collider and records the hit distance. While held, that distance places
 * the pointer in the world, which gives the direction that FlightPoint and the dots use. The
 * release calls Shoot and destroys the dots. The flag m_isDown ties the three stages together, and
 * the body's gravity flag turns on the pitch step at the end of Update.
 */
#include "toolkit/throw/ObjectShooter.h"

#include <cmath>

#include "engine/input/Input.h"
#include "engine/math/VectorMath.h"
#include "engine/physics/Physics.h"
#include "engine/scene/SceneObject.h"

using namespace vanta;

void ObjectShooter::Start() {
    rig = GetComponent<Rigidbody>();
    m_collider = GetComponent<Collider>();
    if (SceneObject* dot = node.get()) {
        for (int i = 0; i < nodeCount; ++i) nodes.emplace_back(&Instantiate(*dot, &transform()));
    }
}

glm::vec3 ObjectShooter::FlightPoint(float t) const {
    // Position plus velocity times t plus a gravity term in t squared. With launchForce 2 and
    // gravityFactor 0.5, t = 0.1 moves 0.2 along the direction and adds 0.005 of gravity. The
    // direction is normalised, so a longer pull does not lengthen the arc.
    return transform().position() + SafeNormalize(direction) * launchForce * t + t * t * gravityFactor * Physics::gravity();
}

std::vector<SceneObject*> ObjectShooter::Dots() const {
    std::vector<SceneObject*> out;
    for (auto& dot : nodes) {
        if (SceneObject* alive = dot.get()) out.push_back(alive);
    }
    return out;
}

void ObjectShooter::Update() {
    Camera* camera = Camera::main();
    const glm::vec3 pointer(Input::mousePosition(), 0.0f);
    if (Input::GetMouseButtonDown(0)) {
        if (camera) {
            ray = camera->ScreenPointToRay(pointer);
            RaycastHit hit;
            if (Physics::Raycast(ray, &hit, 100.0f, layerMask) && m_collider && hit.collider == m_collider) {
                m_distance = hit.distance;
                m_isDown = true;
            }
        }
    } else if (Input::GetMouseButton(0) && m_isDown) {
        if (camera) {
            // The distance saved at the press serves as the depth, since a screen position alone
            // does not fix a world point.
            const glm::vec3 world = camera->ScreenToWorldPoint(glm::vec3(pointer.x, pointer.y, m_distance));
            const glm::vec3 position = transform().position();
            direction = glm::vec3(world.x - position.x, 0.0f, world.z - position.z);
            // A pull this short has no usable heading, so the last rotation stays.
            if (glm::length(direction) > kNormalizeEpsilon) {
                transform().setRotation(LookRotation(transform().forward(), -direction));
            }
            // Content may destroy dots; those are skipped, not touched.
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                // Dot i shows the flight at i times stepMarching: by default dot 0 is at the
                // object and dot 3 at 0.3 s. Destroyed dots keep their index, so the others do not
                // shift.
                if (SceneObject* dot = nodes[i].get()) dot->transform().setPosition(FlightPoint(stepMarching * static_cast<float>(i)));
            }
        }
    } else if (Input::GetMouseButtonUp(0) && m_isDown) {
        Shoot();
        for (auto& dot : nodes) {
            if (SceneObject* alive = dot.get()) vanta::Destroy(alive);
        }
        nodes.clear();
        m_isDown = false;
    }
    if (Rigidbody* body = rig.get(); body && body->useGravity()) {
        const glm::vec3 v = body->velocity();
        // A velocity of (0, 1, 1) gives 45 degrees, so the pitch becomes startEuler.x - 45.
        transform().setEulerAngles(
            glm::vec3(startEuler.x - glm::degrees(std::atan2(v.y, v.z)), startEuler.y, startEuler.z));
    }
}

void ObjectShooter::Shoot() {
    // Must be stored before gravity goes on: the pitch step later in the same Update already
    // subtracts from it.
    startEuler = transform().eulerAngles();
    Rigidbody* body = rig.get();
    if (!body) return;
    body->setUseGravity(true);
    body->setVelocity(-transform().up() * launchForce);
}

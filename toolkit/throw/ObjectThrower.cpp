/*
 * Throws copies of a template from the camera on a cooldown counted in frames. Start finds the
 * tagged camera object and makes the container that copies are parented to. Update advances the
 * counter and calls Throw, which aims by raycast and gives up when the camera, the template or a
 * hit is missing.
 */
#include "toolkit/throw/ObjectThrower.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/math/Random.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneObject.h"

using namespace vanta;

void ObjectThrower::Start() {
    mainCam = SceneObject::FindWithTag("MainCamera");
    oParent = &SceneObject::Create("Throwables");
    Time::setFixedDeltaTime(0.01f);
}

void ObjectThrower::Update() {
    // The counter saturates instead of wrapping, whatever the rate.
    const std::int64_t next = static_cast<std::int64_t>(tt) + throwRate;
    tt = static_cast<std::int32_t>(std::clamp<std::int64_t>(next, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
    // With throwRate 1 a held button throws every 61 frames; with 10, every 7, when the counter
    // reaches 70. The reset comes before Throw, so an attempt that hits nothing still uses up the
    // cooldown.
    if (Input::GetMouseButton(0) && tt > 60) {
        tt = 0;
        Throw();
    }
}

void ObjectThrower::Throw() {
    SceneObject* cameraObject = mainCam.get();
    Camera* camera = cameraObject ? cameraObject->GetComponent<Camera>() : nullptr;
    SceneObject* original = throwable.get();
    if (!camera || !original) return;
    RaycastHit hit;
    if (!Physics::Raycast(camera->ScreenPointToRay(glm::vec3(Input::mousePosition(), 0.0f)), &hit)) return;
    Transform& eye = cameraObject->transform();
    SceneObject& copy = Instantiate(*original);
    copy.transform().setPosition(eye.position() + eye.forward() * 1.75f);
    copy.transform().setRotation(eye.rotation());
    // The copy must face the hit point before the force is added, because that force is given
    // along the copy's own z axis.
    copy.transform().LookAt(hit.point);
    if (auto* body = copy.GetComponent<Rigidbody>()) body->AddRelativeForce(glm::vec3(0.0f, 0.0f, throwforce));
    if (SceneObject* parent = oParent.get()) copy.transform().SetParent(&parent->transform(), true);
    if (auto* renderer = copy.GetComponent<Renderer>()) {
        auto& random = Random::Shared();
        renderer->material()->setColor(glm::vec4(random.value(), random.value(), random.value(), 1.0f));
    }
}

/*
 * Turns a press into a spawned tube: Update finds the pressed point by raycast and
 * InstantiateWaterTube places and turns the copy. The second step is public and does not look at
 * _update, so other code can spawn a tube at a point of its own.
 */
#include "toolkit/water/WaterTubeController.h"

#include "engine/input/Input.h"
#include "engine/math/VectorMath.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"

using namespace vanta;

void WaterTubeController::Update() {
    if (!_update || !Input::GetMouseButtonDown(0)) return;
    Camera* camera = Camera::main();
    if (!camera) return;
    RaycastHit hit;
    if (Physics::Raycast(camera->ScreenPointToRay(glm::vec3(Input::mousePosition(), 0.0f)), &hit)) {
        InstantiateWaterTube(hit.point);
    }
}

void WaterTubeController::InstantiateWaterTube(const glm::vec3& hitPoint) {
    Transform* creation = _CreationPoint.get();
    SceneObject* prefab = _WaterTubePrefab.get();
    if (!creation || !prefab) return;
    const glm::vec3 from = creation->position();
    // Height is dropped so the tube stays level: from (0, 5, 0) to a hit at (3, 0, 4) the
    // direction is (0.6, 0, 0.8).
    const glm::vec3 direction = SafeNormalize(glm::vec3(hitPoint.x - from.x, 0.0f, hitPoint.z - from.z));
    SceneObject& tube = Instantiate(*prefab, from, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    // A hit straight below the creation point gives no direction: the tube keeps no rotation.
    if (direction != glm::vec3(0.0f)) tube.transform().setForward(direction);
}

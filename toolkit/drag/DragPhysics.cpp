/*
 * Drags an object through its Rigidbody while it stays within a box taken from its parent's mesh.
 * A press stores the ray hit, the first held frame starts the drag, and each further step turns
 * the pointer into a world position at the hit's distance and moves the body there. Child bodies
 * are pushed against the motion. Once the object's own box no longer touches the parent's, it is
 * nudged back towards the parent and the drag ends.
 */
#include "toolkit/drag/DragPhysics.h"

#include <cmath>

#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/scene/SceneObject.h"
#include "toolkit/input/InputUtil.h"

using namespace vanta;
using D3GM_Utils::InputUtil;

namespace {
constexpr float kPressRayLength = 1000.0f;
glm::vec3 PointerScreen() { return glm::vec3(Input::mousePosition(), 0.0f); }
}  // namespace

// Passing false drops a press or drag without raising OnEndDragAction.
void DragPhysics::setCanDrag(bool value) {
    m_canDrag = value;
    if (!value) {
        m_isDown = false;
        m_isDragging = false;
    }
}

void DragPhysics::Awake() {
    // A list that was filled beforehand is kept. Its order matters, because DragStep scales the
    // force by the index.
    if (childRigidbody.empty()) {
        for (Rigidbody* body : gameObject().GetComponentsInChildren<Rigidbody>(true)) childRigidbody.emplace_back(body);
    }
}

void DragPhysics::Start() {
    if (!rayCastCamera) rayCastCamera = Camera::main();
    if (!rigidbody) rigidbody = GetComponent<Rigidbody>();
    // Empty when the object has no mesh; DragStep then falls back to a point.
    selfBounds = MeshBox(gameObject());
}

void DragPhysics::OnEnable() {
    m_isDown = false;
    m_isDragging = false;
}

void DragPhysics::OnDisable() {
    m_isDown = false;
    m_isDragging = false;
}

void DragPhysics::OnApplicationFocus(bool focused) {
    // The button may be released while the focus is elsewhere, so the drag ends now.
    if (!focused && m_canDrag && m_isDragging) Release();
}

void DragPhysics::Update() {
    if (!isActiveAndEnabled() || Input::touchCount() > 1) return;
    if (Input::GetMouseButtonDown(0)) {
        TryPress();
    } else if (m_isDown) {
        if (Input::GetMouseButton(0)) DragStep();
        else if (Input::GetMouseButtonUp(0)) Release();
    }
}

void DragPhysics::TryPress() {
    if (m_isDown || InputUtil::isOnUI || (dragCheckUGUI && InputUtil::CheckMouseOnUI())) return;
    Camera* camera = rayCastCamera.get();
    if (!camera) return;
    for (const RaycastHit& hit :
         Physics::RaycastAll(camera->ScreenPointToRay(PointerScreen()), kPressRayLength, dragRayCastMask)) {
        Collider* collider = hit.collider.get();
        if (!collider) continue;
        if (&collider->gameObject() == &gameObject()) {
            m_isDown = true;
            m_mousePressPosition = PointerScreen();
            m_hitPosition = hit.point;
            // DragStep uses the distance of this hit as the depth for the whole drag.
            triggerHit = hit;
            return;
        }
        if (dragIgnoreTop) return;
    }
}

void DragPhysics::DragBegin() {
    if (!enabled() || !m_isDown) return;
    Rigidbody* body = rigidbody.get();
    // The press stays recorded, so the next held frame tries again.
    if (!body) return;
    m_dragMoveDamp = 0.3f;
    m_isDragging = true;
    m_canDrag = true;
    m_currentPosition = m_cachePosition;
    m_dragOffset = glm::vec3(0.0f);
    // Built on the first drag that finds a parent mesh, then kept for later ones. If it stays
    // empty, the drag has no limit.
    if (!targetBound) {
        Transform* parent = transform().parent();
        if (std::optional<Bounds> box = parent ? MeshBox(parent->gameObject()) : std::nullopt) {
            // The parent's half-height serves as the box's half-depth too.
            const glm::vec3 half = box->extents();
            // Extents of (2,1,3) give a box of size (4,2,2).
            targetBound = Bounds(parent->TransformPoint(box->center), 2.0f * glm::vec3(half.x, half.y, half.y));
        }
    }
    // Keeps the grabbed point, not the body's origin, under the pointer.
    if (!isDragOriginPoint) m_dragOffset = body->position() - m_hitPosition;
    OnBeginDragAction.Raise();
}

void DragPhysics::DragStep() {
    if (enabled() && !m_isDragging) DragBegin();
    if (!enabled() || !m_isDragging) return;
    if (m_dragMoveDamp < 1.0f) m_dragMoveDamp += 0.01f;
    Rigidbody* body = rigidbody.get();
    Camera* camera = rayCastCamera.get();
    if (!body || !camera) return;

    const glm::vec3 pointer = PointerScreen();
    const glm::vec3 now = body->position();
    m_currentPosition = camera->ScreenToWorldPoint(glm::vec3(pointer.x, pointer.y, triggerHit.distance));
    if (!isDragOriginPoint) m_currentPosition += m_dragOffset;
    // A lock of 1 holds an axis at the body's current coordinate, 0 lets it follow.
    const float locks[3] = {static_cast<float>(m_Axis_X), static_cast<float>(m_Axis_Y), static_cast<float>(m_Axis_Z)};
    for (int axis = 0; axis < 3; ++axis) {
        m_currentPosition[axis] = now[axis] * locks[axis] + m_currentPosition[axis] * (1.0f - locks[axis]);
    }

    // Without a mesh of its own the object is a point at its position.
    Bounds own(transform().position(), glm::vec3(0.0f));
    // Only a tenth of the mesh size is tested: (1,2,1) becomes (0.1,0.2,0.1). The mesh can stick
    // out of the parent's box as long as this small core touches it.
    if (selfBounds) own = Bounds(transform().TransformPoint(selfBounds->center), selfBounds->size * 0.1f);
    // Tests where the object is now, not where it is about to go, so leaving the box is noticed in
    // a later step.
    if (!targetBound || own.Intersects(*targetBound)) {
        body->MovePosition(m_currentPosition);
        const glm::vec3 velocity = body->velocity();
        // The first two entries get no force, and the push grows along the list: with velocity.x 3
        // and forceMutil 2, entry 2 gets -12 and entry 3 gets -18.
        for (std::size_t k = 2; k < childRigidbody.size(); ++k) {
            if (Rigidbody* child = childRigidbody[k].get()) {
                child->AddForce(glm::vec3(-velocity.x * forceMutil * static_cast<float>(k), 0.0f, 0.0f), forceMode);
            }
        }
        OnDragAction.Raise();
        m_mousePressPosition = pointer;
        return;
    }
    glm::vec3 toParent(0.0f);
    if (Transform* parent = transform().parent()) {
        toParent = parent->position() - transform().position();
        const float length = glm::length(toParent);
        // An object standing on its parent's position has no direction, and dividing by that
        // length would give NaN.
        toParent = length > 1e-6f ? toParent / length : glm::vec3(0.0f);
    }
    // The height is left alone. A parent (3,4,0) away has the direction (0.6,0.8,0), which shifts
    // the body by (0.06,0,0).
    body->setPosition(now + glm::vec3(toParent.x * 0.1f, 0.0f, toParent.z * 0.1f));
    Release();
}

void DragPhysics::Release() {
    m_isDown = false;
    if (!enabled() || !m_isDragging) return;
    // Cleared before the event, so a handler that leads back here does not raise it twice.
    m_isDragging = false;
    OnEndDragAction.Raise();
}

// The box is in the mesh's local space, which is why callers pass its centre through
// TransformPoint.
std::optional<Bounds> DragPhysics::MeshBox(const SceneObject& object) {
    auto* filter = object.GetComponent<MeshFilter>();
    if (!filter || !filter->sharedMesh) return std::nullopt;
    return filter->sharedMesh->bounds();
}

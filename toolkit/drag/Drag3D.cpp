/*
 * Picks an object with a ray through the pointer, then pulls it after the pointer at the object's
 * own screen depth. Update routes the polled button to TryPress, DragStep or Release; m_isDown
 * marks a press that landed on the object, m_isDragging a drag that DragBegin has accepted.
 * DragBegin caches the target's pose, and Release and BackPosition restore from that cache. Event
 * handlers run in the middle of these steps and may destroy the target or end the press, so both
 * are checked again afterwards.
 */
#include "toolkit/drag/Drag3D.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/TransformTweens.h"
#include "toolkit/input/InputUtil.h"

using namespace vanta;
using D3GM_Utils::InputUtil;

namespace {

constexpr float kPressRayLength = 1000.0f;
constexpr float kHoverRayLength = 200.0f;

glm::vec3 PointerScreen() { return glm::vec3(Input::mousePosition(), 0.0f); }

// Keeps the order of the hits and skips those whose collider reference no longer resolves.
std::vector<Collider*> CollidersOf(const std::vector<RaycastHit>& hits) {
    std::vector<Collider*> out;
    out.reserve(hits.size());
    for (auto& hit : hits) {
        if (Collider* collider = hit.collider.get()) out.push_back(collider);
    }
    return out;
}

}  // namespace

// Adding this to a trigger position gives the matching target position: target (2,0,0) and trigger
// (2,-1,0) give (0,1,0). It is zero when either reference is empty.
glm::vec3 Drag3D::orginToTriggerOffset() const {
    Transform* target = dragTarget.get();
    Transform* trigger = triggerPos.get();
    return target && trigger ? target->position() - trigger->position() : glm::vec3(0.0f);
}

void Drag3D::setCanDrag(bool value) {
    m_canDrag = value;
    if (!value) {
        m_isDown = false;
        m_isDragging = false;
    }
}

// The defaults are the local pose read once in Start, unlike the cached pose, which DragBegin
// takes anew for each drag.
void Drag3D::SetDefaultPosition() {
    if (Transform* target = dragTarget.get()) target->setLocalPosition(m_defaultPosition);
}
void Drag3D::SetDefaultRotation() {
    if (Transform* target = dragTarget.get()) target->setLocalEulerAngles(m_defaultRotation);
}
void Drag3D::SetDefaultScale() {
    if (Transform* target = dragTarget.get()) target->setLocalScale(m_defaultScale);
}

void Drag3D::Start() {
    // The order matters: triggerPos falls back to dragTarget, so dragTarget must have its own
    // fallback first.
    if (!dragTarget) dragTarget = &transform();
    if (!triggerPos) triggerPos = dragTarget;
    if (!rayCastCamera) rayCastCamera = Camera::main();
    Transform& target = *dragTarget;
    m_defaultScale = target.localScale();
    m_defaultRotation = target.localEulerAngles();
    m_defaultPosition = target.localPosition();
    m_defaultCacheIndex = target.GetSiblingIndex();
    TakeProgressMaterial();
}

void Drag3D::OnEnable() {
    m_isDown = false;
    m_isDragging = false;
}

void Drag3D::OnDisable() {
    m_isDown = false;
    m_isDragging = false;
}

// The button may come up while another window has the focus, so a running drag is ended here
// instead of waiting for that event.
void Drag3D::OnApplicationFocus(bool focused) {
    if (!focused && m_canDrag && m_isDragging) Release();
}

void Drag3D::Update() {
    if (!isActiveAndEnabled() || Input::touchCount() > 1) return;
    if (Input::GetMouseButtonDown(0)) {
        TryPress();
    } else if (m_isDown) {
        if (Input::GetMouseButton(0)) DragStep();
        else if (Input::GetMouseButtonUp(0)) Release();
    }
}

// Walks the hits in the order the physics query returns them. The collider must sit on this
// component's own object, even when dragTarget is another one. With dragIgnoreTop the first live
// collider decides; without it, objects in front are passed over.
void Drag3D::TryPress() {
    if (m_isDown || InputUtil::isOnUI || (dragCheckUGUI && InputUtil::CheckMouseOnUI())) return;
    Camera* camera = rayCastCamera.get();
    if (!camera) return;
    const auto hits = Physics::RaycastAll(camera->ScreenPointToRay(PointerScreen()), kPressRayLength, dragRayCastMask);
    for (const RaycastHit& hit : hits) {
        Collider* collider = hit.collider.get();
        if (!collider) continue;
        if (&collider->gameObject() == &gameObject()) {
            m_isDown = true;
            m_mousePressPosition = PointerScreen();
            m_hitPosition = hit.point;
            triggerHit_ = hit;
            return;
        }
        if (dragIgnoreTop) return;
    }
}

void Drag3D::DragStep() {
    if (enabled() && !m_isDragging) DragBegin();
    // Checked again because DragBegin may have refused the drag, and its handlers may have ended
    // it or disabled the component.
    if (!enabled() || !m_isDragging) return;
    // The follow share starts at 0.3 in DragBegin and grows by 0.01 a frame, so the first step
    // covers 0.31 of the gap and after about 70 steps the object sits right at its goal.
    if (m_dragMoveDamp < 1.0f) m_dragMoveDamp += 0.01f;
    if (circleProgress) {
        moveTime += Time::deltaTime();
        // A ring without a hold time is full at once (rather than the NaN of 0/0).
        const float filled = totalTime > 0.0f ? std::clamp(moveTime / totalTime, 0.0f, 1.0f) : 1.0f;
        // The ring takes degrees: 1 second of a 2 second hold gives 0.5 * 360 = 180.
        SetProgress(filled * 360.0f);
    }
    Transform* target = dragTarget.get();
    Camera* camera = rayCastCamera.get();
    if (!target || !camera) return;

    const glm::vec3 pointer = PointerScreen();
    // Only the depth of this point is used. Unprojecting the pointer at the object's own depth
    // keeps the drag in a plane parallel to the screen.
    m_screenPosition = camera->WorldToScreenPoint(target->position());
    const glm::vec3 world = camera->ScreenToWorldPoint(glm::vec3(pointer.x, pointer.y, m_screenPosition.z));
    m_currentPosition = world + (isDragOriginPoint ? dragOffset : m_dragOffset);
    const glm::vec3 now = target->position();
    // A lock of 1 keeps the current coordinate and 0 lets it follow: with now 2 and goal 5, lock 1
    // gives 2*1 + 5*0 = 2, lock 0 gives 5.
    const float locks[3] = {static_cast<float>(m_Axis_X), static_cast<float>(m_Axis_Y), static_cast<float>(m_Axis_Z)};
    for (int axis = 0; axis < 3; ++axis) {
        m_currentPosition[axis] = now[axis] * locks[axis] + m_currentPosition[axis] * (1.0f - locks[axis]);
    }
    // The last increment can carry the damp slightly past 1, which would overshoot the goal
    // without the clamp.
    const float follow = std::clamp(m_dragMoveDamp, 0.0f, 1.0f);
    target->setPosition(now + (m_currentPosition - now) * follow);

    const glm::vec2 moved = glm::vec2(pointer) - glm::vec2(m_mousePressPosition);
    // The object has already been moved above, so it goes on catching up with a resting pointer;
    // only the hover query and the drag event are held back.
    if (checkToolIsMoving && glm::dot(moved, moved) == 0.0f) return;
    if (circleProgress && moveTime < totalTime) return;
    if (sendHoverEvent) Hover();
    OnDragAction.Raise(this);
    // Moved on only once a drag event was raised. Motion made while the ring was still filling
    // therefore still counts as movement when the hold completes.
    m_mousePressPosition = pointer;
}

void Drag3D::DragBegin() {
    if (!enabled() || !m_isDown) return;
    Transform* target = dragTarget.get();
    Camera* camera = rayCastCamera.get();
    if (!target || !camera) return;
    // An empty answer counts as yes. After a no, m_isDown stays set, so the next held frame asks
    // again.
    if (!DragValidCheckEvent.Empty() && !DragValidCheckEvent.Raise().value_or(true)) {
        m_canDrag = false;
        return;
    }
    OnPrevBeginDragAction.Raise(this);
    // A handler may have destroyed the target or ended the press.
    target = dragTarget.get();
    if (!target || !m_isDown) return;
    m_dragMoveDamp = 0.3f;
    moveTime = 0.0f;
    m_isDragging = true;
    m_canDrag = true;
    // Stops older tweens, such as a return still running, from writing to the target during the
    // drag.
    TweenManager::Instance().KillAll(target);
    // Taken before the scale, rotation and dragOffsetZ changes below, so it is the pose to go back
    // to. The position is in world space, scale and rotation are local.
    m_cachePosition = target->position();
    m_cacheScale = target->localScale();
    m_cacheRotation = target->localEulerAngles();
    m_scaledAtBegin = dragChangeScale != 1.0f;
    if (m_scaledAtBegin) DOScale(*target, dragChangeScale * m_cacheScale, 0.25f);
    if (glm::length(dragChangeRotate) != 0.0f) DOLocalRotate(*target, m_cacheRotation + dragChangeRotate, 0.4f);
    // The lift comes before the depth and grab offset are measured; otherwise the first drag step
    // would undo it or make the object jump.
    target->setPosition(target->position() + dragOffsetZ);
    m_currentPosition = m_cachePosition;
    m_dragOffset = glm::vec3(0.0f);
    m_screenPosition = camera->WorldToScreenPoint(target->position());
    if (!isDragOriginPoint) {
        // The grab is where the press landed: a window's first held frame usually brings motion
        // already, and measuring from there would leave the object trailing the pointer by it.
        const glm::vec3 grab = m_mousePressPosition;
        // With the target at (1,0,5) and the grab unprojected to (0.8,0,5) the offset is
        // (0.2,0,0), so an unmoved pointer leads back to the target's own position.
        m_dragOffset = target->position() - camera->ScreenToWorldPoint(glm::vec3(grab.x, grab.y, m_screenPosition.z));
    }
    OnBeginDragAction.Raise(this);
}

void Drag3D::Release() {
    // Cleared before the early return, so a press that never became a drag ends here too.
    m_isDown = false;
    if (!enabled() || !m_isDragging) return;
    // Cleared before the handlers run: they see the drag as over, and a nested Release returns at
    // once.
    m_isDragging = false;
    OnPrevEndDragAction.Raise(this);
    if (Transform* target = dragTarget.get()) {
        TweenManager::Instance().KillAll(target);
        // The begin shrank or grew the object: it gets its scale back even with a factor of 0,
        // which would otherwise leave it invisible for good.
        if (dragChangeScale != 0.0f || m_scaledAtBegin) DOScale(*target, m_cacheScale, 0.25f);
        if (glm::length(dragChangeRotate) != 0.0f) DOLocalRotate(*target, m_cacheRotation, 0.25f);
        // The cached position predates the lift, so only the branch without a return has to
        // subtract dragOffsetZ.
        if (releaseAutoBack) BackPosition();
        else target->setPosition(target->position() - dragOffsetZ);
    }
    m_scaledAtBegin = false;
    if (m_proMat) SetProgress(0.0f);
    OnEndDragAction.Raise(this);
}

// Runs one query of the chosen shape at the trigger point. It reports the present state, not
// changes: the out event is raised on every call that finds nothing, also when there is no
// trigger.
void Drag3D::Hover() {
    std::vector<Collider*> found;
    if (Transform* trigger = triggerPos.get()) {
        const glm::vec3 point = trigger->position();
        switch (triggerType) {
            case TriggerType::Circle:
                found = Physics::OverlapSphere(point, triggerRadius, dropRayCastMask);
                break;
            case TriggerType::Box:
                found = Physics::OverlapBox(point, triggerRange, trigger->rotation(), dropRayCastMask);
                break;
            case TriggerType::Line:
                found = CollidersOf(Physics::RaycastAll(Ray(point, trigger->forward()), kHoverRayLength, dropRayCastMask));
                break;
            // Projects the trigger point to the screen and casts from the camera through it, so it
            // finds what lines up with the trigger in the view, at whatever depth within the ray's
            // length.
            case TriggerType::TriggerScreen:
                if (Camera* camera = rayCastCamera.get()) {
                    const glm::vec3 screen = camera->WorldToScreenPoint(point);
                    found = CollidersOf(Physics::RaycastAll(camera->ScreenPointToRay(glm::vec3(screen.x, screen.y, 0.0f)),
                                                            kHoverRayLength, dragRayCastMask));
                }
                break;
        }
    }
    if (!found.empty()) OnHoverColliderAction.Raise(this, found);
    else OnHoverColliderOutAction.Raise(this);
}

// The swap works because backEffect is read only during the call; the tween callbacks do not look
// at it.
void Drag3D::BackPosition(DragBackEffect effect) {
    const DragBackEffect saved = backEffect;
    backEffect = effect;
    BackPosition();
    backEffect = saved;
}

void Drag3D::BackPosition() {
    Transform* target = dragTarget.get();
    if (backEffect == DragBackEffect::Keep || !target) return;
    // The callbacks run later, when component or target may be gone, so they hold references they
    // can test. The position is copied because a new drag overwrites the cache.
    Ref<Drag3D> self(this);
    Ref<Transform> moved(target);
    const glm::vec3 position = m_cachePosition;
    auto finish = [self] {
        if (Drag3D* drag = self.get()) {
            drag->setEnabled(true);
            drag->m_canDrag = true;
        }
    };
    auto raiseBack = [self] {
        if (Drag3D* drag = self.get()) drag->OnTweenBackAction.Raise(drag);
    };
    switch (backEffect) {
        case DragBackEffect::TweenPosition: {
            // Disabling the component blocks new presses during the flight; finish enables it
            // again. From Release, this means OnEndDragAction is raised with the component already
            // disabled.
            setEnabled(false);
            m_canDrag = false;
            DOLocalRotate(*target, m_cacheRotation, backDuring)->SetEase(tweenEase);
            DOScale(*target, m_cacheScale, backDuring)->SetEase(tweenEase);
            auto done = [finish, raiseBack, moved, position] {
                finish();
                // Sets the exact position once the move tween, the only one with a completion, has
                // ended.
                if (Transform* t = moved.get()) t->setPosition(position);
                raiseBack();
            };
            DOMove(*target, position, backDuring)->SetEase(tweenEase)->OnComplete(done);
            break;
        }
        case DragBackEffect::TweenScale: {
            setEnabled(false);
            m_canDrag = false;
            target->setPosition(position);
            // The object jumps home at zero size and grows there, so only the scale needs a tween.
            target->setLocalScale(glm::vec3(0.0f));
            target->setLocalEulerAngles(m_cacheRotation);
            auto done = [finish, raiseBack] {
                finish();
                raiseBack();
            };
            DOScale(*target, m_cacheScale, backDuring)->SetEase(tweenEase)->OnComplete(done);
            break;
        }
        case DragBackEffect::ScaleDestroy: {
            setEnabled(false);
            m_canDrag = false;
            auto done = [moved, raiseBack] {
                // There is no finish here, since the object does not come back.
                if (Transform* t = moved.get()) vanta::Destroy(&t->gameObject());
                raiseBack();
            };
            DOScale(*target, glm::vec3(0.0f), backDuring)->SetEase(tweenEase)->OnComplete(done);
            break;
        }
        case DragBackEffect::FadeOutDestroy:
            setEnabled(false);
            m_canDrag = false;
            // With the default backDuring of 0.5 the delay is 0.6.
            vanta::Destroy(&target->gameObject(), backDuring + 0.1f);
            break;
        case DragBackEffect::Destroy:
            vanta::Destroy(&target->gameObject());
            break;
        // None and Immediately land here: the pose is restored at once, the component stays
        // enabled and OnTweenBackAction is not raised.
        default:
            target->setPosition(position);
            target->setLocalEulerAngles(m_cacheRotation);
            target->setLocalScale(m_cacheScale);
            break;
    }
}

// ---- the hold ring: the material of circleProgress's renderer

int Drag3D::PROGRESS_ID() {
    // Looked up on the first call and then reused.
    static const int id = Shader::PropertyToID("_Progress");
    return id;
}

void Drag3D::TakeProgressMaterial() {
    Transform* ring = circleProgress.get();
    Renderer* renderer = ring ? ring->gameObject().GetComponent<Renderer>() : nullptr;
    // Stays null without a ring or renderer, which turns SetProgress into a no-op.
    m_proMat = renderer ? renderer->material() : nullptr;
}

void Drag3D::SetProgress(float degrees) {
    if (!m_proMat) return;
    // A tween still running on the material could overwrite the value set next.
    TweenManager::Instance().KillAll(m_proMat.get());
    m_proMat->SetFloat(PROGRESS_ID(), degrees);
}

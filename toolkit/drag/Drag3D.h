#pragma once
// Drags a 3D object in a plane parallel to the screen with the primary pointer (mouse or first
// touch), polled from Update; reports the drag through events, runs a hover query under a trigger
// point, fills a hold ring, and puts the object back on release in one of several ways.
//
// Per frame, in Update (the event system has already run for this frame):
//   - nothing with two or more touches down, or while the component is not active and enabled;
//   - a press frame only records the press (the first ray hit must be this object unless
//     dragIgnoreTop is false); no event runs;
//   - each held frame after it runs the drag step (the first one also the drag begin, which waits
//     for DragValidCheckEvent to answer true); the release frame runs the release.
// Tweens started here target the dragged transform; their completions arrive from the tween
// update later in the same or a following frame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Delegate.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"

namespace vanta {
class Collider;
class Material;
}  // namespace vanta

class Drag3D : public vanta::Behaviour {
public:
    enum class DragBackEffect : std::int32_t {
        None = 0,
        Immediately = 1,
        TweenPosition = 2,
        TweenScale = 3,
        ScaleDestroy = 4,
        FadeOutDestroy = 5,
        Destroy = 6,
        Keep = 7,
    };
    enum class TriggerType : std::int32_t { Circle = 0, Box = 1, Line = 2, TriggerScreen = 3 };

    // ---- settings -----------------------------------------------------------------------------
    vanta::Ref<vanta::Transform> dragTarget;
    vanta::Ref<vanta::Camera> rayCastCamera;
    std::int32_t dragRayCastMask = -1;
    std::int32_t dropRayCastMask = -1;
    bool dragCheckUGUI = true;
    bool dragIgnoreTop = true;
    bool dropIgnoreBottom = true;  // for scripts
    bool isDragOriginPoint = false;
    bool checkToolIsMoving = true;
    float totalTime = 2.0f;
    float moveTime = 0.0f;
    std::int32_t m_Axis_X = 0;
    std::int32_t m_Axis_Y = 0;
    std::int32_t m_Axis_Z = 0;
    glm::vec3 dragOffset{0.0f};
    glm::vec3 dragOffsetZ{0.0f};
    float dragChangeScale = 1.0f;
    glm::vec3 dragChangeRotate{0.0f};
    vanta::Ref<vanta::Transform> triggerPos;
    vanta::Ref<vanta::Transform> circleProgress;
    TriggerType triggerType = TriggerType::Circle;
    float triggerRadius = 0.5f;
    glm::vec3 triggerRange{0.5f};
    bool sendHoverEvent = false;
    std::string onHoverMethodName = "OnHover";        // for scripts
    std::string onHoverOutMethodName = "OnHoverOut";  // for scripts
    std::string onDropMethodName = "OnDrop";          // for scripts
    bool releaseAutoBack = false;
    DragBackEffect backEffect = DragBackEffect::None;
    float backDuring = 0.5f;
    int tweenEase = 1;

    // The material property that receives the ring angle.
    static int PROGRESS_ID();

    // ---- events -------------------------------------------------------------------------------
    vanta::ResultEvent<bool> DragValidCheckEvent;
    vanta::Event<Drag3D*> OnPrevBeginDragAction;
    vanta::Event<Drag3D*> OnBeginDragAction;
    vanta::Event<Drag3D*> OnDragAction;
    vanta::Event<Drag3D*, std::vector<vanta::Collider*>> OnHoverColliderAction;
    vanta::Event<Drag3D*> OnHoverColliderOutAction;
    vanta::Event<Drag3D*> OnPrevEndDragAction;
    vanta::Event<Drag3D*> OnEndDragAction;
    vanta::Event<Drag3D*> OnTweenBackAction;
    vanta::Event<Drag3D*, std::vector<vanta::Collider*>> OnDropColliderAction;  // held for scripts

    // ---- properties and operations ------------------------------------------------------------
    glm::vec3 mousePressPosition() const { return m_mousePressPosition; }
    glm::vec3 hitPosition() const { return m_hitPosition; }
    bool isDragging() const { return m_isDragging && m_isDown; }
    glm::vec3 orginToTriggerOffset() const;
    bool canDrag() const { return m_canDrag; }
    // false also ends a press or drag at once, silently, leaving the object where it is.
    void setCanDrag(bool value);
    const vanta::RaycastHit& triggerHit() const { return triggerHit_; }
    // The ring's material (circleProgress's renderer's own), once started.
    const std::shared_ptr<vanta::Material>& progressMaterial() const { return m_proMat; }

    void SetDefaultPosition();
    void SetDefaultRotation();
    void SetDefaultScale();
    void SetDefaultSibling() {}
    void BackPosition();
    void BackPosition(DragBackEffect effect);

protected:
    void Start() override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnApplicationFocus(bool focused) override;

private:
    void TryPress();
    void DragStep();
    void DragBegin();
    void Release();
    void Hover();
    void TakeProgressMaterial();
    void SetProgress(float degrees);

    bool m_isDown = false;
    bool m_isDragging = false;
    bool m_canDrag = true;
    bool m_scaledAtBegin = false;
    float m_dragMoveDamp = 0.0f;
    glm::vec3 m_cachePosition{0.0f};
    glm::vec3 m_cacheScale{1.0f};
    glm::vec3 m_cacheRotation{0.0f};
    glm::vec3 m_defaultPosition{0.0f};
    glm::vec3 m_defaultScale{1.0f};
    glm::vec3 m_defaultRotation{0.0f};
    std::int32_t m_defaultCacheIndex = 0;
    glm::vec3 m_dragOffset{0.0f};
    glm::vec3 m_screenPosition{0.0f};
    glm::vec3 m_currentPosition{0.0f};
    glm::vec3 m_mousePressPosition{0.0f};
    glm::vec3 m_hitPosition{0.0f};
    vanta::RaycastHit triggerHit_;
    std::shared_ptr<vanta::Material> m_proMat;
};

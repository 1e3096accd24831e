#pragma once
// Drags a body by the pointer at the depth where it was grabbed, while the body stays inside a
// target box (by default its parent's mesh box), pushing its child bodies so they swing, and drops
// the drag with a small nudge back toward the parent when the body leaves the box.
//
// Per frame, in Update: presses, drag steps and releases as Drag3D has them (no validity check and
// no tweens). The body is moved with MovePosition, so it lands at the next fixed step. An object
// without a mesh of its own counts as a point; a parent without a mesh leaves the drag unbounded.
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Delegate.h"
#include "engine/math/Bounds.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class DragPhysics : public vanta::Behaviour {
public:
    vanta::Ref<vanta::Camera> rayCastCamera;
    vanta::Ref<vanta::Rigidbody> rigidbody;
    std::vector<vanta::Ref<vanta::Rigidbody>> childRigidbody;
    vanta::ForceMode forceMode = vanta::ForceMode::Impulse;
    float forceMutil = 2.0f;
    std::optional<vanta::Bounds> targetBound;
    std::int32_t dragRayCastMask = -1;
    std::int32_t dropRayCastMask = -1;  // not read
    bool dragCheckUGUI = true;
    bool dragIgnoreTop = false;
    bool dropIgnoreBottom = false;  // not read
    bool isDragOriginPoint = false;
    std::int32_t m_Axis_X = 0;
    std::int32_t m_Axis_Y = 1;
    std::int32_t m_Axis_Z = 0;

    vanta::Event<> OnBeginDragAction;
    vanta::Event<> OnDragAction;
    vanta::Event<> OnEndDragAction;

    glm::vec3 mousePressPosition() const { return m_mousePressPosition; }
    glm::vec3 hitPosition() const { return m_hitPosition; }
    bool isDragging() const { return m_isDragging && m_isDown; }
    bool canDrag() const { return m_canDrag; }
    void setCanDrag(bool value);

protected:
    void Awake() override;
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
    // The local box of the object's mesh, or nothing when it has none.
    static std::optional<vanta::Bounds> MeshBox(const vanta::SceneObject& object);

    bool m_isDown = false;
    bool m_isDragging = false;
    bool m_canDrag = true;
    float m_dragMoveDamp = 0.0f;
    glm::vec3 m_dragOffset{0.0f};
    glm::vec3 m_currentPosition{0.0f};
    glm::vec3 m_mousePressPosition{0.0f};
    glm::vec3 m_hitPosition{0.0f};
    glm::vec3 m_cachePosition{0.0f};
    vanta::RaycastHit triggerHit;
    std::optional<vanta::Bounds> selfBounds;
};

#pragma once
// Pointer and UI event data, the handler interfaces components implement to receive UI events,
// and the helpers that deliver an event to an object's handlers.
//
// A component receives an event by deriving from the handler interface, e.g.
//   class Knob : public Behaviour, public IPointerDownHandler, public IDragHandler { ... };
// Delivery goes to every handler of that kind on the target object whose component is enabled
// (a behaviour) on an object active in the hierarchy, in component order. "Bubbling" delivers to
// the first object, from the hit object up its parents, that has such a handler.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/Object.h"

namespace vanta {

class SceneObject;
class Component;
class EventSystem;
class BaseRaycaster;

struct RaycastResult {
    Ref<SceneObject> gameObject;
    BaseRaycaster* module = nullptr;
    float distance = 0.0f;
    int index = 0;
    int depth = 0;
    int sortingLayer = 0;
    int sortingOrder = 0;
    glm::vec3 worldPosition{0.0f};
    glm::vec3 worldNormal{0.0f, 0.0f, -1.0f};
    glm::vec2 screenPosition{0.0f};
    bool isValid() const { return gameObject.get() != nullptr; }
    void Clear() { *this = RaycastResult{}; }
};

class BaseEventData {
public:
    explicit BaseEventData(EventSystem* eventSystem = nullptr) : eventSystem_(eventSystem) {}
    virtual ~BaseEventData() = default;

    EventSystem* eventSystem() const { return eventSystem_; }
    SceneObject* selectedObject() const;
    bool used() const { return used_; }
    void Use() { used_ = true; }
    void Reset() { used_ = false; }

private:
    EventSystem* eventSystem_;
    bool used_ = false;
};

enum class InputButton { Left = 0, Right = 1, Middle = 2 };
enum class MoveDirection { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

class PointerEventData : public BaseEventData {
public:
    using BaseEventData::BaseEventData;

    // -1 left mouse button, -2 right, -3 middle; a touch's finger id otherwise.
    int pointerId = -1;
    glm::vec2 position{0.0f};
    glm::vec2 delta{0.0f};
    glm::vec2 pressPosition{0.0f};
    glm::vec2 scrollDelta{0.0f};
    InputButton button = InputButton::Left;
    int clickCount = 0;
    double clickTime = 0.0;
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    Ref<SceneObject> pointerEnter;
    Ref<SceneObject> pointerPress;
    Ref<SceneObject> rawPointerPress;
    Ref<SceneObject> lastPress;
    Ref<SceneObject> pointerDrag;
    std::vector<Ref<SceneObject>> hovered;

    const Component* enterEventCamera() const;
    const Component* pressEventCamera() const;
    bool IsPointerMoving() const { return delta.x != 0.0f || delta.y != 0.0f; }
    bool IsScrolling() const { return scrollDelta.x != 0.0f || scrollDelta.y != 0.0f; }
};

class AxisEventData : public BaseEventData {
public:
    using BaseEventData::BaseEventData;
    glm::vec2 moveVector{0.0f};
    MoveDirection moveDir = MoveDirection::None;
};

// ---- Handler interfaces

struct IEventSystemHandler {
    virtual ~IEventSystemHandler() = default;
};
struct IPointerEnterHandler : virtual IEventSystemHandler {
    virtual void OnPointerEnter(PointerEventData& eventData) = 0;
};
struct IPointerExitHandler : virtual IEventSystemHandler {
    virtual void OnPointerExit(PointerEventData& eventData) = 0;
};
struct IPointerDownHandler : virtual IEventSystemHandler {
    virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
struct IPointerUpHandler : virtual IEventSystemHandler {
    virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
struct IPointerClickHandler : virtual IEventSystemHandler {
    virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
struct IInitializePotentialDragHandler : virtual IEventSystemHandler {
    virtual void OnInitializePotentialDrag(PointerEventData& eventData) = 0;
};
struct IBeginDragHandler : virtual IEventSystemHandler {
    virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
struct IDragHandler : virtual IEventSystemHandler {
    virtual void OnDrag(PointerEventData& eventData) = 0;
};
struct IEndDragHandler : virtual IEventSystemHandler {
    virtual void OnEndDrag(PointerEventData& eventData) = 0;
};
struct IDropHandler : virtual IEventSystemHandler {
    virtual void OnDrop(PointerEventData& eventData) = 0;
};
struct IScrollHandler : virtual IEventSystemHandler {
    virtual void OnScroll(PointerEventData& eventData) = 0;
};
struct IUpdateSelectedHandler : virtual IEventSystemHandler {
    virtual void OnUpdateSelected(BaseEventData& eventData) = 0;
};
struct ISelectHandler : virtual IEventSystemHandler {
    virtual void OnSelect(BaseEventData& eventData) = 0;
};
struct IDeselectHandler : virtual IEventSystemHandler {
    virtual void OnDeselect(BaseEventData& eventData) = 0;
};
struct IMoveHandler : virtual IEventSystemHandler {
    virtual void OnMove(AxisEventData& eventData) = 0;
};
struct ISubmitHandler : virtual IEventSystemHandler {
    virtual void OnSubmit(BaseEventData& eventData) = 0;
};
struct ICancelHandler : virtual IEventSystemHandler {
    virtual void OnCancel(BaseEventData& eventData) = 0;
};

// ---- Delivery

namespace ExecuteEvents {

// The handlers of kind H on the object (enabled components of an active object only).
template <typename H>
std::vector<H*> HandlersOf(SceneObject* target);
bool IsReceiving(const Component& component);

template <typename H>
bool CanHandle(SceneObject* target) {
    return target && !HandlersOf<H>(target).empty();
}

// Calls `call(handler, data)` on every handler of kind H on the target; an error escaping a
// handler is logged and the others still run. True when there was a handler.
template <typename H, typename Data, typename Call>
bool Execute(SceneObject* target, Data& data, Call call);

// The first object from `start` up its parents that handles H, or nullptr.
template <typename H>
SceneObject* GetEventHandler(SceneObject* start);

// Execute on the first object from `start` up its parents that handles H; returns that object.
template <typename H, typename Data, typename Call>
SceneObject* ExecuteHierarchy(SceneObject* start, Data& data, Call call) {
    SceneObject* handler = GetEventHandler<H>(start);
    if (handler) Execute<H>(handler, data, call);
    return handler;
}

void LogHandlerError(const Component& component, const char* what);

}  // namespace ExecuteEvents

}  // namespace vanta

#include "engine/scene/SceneObject.h"

namespace vanta::ExecuteEvents {

template <typename H>
std::vector<H*> HandlersOf(SceneObject* target) {
    std::vector<H*> out;
    if (!target || !target->IsAlive() || !target->activeInHierarchy()) return out;
    for (auto& component : target->components()) {
        if (!component->IsAlive() || !IsReceiving(*component)) continue;
        if (auto* handler = dynamic_cast<H*>(component.get())) out.push_back(handler);
    }
    return out;
}

template <typename H, typename Data, typename Call>
bool Execute(SceneObject* target, Data& data, Call call) {
    auto handlers = HandlersOf<H>(target);
    std::vector<Ref<Component>> owners;
    for (H* handler : handlers) owners.emplace_back(dynamic_cast<Component*>(handler));
    for (std::size_t i = 0; i < handlers.size(); ++i) {
        H* handler = handlers[i];
        Component* component = owners[i].get();
        if (!component) continue;  // destroyed by an earlier handler
        try {
            call(*handler, data);
        } catch (const std::exception& error) {
            LogHandlerError(*component, error.what());
        } catch (...) {
            LogHandlerError(*component, "unknown error");
        }
    }
    return !handlers.empty();
}

template <typename H>
SceneObject* GetEventHandler(SceneObject* start) {
    if (!start || !start->IsAlive()) return nullptr;
    for (Transform* node = &start->transform(); node; node = node->parent()) {
        if (CanHandle<H>(&node->gameObject())) return &node->gameObject();
    }
    return nullptr;
}

}  // namespace vanta::ExecuteEvents

#pragma once
// The event system: once per frame, in the engine's Input phase (right after the input state is
// updated), it raycasts each pointer against the UI and delivers pointer, drag, scroll, selection
// and navigation events to the handler interfaces of EventData.h.
//
// Pointers: the mouse (ids -1, -2, -3 for the left, right and middle buttons) while no touch is
// down and the mouse is not just following a touch; each touch (its finger id) otherwise.
// Per pointer and frame, in order:
//   press    pointer down bubbles from the hit object; the object that took it (or else the first
//            click handler up the parents) becomes pointerPress; the first drag handler up the
//            parents becomes pointerDrag and gets InitializePotentialDrag. Pressing outside the
//            selected object's selection handler deselects it.
//   release  pointer up on pointerPress; click on it when the release is over the same click
//            handler and no drag took over; otherwise drop bubbles from the hit object when a drag
//            was running; then end drag on pointerDrag.
//   move     exit on the objects left, enter on the objects entered (up to their common parent).
//   drag     when the pointer moved: begin drag once it has moved pixelDragThreshold pixels from the
//            press (at once when the handler cleared useDragThreshold); then drag. A drag that
//            starts on another object than pointerPress sends it pointer up and cancels the click.
//   scroll   bubbles from the hit object.
// Hits sort: overlay canvases before camera ones, higher canvas sortingOrder first, then later-drawn
// graphics (deeper in hierarchy order) first within a canvas, then nearer ones.
#include <map>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/EventData.h"

namespace vanta {

class Canvas;
class Graphic;

class BaseRaycaster : public Behaviour {
public:
    virtual void Raycast(PointerEventData& eventData, std::vector<RaycastResult>& results) = 0;
    virtual const Component* eventCamera() const { return nullptr; }
    // Higher wins between raycasters.
    virtual int sortOrderPriority() const { return 0; }
    // 0 for screen overlays, 1 for hits through a camera.
    virtual int cameraRank() const { return 0; }

    // The enabled raycasters in the order they were enabled.
    static const std::vector<BaseRaycaster*>& All();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

class GraphicRaycaster : public BaseRaycaster {
public:
    // Graphics seen from behind are not hit.
    bool ignoreReversedGraphics = true;

    void Raycast(PointerEventData& eventData, std::vector<RaycastResult>& results) override;
    const Component* eventCamera() const override;
    int sortOrderPriority() const override;
    int cameraRank() const override;
    Canvas* canvas() const;
};

class EventSystem : public Behaviour {
public:
    // The enabled event system (the most recently enabled one), or nullptr.
    static EventSystem* current;

    int pixelDragThreshold = 10;
    bool sendNavigationEvents = true;
    Ref<SceneObject> firstSelectedGameObject;

    SceneObject* currentSelectedGameObject() const { return selected_.get(); }
    void SetSelectedGameObject(SceneObject* selected, BaseEventData* eventData = nullptr);
    bool alreadySelecting() const { return selecting_; }

    // Whether the pointer (a mouse id or a finger id) is over a UI element.
    bool IsPointerOverGameObject(int pointerId = -1) const;
    // Every hit at the event's position, best first.
    void RaycastAll(PointerEventData& eventData, std::vector<RaycastResult>& results);
    // The pointer state kept for an id, or nullptr.
    const PointerEventData* PointerData(int pointerId) const;

    // One frame of event processing (the Input-phase hook calls it).
    void Process();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

private:
    PointerEventData& DataFor(int pointerId, bool& created);
    void ProcessMouse();
    void ProcessTouches();
    void ProcessPress(PointerEventData& data, bool pressed, bool released);
    void ProcessMove(PointerEventData& data);
    void ProcessDrag(PointerEventData& data);
    void HandlePointerExitAndEnter(PointerEventData& data, SceneObject* newEnter);
    void DeselectIfSelectionChanged(SceneObject* pressed, BaseEventData& data);
    void SendSelectedEvents();
    void Hit(PointerEventData& data);

    std::map<int, PointerEventData> pointers_;
    Ref<SceneObject> selected_;
    bool selecting_ = false;
    Engine::HookId hook_ = 0;
    bool hooked_ = false;
};

}  // namespace vanta

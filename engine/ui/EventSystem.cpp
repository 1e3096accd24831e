/*
 * Turns mouse, touch and key input into UI events once per frame, delivered to handler components
 * on scene objects. Enabled raycasters register in a shared list; the frame hook first serves the
 * selected object, then raycasts every pointer at its position and derives press, hover, drag and
 * scroll events from the front hit. What has to outlast a frame, such as the pressed object, the
 * drag target and the hover chain, lives in one PointerEventData per pointer id. Within a
 * pointer's update the hit must come before the press step, and the press step before the drag
 * step, since each reads what the one before stored.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiCamera.h"

namespace vanta {

// ---- Event data

SceneObject* BaseEventData::selectedObject() const {
    return eventSystem_ ? eventSystem_->currentSelectedGameObject() : nullptr;
}

// Null covers two cases: nothing was hit, or the hit came from a raycaster without a camera, where
// screen pixels serve as world units.
const Component* PointerEventData::enterEventCamera() const {
    return pointerCurrentRaycast.module ? pointerCurrentRaycast.module->eventCamera() : nullptr;
}

const Component* PointerEventData::pressEventCamera() const {
    return pointerPressRaycast.module ? pointerPressRaycast.module->eventCamera() : nullptr;
}

namespace ExecuteEvents {

bool IsReceiving(const Component& component) {
    // A component that is not a Behaviour has no enabled state to test, so it counts as receiving.
    if (auto* behaviour = dynamic_cast<const Behaviour*>(&component)) return behaviour->isActiveAndEnabled();
    return true;
}

void LogHandlerError(const Component& component, const char* what) {
    Log::Exception("UI event handler of " + component.typeName() + " on " + component.name() + " failed: " + what);
}

}  // namespace ExecuteEvents

// ---- Raycasters

namespace {
std::vector<BaseRaycaster*>& Raycasters() {
    // A function-local static is built on first use, so a raycaster can register without depending
    // on the order in which globals are initialised.
    static std::vector<BaseRaycaster*> all;
    return all;
}
}  // namespace

const std::vector<BaseRaycaster*>& BaseRaycaster::All() { return Raycasters(); }

void BaseRaycaster::OnEnable() {
    auto& all = Raycasters();
    // The check keeps an entry unique if enabling runs twice; a duplicate would add every hit of
    // this raycaster twice. Registration order also matters a little, as it decides the last
    // tie-break in RaycastAll.
    if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
}

void BaseRaycaster::OnDisable() { std::erase(Raycasters(), this); }

Canvas* GraphicRaycaster::canvas() const { return GetComponent<Canvas>(); }

const Component* GraphicRaycaster::eventCamera() const {
    auto* own = canvas();
    return own ? own->eventCamera() : nullptr;
}

int GraphicRaycaster::sortOrderPriority() const {
    auto* own = canvas();
    return own ? own->effectiveSortingOrder() : 0;
}

// RaycastAll puts lower ranks first, so canvases hit in plain screen pixels come before those seen
// through a camera.
int GraphicRaycaster::cameraRank() const { return eventCamera() ? 1 : 0; }

namespace {
// The canvas whose raycaster answers for a graphic: the nearest canvas up the parents that has
// a raycaster (a nested canvas without one is answered for by its parent).
Canvas* AnsweringCanvas(const Graphic& graphic) {
    // A graphic with no canvas, or with no raycaster on its canvas chain, yields nullptr. That
    // never equals the raycaster's own canvas, so such a graphic is not hit.
    for (Canvas* canvas = graphic.canvas(); canvas; canvas = canvas->parentCanvas()) {
        if (canvas->GetComponent<GraphicRaycaster>()) return canvas;
    }
    return nullptr;
}
}  // namespace

// Appends a hit for each graphic under the pointer that this raycaster answers for, in subtree
// order. It neither clears nor sorts the results; RaycastAll does both across all raycasters.
void GraphicRaycaster::Raycast(PointerEventData& eventData, std::vector<RaycastResult>& results) {
    Canvas* own = canvas();
    if (!own || !own->isActiveAndEnabled()) return;
    const Component* camera = eventCamera();
    UiRay ray = ScreenPointToRay(camera, eventData.position);

    std::vector<Transform*> subtree;
    own->transform().CollectSubtree(subtree);
    int depth = 0;
    for (Transform* node : subtree) {
        SceneObject& object = node->gameObject();
        if (!object.activeInHierarchy()) continue;
        for (Graphic* graphic : object.GetComponents<Graphic>()) {
            // Counted before the filters below, so depth is the graphic's position in the whole
            // walk. If the second of three graphics is skipped, the other two still get depths 0
            // and 2.
            int drawnAt = depth++;
            // A nested canvas with its own raycaster reports its graphics itself; without this
            // test they would be hit twice.
            if (AnsweringCanvas(*graphic) != own) continue;
            if (!graphic->Raycast(eventData.position, camera)) continue;
            glm::vec3 forward = graphic->transform().TransformDirection(glm::vec3(0, 0, 1));
            // A graphic seen from the front has its forward axis pointing the same way as the ray.
            // Zero means edge-on, which is dropped together with the reversed ones.
            if (ignoreReversedGraphics && glm::dot(forward, ray.direction) <= 0.0f) continue;
            glm::vec3 world;
            if (!RectTransformUtility::ScreenPointToWorldPointInRectangle(graphic->rectTransform(), eventData.position,
                                                                          camera, world)) {
                continue;
            }
            RaycastResult hit;
            hit.gameObject = &object;
            hit.module = this;
            // Without a camera there is no eye point to measure from, so these hits all get
            // distance 0 and are ordered by the other keys.
            hit.distance = camera ? glm::length(world - ray.origin) : 0.0f;
            hit.depth = drawnAt;
            hit.sortingOrder = own->effectiveSortingOrder();
            hit.worldPosition = world;
            // Forward points away from the viewer, so the negated axis is the side that faces the
            // pointer.
            hit.worldNormal = -forward;
            hit.screenPosition = eventData.position;
            results.push_back(hit);
        }
    }
}

// ---- EventSystem

EventSystem* EventSystem::current = nullptr;

void EventSystem::OnEnable() {
    // The system enabled last becomes current. Others keep their hooks, but the check inside the
    // hook stops them from processing, so input is not delivered twice.
    current = this;
    Input::EnsureAttached();
    if (!hooked_) {
        if (Engine* engine = Engine::CurrentOrNull()) {
            // The hook captures a raw this, so OnDisable has to remove it before the object goes
            // away. If no engine exists yet, hooked_ stays false and the next enable tries again.
            hook_ = engine->AddHook(FramePhase::Input, [this] {
                if (current == this) Process();
            });
            hooked_ = true;
        }
    }
}

void EventSystem::OnDisable() {
    if (hooked_) {
        if (Engine* engine = Engine::CurrentOrNull()) engine->RemoveHook(hook_);
        hooked_ = false;
    }
    // Leave what the pointers were over without events: the system is going away.
    pointers_.clear();
    if (current == this) current = nullptr;
}

void EventSystem::Start() {
    // A selection made before Start takes precedence over the configured first one.
    if (!selected_ && firstSelectedGameObject) SetSelectedGameObject(firstSelectedGameObject.get());
}

// Moves the selection and notifies both sides. The old object gets OnDeselect while selected_
// still names it, and the new one gets OnSelect after selected_ has changed. Selecting what is
// already selected sends nothing, and a null argument only deselects.
void EventSystem::SetSelectedGameObject(SceneObject* selected, BaseEventData* eventData) {
    // Refuses calls made from inside OnDeselect or OnSelect, which would otherwise nest one
    // selection change in another. Execute catches what handlers throw, so a failing handler does
    // not leave the flag set.
    if (selecting_) {
        Log::Error("Attempting to select " + (selected ? selected->name() : std::string("nothing")) +
                   " while already selecting an object.");
        return;
    }
    if (selected_.get() == selected) return;
    selecting_ = true;
    BaseEventData fallback(this);
    BaseEventData& data = eventData ? *eventData : fallback;
    ExecuteEvents::Execute<IDeselectHandler>(selected_.get(), data,
                                             [](IDeselectHandler& h, BaseEventData& d) { h.OnDeselect(d); });
    selected_ = selected;
    ExecuteEvents::Execute<ISelectHandler>(selected, data, [](ISelectHandler& h, BaseEventData& d) { h.OnSelect(d); });
    selecting_ = false;
}

// Answers from the hover state of the last processed frame and does no raycast of its own. An id
// with no record gives false.
bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    auto* data = PointerData(pointerId);
    return data && data->pointerEnter.get() != nullptr;
}

const PointerEventData* EventSystem::PointerData(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it == pointers_.end() ? nullptr : &it->second;
}

// Gathers the hits of all active raycasters and sorts them so that the front-most comes first,
// which is the one Hit keeps.
void EventSystem::RaycastAll(PointerEventData& eventData, std::vector<RaycastResult>& results) {
    results.clear();
    // A raycaster may be disabled by a handler while we walk; work on a copy.
    auto raycasters = BaseRaycaster::All();
    for (auto* raycaster : raycasters) {
        if (raycaster->IsAlive() && raycaster->isActiveAndEnabled()) raycaster->Raycast(eventData, results);
    }
    // Numbered before sorting, so the index records gathering order and can settle full ties.
    for (std::size_t i = 0; i < results.size(); ++i) results[i].index = static_cast<int>(i);
    // Hits of different raycasters compare by camera rank, then by higher sorting order; hits of
    // the same raycaster compare by greater depth. Smaller distance and then gathering order
    // settle what is left. For example, a canvas without a camera at order 0 comes before a camera
    // canvas at order 50, because rank 0 beats rank 1 before the orders are looked at.
    std::stable_sort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) {
        if (a.module != b.module) {
            int rankA = a.module ? a.module->cameraRank() : 0;
            int rankB = b.module ? b.module->cameraRank() : 0;
            if (rankA != rankB) return rankA < rankB;
            if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        }
        if (a.module == b.module && a.depth != b.depth) return a.depth > b.depth;
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.index < b.index;
    });
}

// Finds or creates the record of a pointer. A new record's position is still (0, 0), so callers
// use the created flag to report a zero delta instead of a jump from the corner.
PointerEventData& EventSystem::DataFor(int pointerId, bool& created) {
    auto it = pointers_.find(pointerId);
    created = it == pointers_.end();
    if (created) {
        it = pointers_.emplace(pointerId, PointerEventData(this)).first;
        it->second.pointerId = pointerId;
    }
    return it->second;
}

void EventSystem::Hit(PointerEventData& data) {
    std::vector<RaycastResult> hits;
    RaycastAll(data, hits);
    // With no hits the result is reset, so the object hit in the previous frame does not linger as
    // the current one.
    data.pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
}

void EventSystem::Process() {
    if (!isActiveAndEnabled()) return;
    // Runs before the pointers, so keys pressed in this frame go to the object selected so far,
    // not to one a click selects in the same frame.
    SendSelectedEvents();
    if (Input::touchCount() > 0) {
        ProcessTouches();
    } else if (!Input::mouseDrivenByTouch()) {
        ProcessMouse();
    }
}

// The left button's record doubles as the mouse pointer: it does the single raycast, the
// continuous hover tracking and the scrolling. The right and middle buttons reuse its hit and keep
// only their own press and drag state.
void EventSystem::ProcessMouse() {
    bool created = false;
    auto& left = DataFor(-1, created);
    glm::vec2 position = Input::mousePosition();
    left.delta = created ? glm::vec2(0.0f) : position - left.position;
    left.position = position;
    left.scrollDelta = Input::mouseScrollDelta();
    left.button = InputButton::Left;
    left.Reset();
    Hit(left);

    ProcessPress(left, Input::GetMouseButtonDown(0), Input::GetMouseButtonUp(0));
    ProcessMove(left);
    ProcessDrag(left);

    const InputButton others[] = {InputButton::Right, InputButton::Middle};
    for (InputButton button : others) {
        int index = static_cast<int>(button);
        bool down = Input::GetMouseButtonDown(index), up = Input::GetMouseButtonUp(index);
        // Ids are -1 - index, so right (1) is -2 and middle (2) is -3. A button gets a record on
        // first use and is updated every mouse frame from then on, which keeps its position
        // current between presses.
        bool known = pointers_.count(-1 - index) > 0;
        if (!down && !up && !Input::GetMouseButton(index) && !known) continue;
        auto& data = DataFor(-1 - index, created);
        data.delta = left.delta;
        data.position = position;
        data.scrollDelta = glm::vec2(0.0f);
        data.button = button;
        data.pointerCurrentRaycast = left.pointerCurrentRaycast;
        data.Reset();
        ProcessPress(data, down, up);
        ProcessDrag(data);
    }

    if (left.IsScrolling()) {
        ExecuteEvents::ExecuteHierarchy<IScrollHandler>(left.pointerCurrentRaycast.gameObject.get(), left,
                                                        [](IScrollHandler& h, PointerEventData& d) { h.OnScroll(d); });
    }
}

void EventSystem::ProcessTouches() {
    // The mouse pointer's hover ends once fingers take over.
    if (auto it = pointers_.find(-1); it != pointers_.end()) {
        HandlePointerExitAndEnter(it->second, nullptr);
        pointers_.erase(it);
    }
    for (const Touch& touch : Input::touches()) {
        bool created = false;
        // Finger ids can be used again, so a new touch starts from a fresh record and inherits no
        // position, click or drag state.
        if (touch.phase == TouchPhase::Began) pointers_.erase(touch.fingerId);
        auto& data = DataFor(touch.fingerId, created);
        data.delta = created ? glm::vec2(0.0f) : touch.position - data.position;
        data.position = touch.position;
        data.button = InputButton::Left;
        data.scrollDelta = glm::vec2(0.0f);
        data.Reset();
        Hit(data);
        bool pressed = touch.phase == TouchPhase::Began;
        bool released = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
        ProcessPress(data, pressed, released);
        if (released) {
            // A lifted finger hovers over nothing, so its exits are sent before the record goes.
            // The erase ends the life of data, which is why the loop must continue here without
            // the move and drag steps.
            HandlePointerExitAndEnter(data, nullptr);
            pointers_.erase(touch.fingerId);
            continue;
        }
        ProcessMove(data);
        ProcessDrag(data);
    }
}

// Handles both edges of a press. When both fall in one frame both blocks run, down first, so a
// quick tap still produces down, up and click.
void EventSystem::ProcessPress(PointerEventData& data, bool pressed, bool released) {
    SceneObject* over = data.pointerCurrentRaycast.gameObject.get();
    if (pressed) {
        data.eligibleForClick = true;
        // A zero delta makes ProcessDrag return early, so a drag cannot begin in the frame of the
        // press.
        data.delta = glm::vec2(0.0f);
        data.dragging = false;
        data.useDragThreshold = true;
        data.pressPosition = data.position;
        data.pointerPressRaycast = data.pointerCurrentRaycast;
        // Must precede OnPointerDown: a handler that selects its own object there would otherwise
        // lose that selection again at once.
        DeselectIfSelectionChanged(over, data);
        if (data.pointerEnter.get() != over) HandlePointerExitAndEnter(data, over);

        SceneObject* pressedObject = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(
            over, data, [](IPointerDownHandler& h, PointerEventData& d) { h.OnPointerDown(d); });
        // An object that handles only clicks is still remembered as pressed, since the release
        // compares it with the click handler found under the pointer.
        if (!pressedObject) pressedObject = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);

        double now = Time::unscaledTime();
        // The time is measured from press to press, and lastPress is set on release. Presses on
        // one object at 1.0, 1.2 and 1.4 s count 1, 2 and 3; another at 1.8 s starts again at 1.
        if (pressedObject && pressedObject == data.lastPress.get() && now - data.clickTime < 0.3) {
            ++data.clickCount;
        } else {
            data.clickCount = 1;
        }
        data.clickTime = now;
        data.pointerPress = pressedObject;
        data.rawPointerPress = over;
        data.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(over);
        if (data.pointerDrag) {
            ExecuteEvents::Execute<IInitializePotentialDragHandler>(
                data.pointerDrag.get(), data,
                [](IInitializePotentialDragHandler& h, PointerEventData& d) { h.OnInitializePotentialDrag(d); });
        }
    }
    if (released) {
        // The up event goes to the object that took the press, even if the pointer has since moved
        // elsewhere.
        SceneObject* pressObject = data.pointerPress.get();
        ExecuteEvents::Execute<IPointerUpHandler>(pressObject, data,
                                                  [](IPointerUpHandler& h, PointerEventData& d) { h.OnPointerUp(d); });
        SceneObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
        // A click needs press and release to resolve to the same object, so releasing over a
        // different button clicks neither. Drop is the alternative branch: a release that counts
        // as a click sends no OnDrop.
        if (pressObject && pressObject == clickHandler && data.eligibleForClick) {
            ExecuteEvents::Execute<IPointerClickHandler>(
                pressObject, data, [](IPointerClickHandler& h, PointerEventData& d) { h.OnPointerClick(d); });
        } else if (data.pointerDrag && data.dragging) {
            ExecuteEvents::ExecuteHierarchy<IDropHandler>(over, data,
                                                          [](IDropHandler& h, PointerEventData& d) { h.OnDrop(d); });
        }
        data.eligibleForClick = false;
        if (pressObject) data.lastPress = pressObject;
        data.pointerPress = nullptr;
        data.rawPointerPress = nullptr;
        // OnEndDrag follows OnDrop, so a drop target runs while the dragged object is still in its
        // drag state. The drag fields are cleared only after both.
        if (data.pointerDrag && data.dragging) {
            ExecuteEvents::Execute<IEndDragHandler>(data.pointerDrag.get(), data,
                                                    [](IEndDragHandler& h, PointerEventData& d) { h.OnEndDrag(d); });
        }
        data.dragging = false;
        data.pointerDrag = nullptr;
        if (data.pointerEnter.get() != over) HandlePointerExitAndEnter(data, over);
    }
}

void EventSystem::ProcessMove(PointerEventData& data) {
    HandlePointerExitAndEnter(data, data.pointerCurrentRaycast.gameObject.get());
}

// Starts a drag once the pointer has moved far enough from the press position, then sends OnDrag
// for each frame with movement. It relies on ProcessPress having set pointerDrag, and does nothing
// without a drag target.
void EventSystem::ProcessDrag(PointerEventData& data) {
    if (!data.IsPointerMoving() || !data.pointerDrag) return;
    if (!data.dragging) {
        glm::vec2 moved = data.position - data.pressPosition;
        float threshold = static_cast<float>(pixelDragThreshold);
        // Compares squared lengths, which avoids a square root. With a threshold of 10, a move of
        // (6, 8) gives 36 + 64 = 100, which reaches 100 and starts the drag.
        if (!data.useDragThreshold || glm::dot(moved, moved) >= threshold * threshold) {
            ExecuteEvents::Execute<IBeginDragHandler>(data.pointerDrag.get(), data,
                                                      [](IBeginDragHandler& h, PointerEventData& d) { h.OnBeginDrag(d); });
            data.dragging = true;
        }
    }
    // Checked again because OnBeginDrag has just run and may have changed the event data.
    if (!data.dragging || !data.pointerDrag) return;
    // When the drag belongs to another object than the press, the pressed one is released early
    // and its click is cancelled. Dragging a list by a button inside it thus scrolls the list
    // without clicking the button.
    if (data.pointerPress.get() != data.pointerDrag.get()) {
        ExecuteEvents::Execute<IPointerUpHandler>(data.pointerPress.get(), data,
                                                  [](IPointerUpHandler& h, PointerEventData& d) { h.OnPointerUp(d); });
        data.eligibleForClick = false;
        data.pointerPress = nullptr;
        data.rawPointerPress = nullptr;
    }
    ExecuteEvents::Execute<IDragHandler>(data.pointerDrag.get(), data,
                                         [](IDragHandler& h, PointerEventData& d) { h.OnDrag(d); });
}

namespace {
// Nearest object that is an ancestor of both, where an object counts as its own ancestor. Null
// when either is missing or they sit in separate hierarchies.
SceneObject* CommonRoot(SceneObject* a, SceneObject* b) {
    if (!a || !b) return nullptr;
    for (Transform* x = &a->transform(); x; x = x->parent()) {
        for (Transform* y = &b->transform(); y; y = y->parent()) {
            if (x == y) return &x->gameObject();
        }
    }
    return nullptr;
}
}  // namespace

// Moves the hover from the old object to newEnter, telling only the parts of the two parent chains
// that differ. Going from A to B under one panel exits A and enters B, while the panel hears
// nothing. A null newEnter ends the hover altogether.
void EventSystem::HandlePointerExitAndEnter(PointerEventData& data, SceneObject* newEnter) {
    auto exitHandler = [](IPointerExitHandler& h, PointerEventData& d) { h.OnPointerExit(d); };
    auto enterHandler = [](IPointerEnterHandler& h, PointerEventData& d) { h.OnPointerEnter(d); };
    SceneObject* oldEnter = data.pointerEnter.get();

    if (!newEnter || !oldEnter) {
        // Without a live old object there is no parent chain to walk, so the exits go to the
        // recorded hover list. This also reaches the surviving parents of a hovered object that
        // was destroyed. The list is taken out first, so handlers run with data.hovered already
        // empty.
        auto hovered = std::move(data.hovered);
        data.hovered.clear();
        for (auto& object : hovered) ExecuteEvents::Execute<IPointerExitHandler>(object.get(), data, exitHandler);
        data.pointerEnter = nullptr;
        if (!newEnter) return;
        oldEnter = nullptr;
    }
    if (oldEnter == newEnter) return;

    // With no old object this is null, so the enter loop below runs all the way up to the root.
    SceneObject* common = CommonRoot(oldEnter, newEnter);
    if (oldEnter) {
        for (Transform* node = &oldEnter->transform(); node; node = node->parent()) {
            SceneObject* object = &node->gameObject();
            if (object == common) break;
            ExecuteEvents::Execute<IPointerExitHandler>(object, data, exitHandler);
            // Compares the raw pointer to remove this object's entry and drops entries whose
            // object is gone in the same pass.
            std::erase_if(data.hovered, [object](const Ref<SceneObject>& h) { return h.raw() == object || !h; });
        }
    }
    data.pointerEnter = newEnter;
    for (Transform* node = &newEnter->transform(); node; node = node->parent()) {
        SceneObject* object = &node->gameObject();
        if (object == common) break;
        ExecuteEvents::Execute<IPointerEnterHandler>(object, data, enterHandler);
        data.hovered.emplace_back(object);
    }
}

void EventSystem::DeselectIfSelectionChanged(SceneObject* pressed, BaseEventData& data) {
    // Looks up the parents, so pressing a child of the selected object keeps the selection.
    // Pressing empty space, or something that cannot be selected, finds no handler and clears it.
    SceneObject* selectHandler = ExecuteEvents::GetEventHandler<ISelectHandler>(pressed);
    if (selectHandler != selected_.get()) SetSelectedGameObject(nullptr, &data);
}

// Sends the per-frame update and then the key events to the selected object. Any handler may
// change or clear the selection, so selected_ is read again before submit and cancel, which then
// go to the object selected at that moment.
void EventSystem::SendSelectedEvents() {
    SceneObject* selected = selected_.get();
    if (!selected) return;
    BaseEventData data(this);
    ExecuteEvents::Execute<IUpdateSelectedHandler>(
        selected, data, [](IUpdateSelectedHandler& h, BaseEventData& d) { h.OnUpdateSelected(d); });
    // Turning navigation off stops move, submit and cancel, but not OnUpdateSelected above.
    if (!sendNavigationEvents || !(selected = selected_.get())) return;

    glm::vec2 move(0.0f);
    if (Input::GetKeyDown(KeyCode::LeftArrow)) move.x -= 1.0f;
    if (Input::GetKeyDown(KeyCode::RightArrow)) move.x += 1.0f;
    if (Input::GetKeyDown(KeyCode::UpArrow)) move.y += 1.0f;
    if (Input::GetKeyDown(KeyCode::DownArrow)) move.y -= 1.0f;
    // Opposite arrows pressed in the same frame cancel out and send nothing.
    if (move != glm::vec2(0.0f)) {
        AxisEventData axis(this);
        axis.moveVector = move;
        // The horizontal axis wins ties: left and up together give (-1, 1), and since 1 >= 1 the
        // direction is Left, while moveVector keeps both parts.
        if (std::abs(move.x) >= std::abs(move.y)) axis.moveDir = move.x > 0 ? MoveDirection::Right : MoveDirection::Left;
        else axis.moveDir = move.y > 0 ? MoveDirection::Up : MoveDirection::Down;
        ExecuteEvents::Execute<IMoveHandler>(selected, axis, [](IMoveHandler& h, AxisEventData& d) { h.OnMove(d); });
    }
    if ((selected = selected_.get()) && Input::GetKeyDown(KeyCode::Return)) {
        BaseEventData submit(this);
        ExecuteEvents::Execute<ISubmitHandler>(selected, submit, [](ISubmitHandler& h, BaseEventData& d) { h.OnSubmit(d); });
    }
    if ((selected = selected_.get()) && Input::GetKeyDown(KeyCode::Escape)) {
        BaseEventData cancel(this);
        ExecuteEvents::Execute<ICancelHandler>(selected, cancel, [](ICancelHandler& h, BaseEventData& d) { h.OnCancel(d); });
    }
}

}  // namespace vanta

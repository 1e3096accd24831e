/*
 * Provides the fixture and the event log on which the UI tests stand. UiHarness sizes the screen
 * and creates the event system, and its helpers build on one another: MakeCanvas gives a root,
 * MakeRect a placed child, and MakeImage a child that also records events. Recorders write
 * "name:event" lines into the fixture's one log, so a test can check the order of events across
 * several objects.
 */
#pragma once
// A small UI scene for tests: an 800x600 screen, an event system, overlay canvases, and a
// component that records every UI event it receives.
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/EngineHarness.h"

namespace vanta::test {

struct UiEventLog {
    std::vector<std::string> lines;
    std::vector<glm::vec2> dragDeltas;
    // Counts exact matches of the whole line, so the object name is part of the key, as in
    // "Box:click".
    int Count(const std::string& line) const {
        int n = 0;
        for (auto& l : lines) n += l == line;
        return n;
    }
};

class EventRecorder : public Behaviour,
                      public IPointerEnterHandler,
                      public IPointerExitHandler,
                      public IPointerDownHandler,
                      public IPointerUpHandler,
                      public IPointerClickHandler,
                      public IBeginDragHandler,
                      public IDragHandler,
                      public IEndDragHandler,
                      public IDropHandler,
                      public IScrollHandler {
public:
    // Not owned, and must outlive the recorder's last event. While it is null, events are still
    // received but nothing is recorded.
    UiEventLog* log = nullptr;
    void OnPointerEnter(PointerEventData&) override { Note("enter"); }
    void OnPointerExit(PointerEventData&) override { Note("exit"); }
    void OnPointerDown(PointerEventData&) override { Note("down"); }
    void OnPointerUp(PointerEventData&) override { Note("up"); }
    void OnPointerClick(PointerEventData&) override { Note("click"); }
    void OnBeginDrag(PointerEventData&) override { Note("beginDrag"); }
    void OnDrag(PointerEventData& data) override {
        Note("drag");
        if (log) log->dragDeltas.push_back(data.delta);
    }
    void OnEndDrag(PointerEventData&) override { Note("endDrag"); }
    // Adds the name of the dragged object, so dropping "Item" on "Slot" gives "Slot:drop<Item>". A
    // drop without a dragged object is written as "none".
    void OnDrop(PointerEventData& data) override {
        Note("drop<" + (data.pointerDrag ? data.pointerDrag->name() : std::string("none")) + ">");
    }
    void OnScroll(PointerEventData&) override { Note("scroll"); }

private:
    void Note(const std::string& what) {
        if (log) log->lines.push_back(name() + ":" + what);
    }
};

class UiHarness : public EngineHarness {
protected:
    UiHarness() {
        App().screenWidth = 800;
        App().screenHeight = 600;
        SceneObject::Create("EventSystem").AddComponent<EventSystem>();
    }
    // Leaves the screen at 1280x720, so that the size set in the constructor does not carry over
    // to later users of the application object.
    ~UiHarness() override {
        App().screenWidth = 1280;
        App().screenHeight = 720;
    }

    // An overlay canvas covering the screen, with a raycaster.
    Canvas& MakeCanvas(const std::string& name = "Canvas", int sortingOrder = 0) {
        auto& object = SceneObject::Create(name);
        auto& canvas = object.AddComponent<Canvas>();
        canvas.sortingOrder = sortingOrder;
        // The returned reference is ignored: the call is made so that the canvas object has a
        // RectTransform.
        RectTransform::Of(object);
        object.AddComponent<GraphicRaycaster>();
        return canvas;
    }

    // A child rect placed by its centre in parent-local pixels (the canvas's centre is 0,0).
    SceneObject& MakeRect(Transform& parent, const std::string& name, glm::vec2 centre, glm::vec2 size) {
        auto& object = SceneObject::Create(name);
        object.transform().SetParent(&parent, false);
        auto& rect = RectTransform::Of(object);
        rect.setSizeDelta(size);
        // The position means the centre only while anchors and pivot are in the middle. A test
        // that moves them has to set the position again.
        rect.setAnchoredPosition(centre);
        return object;
    }

    // An image with an event recorder; in screen pixels when placed on an 800x600 overlay canvas.
    Image& MakeImage(Transform& parent, const std::string& name, glm::vec2 screenCentre, glm::vec2 size) {
        // Shifts the origin from the screen's bottom left to the canvas centre: screen (100, 100)
        // becomes (-300, -200).
        auto& object = MakeRect(parent, name, screenCentre - glm::vec2(400, 300), size);
        auto& image = object.AddComponent<Image>();
        object.AddComponent<EventRecorder>().log = &events;
        return image;
    }

    // Shared by the recorders that MakeImage adds, which hold a pointer to it.
    UiEventLog events;
};

}  // namespace vanta::test

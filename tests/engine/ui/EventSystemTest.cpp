/*
 * Plays scripted mouse and touch input into small UI scenes and checks which objects receive the
 * pointer events. A test builds canvases and images with the harness, queues input on
 * Input::Script, where NextFrame separates the frames, and then calls Step to run them. Results
 * are read from the harness's event log, from click counters and from EventSystem::current. Input
 * has to be queued before the Step that plays it, and the log has to be cleared wherever a test
 * looks for the first press a second time.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"
#include "tests/engine/ui/UiTestSupport.h"

namespace vanta::test {
namespace {

using EventSystemTest = UiHarness;

// Returns the first recorded press as "Name:down". The fallback text matches no expected entry, so
// a failed comparison shows that nothing was pressed at all.
std::string FirstDown(const UiEventLog& log) {
    for (auto& line : log.lines) {
        // The size check also protects the subtraction: a line shorter than the suffix would wrap
        // the unsigned position around.
        if (line.size() > 5 && line.compare(line.size() - 5, 5, ":down") == 0) return line;
    }
    return "no press";
}

TEST_F(EventSystemTest, ScriptedClickOnButtonFiresOnClickOnce) {
    auto& canvas = MakeCanvas();
    auto& image = MakeImage(canvas.transform(), "Ok", {100, 100}, {80, 40});
    auto& button = image.gameObject().AddComponent<Button>();
    int clicks = 0;
    button.onClick.Add(Delegate<>(DelegateKey{&clicks}, [&] { ++clicks; }));

    // The image covers x 60 to 140 and y 80 to 120, so press and release both fall inside although
    // the pointer moved a little.
    Input::Script().Press({100, 100}).NextFrame().Release({105, 98});
    Step(3);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(events.Count("Ok:down"), 1);
    EXPECT_EQ(events.Count("Ok:up"), 1);

    // Press inside, release outside: no click.
    Input::Script().Press({100, 100}).NextFrame().Release({300, 300});
    Step(3);
    EXPECT_EQ(clicks, 1);

    // A button that is not interactable takes the press but does not click.
    button.interactable = false;
    Input::Script().Click({100, 100});
    Step(2);
    EXPECT_EQ(clicks, 1);
}

TEST_F(EventSystemTest, PressGoesToTheTopmostEligibleGraphic) {
    struct Case {
        const char* name;
        // Changes one condition of the standard scene, in which Above covers Below on a higher
        // canvas.
        std::function<void(Image& above, Canvas& aboveCanvas, Canvas& belowCanvas)> arrange;
        const char* expectedDown;
    };
    const Case cases[] = {
        {"drawn later wins", [](Image&, Canvas&, Canvas&) {}, "Above:down"},
        {"raycast target off falls through", [](Image& above, Canvas&, Canvas&) { above.raycastTarget = false; },
         "Below:down"},
        {"transparent still catches", [](Image& above, Canvas&, Canvas&) { above.color.a = 0.0f; }, "Above:down"},
        {"group not blocking raycasts", [](Image& above, Canvas&, Canvas&) {
             above.gameObject().AddComponent<CanvasGroup>().blocksRaycasts = false;
         }, "Below:down"},
        {"disabled group blocks as usual", [](Image& above, Canvas&, Canvas&) {
             // A disabled group has no say, so its blocksRaycasts = false is ignored and Above
             // catches the press again.
             auto& group = above.gameObject().AddComponent<CanvasGroup>();
             group.blocksRaycasts = false;
             group.setEnabled(false);
         }, "Above:down"},
        {"inactive object", [](Image& above, Canvas&, Canvas&) { above.gameObject().SetActive(false); }, "Below:down"},
        {"higher sorting order canvas wins", [](Image&, Canvas& aboveCanvas, Canvas& belowCanvas) {
             aboveCanvas.sortingOrder = 1;
             belowCanvas.sortingOrder = 5;
         }, "Below:down"},
        {"disabled canvas hides", [](Image&, Canvas& aboveCanvas, Canvas&) { aboveCanvas.setEnabled(false); },
         "Below:down"},
    };
    for (const auto& c : cases) {
        // The harness log outlives each case, and FirstDown would otherwise find a press from an
        // earlier one.
        events.lines.clear();
        auto& belowCanvas = MakeCanvas("BelowCanvas", 0);
        auto& aboveCanvas = MakeCanvas("AboveCanvas", 0);
        // Both canvases tie on order by default; the later canvas must come out on top, so give it
        // one order more unless the case sets its own.
        aboveCanvas.sortingOrder = 1;
        MakeImage(belowCanvas.transform(), "Below", {200, 200}, {100, 100});
        auto& above = MakeImage(aboveCanvas.transform(), "Above", {200, 200}, {100, 100});
        // Must come after the default sorting order is set, so that a case can override it.
        c.arrange(above, aboveCanvas, belowCanvas);
        // Both images span 150 to 250 on each axis, so the point hits both and only the rules
        // under test decide between them.
        Input::Script().Click({210, 190});
        Step(2);
        EXPECT_EQ(FirstDown(events), c.expectedDown) << c.name;
        // The canvases are removed at once; left behind, they would catch the next case's click.
        DestroyImmediate(&belowCanvas.gameObject());
        DestroyImmediate(&aboveCanvas.gameObject());
    }
}

TEST_F(EventSystemTest, SiblingDrawnLaterWinsWithinOneCanvas) {
    auto& canvas = MakeCanvas();
    MakeImage(canvas.transform(), "First", {200, 200}, {100, 100});
    auto& second = MakeImage(canvas.transform(), "Second", {200, 200}, {100, 100});
    Input::Script().Click({200, 200});
    Step(2);
    EXPECT_EQ(FirstDown(events), "Second:down");
    events.lines.clear();
    // The first sibling is drawn first and so lies underneath, which hands the same click to the
    // other image.
    second.transform().SetAsFirstSibling();
    Input::Script().Click({200, 200});
    Step(2);
    EXPECT_EQ(FirstDown(events), "First:down");
}

TEST_F(EventSystemTest, DragSequenceReportsDeltasAndDropsOnTarget) {
    auto& canvas = MakeCanvas();
    MakeImage(canvas.transform(), "Target", {500, 100}, {100, 100});
    MakeImage(canvas.transform(), "Piece", {100, 100}, {50, 50});

    // Five scripted frames: the press, a move of 4 units that is too small to count, a move that
    // starts the drag, a move onto Target, and the release there. One extra step lets everything
    // play out.
    Input::Script()
        .Press({100, 100}).NextFrame()
        .MoveMouse({104, 100}).NextFrame()   // under the drag threshold
        .MoveMouse({130, 100}).NextFrame()   // begins the drag
        .MoveMouse({500, 110}).NextFrame()
        .Release({500, 110});
    Step(6);

    std::vector<std::string> pieceEvents;
    for (auto& line : events.lines) {
        // Keeps only Piece's press and drag events; enter and exit depend on hovering and would
        // blur the order being checked.
        if (line.rfind("Piece:", 0) == 0 && line != "Piece:enter" && line != "Piece:exit") pieceEvents.push_back(line);
    }
    const std::vector<std::string> expected = {"Piece:down", "Piece:beginDrag", "Piece:drag", "Piece:drag",
                                               "Piece:up", "Piece:endDrag"};
    EXPECT_EQ(pieceEvents, expected);
    ASSERT_EQ(events.dragDeltas.size(), 2u);
    // Deltas are measured from the previous frame, not from the press: 130 - 104 = 26, where the
    // press point would give 30. The next one is 500 - 130 = 370 across and 110 - 100 = 10 up.
    EXPECT_EQ(events.dragDeltas[0], glm::vec2(26, 0));
    EXPECT_EQ(events.dragDeltas[1], glm::vec2(370, 10));
    // The release at (500, 110) lies inside Target, which spans 450 to 550 across. Target gets the
    // drop, Piece still gets its up and endDrag, and a press that became a drag is no click for
    // either.
    EXPECT_EQ(events.Count("Target:drop<Piece>"), 1);
    EXPECT_EQ(events.Count("Piece:click"), 0);
    EXPECT_EQ(events.Count("Target:click"), 0);
}

TEST_F(EventSystemTest, MovingThePointerSendsEnterAndExitAlongTheHierarchy) {
    auto& canvas = MakeCanvas();
    auto& panel = MakeImage(canvas.transform(), "Panel", {200, 200}, {200, 200});
    auto& child = MakeRect(panel.transform(), "Child", {-50, 0}, {40, 40});  // centre (150, 200)
    child.AddComponent<Image>();
    // The recorder is added by hand so that Child's events go into the same log as Panel's.
    child.AddComponent<EventRecorder>().log = &events;

    auto& script = Input::Script();
    // The four points lie on Panel alone, on Child, on Panel alone again, and outside both. Each
    // sits in its own frame, so every Step(1) below checks one move.
    script.MoveMouse({250, 250}).NextFrame().MoveMouse({150, 200}).NextFrame().MoveMouse({250, 200}).NextFrame().MoveMouse({600, 500});
    Step(1);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"Panel:enter"}));
    EXPECT_TRUE(EventSystem::current->IsPointerOverGameObject());
    Step(1);
    EXPECT_EQ(events.lines.back(), "Child:enter");
    EXPECT_EQ(events.Count("Panel:exit"), 0) << "moving onto a child stays inside the parent";
    Step(1);
    // Leaving Child for Panel ends with Child's exit; Panel was never left, so no new enter
    // follows it.
    EXPECT_EQ(events.lines.back(), "Child:exit");
    Step(1);
    EXPECT_EQ(events.lines.back(), "Panel:exit");
    EXPECT_FALSE(EventSystem::current->IsPointerOverGameObject());
}

TEST_F(EventSystemTest, TouchPressesBubbleToTheParentHandler) {
    auto& canvas = MakeCanvas();
    auto& buttonImage = MakeImage(canvas.transform(), "Button", {300, 300}, {100, 100});
    auto& button = buttonImage.gameObject().AddComponent<Button>();
    int clicks = 0;
    button.onClick.Add(Delegate<>(DelegateKey{&clicks}, [&] { ++clicks; }));
    // A label inside the button takes the hit; the click bubbles to the button.
    auto& label = MakeRect(buttonImage.transform(), "Label", {0, 0}, {50, 20});
    label.AddComponent<Image>();

    // Touches are tracked by id, so the queries below pass the same 3. The first step stops while
    // the finger is down; after the release that pointer is no longer over anything.
    Input::Script().TouchDown(3, {300, 300}).NextFrame().TouchUp(3, {300, 300});
    Step(1);
    EXPECT_TRUE(EventSystem::current->IsPointerOverGameObject(3));
    Step(2);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(EventSystem::current->IsPointerOverGameObject(3));
}

TEST_F(EventSystemTest, PressSelectsAndPressElsewhereDeselects) {
    auto& canvas = MakeCanvas();
    auto& image = MakeImage(canvas.transform(), "Ok", {100, 100}, {80, 40});
    auto& button = image.gameObject().AddComponent<Button>();
    // The second click lands on empty space one frame later, which lets the test look at the
    // selection between the two.
    Input::Script().Click({100, 100}).NextFrame().Click({700, 500});
    Step(1);
    EXPECT_EQ(EventSystem::current->currentSelectedGameObject(), &image.gameObject());
    EXPECT_TRUE(button.hasSelection());
    Step(1);
    EXPECT_EQ(EventSystem::current->currentSelectedGameObject(), nullptr);
    EXPECT_FALSE(button.hasSelection());
}

TEST_F(EventSystemTest, HandlerErrorIsLoggedAndOthersStillRun) {
    // Sits on the same object as the recorder, so both handle one press. The recorder must still
    // get its event, which means an exception ends one handler's call and not the whole dispatch.
    struct Throwing : Behaviour, IPointerDownHandler {
        void OnPointerDown(PointerEventData&) override { throw std::runtime_error("boom"); }
    };
    auto& canvas = MakeCanvas();
    auto& image = MakeImage(canvas.transform(), "Ok", {100, 100}, {80, 40});
    image.gameObject().AddComponent<Throwing>();
    Input::Script().Click({100, 100});
    Step(2);
    EXPECT_EQ(events.Count("Ok:down"), 1);
    EXPECT_TRUE(log.Contains(LogType::Exception, "boom"));
}

}  // namespace
}  // namespace vanta::test

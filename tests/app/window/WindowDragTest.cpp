// A mouse drag in the desktop window moves a Drag3D cube: SDL's real event queue, the window's
// pump into the engine's input, real physics picking the cube, the real Drag3D moving it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "app/window/SdlEvents.h"
#include "tests/toolkit/ToolkitFixture.h"
#include "toolkit/drag/Drag3D.h"

namespace toolkit_test {
namespace {

using vanta::host::WindowMetrics;

class WindowDragTest : public ToolkitTest {
protected:
    WindowDragTest() : sdlReady_(SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) {}
    ~WindowDragTest() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (sdlReady_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    void SetUp() override { ASSERT_TRUE(sdlReady_) << SDL_GetError(); }

    // The left button at a window pixel (top-left origin), as SDL reports it.
    static void PushButton(Uint32 type, glm::ivec2 at) {
        SDL_Event event{};
        event.type = type;
        event.button.which = 0;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = at.x;
        event.button.y = at.y;
        SDL_PushEvent(&event);
    }
    static void PushMotion(glm::ivec2 from, glm::ivec2 to) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.which = 0;
        event.motion.state = SDL_BUTTON_LMASK;
        event.motion.x = to.x;
        event.motion.y = to.y;
        event.motion.xrel = to.x - from.x;
        event.motion.yrel = to.y - from.y;
        SDL_PushEvent(&event);
    }
    // What the window does each frame: its events into the engine's input, then the frame.
    void WindowFrame(const WindowMetrics& metrics, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            EXPECT_EQ(vanta::host::PumpSdlEvents(metrics, Input::Feed()), vanta::host::EventOutcome::Continue);
            Step();
        }
    }
    // The window pixel showing a screen point (screen pixels of the drawable, bottom-left origin).
    static glm::ivec2 WindowPixelOf(glm::vec2 screen, const WindowMetrics& m) {
        const float sx = static_cast<float>(m.windowWidth) / static_cast<float>(m.drawableWidth);
        const float sy = static_cast<float>(m.windowHeight) / static_cast<float>(m.drawableHeight);
        return {static_cast<int>(screen.x * sx), static_cast<int>((static_cast<float>(m.drawableHeight) - screen.y) * sy)};
    }

    Recorder record;

private:
    bool sdlReady_ = false;
};

TEST_F(WindowDragTest, DraggingTheCubeMovesItWithThePointer) {
    struct Case {
        const char* what;
        WindowMetrics metrics;
    };
    const Case cases[] = {
        {"a window as large as its drawable", {800, 600, 800, 600}},
        {"a window at half the drawable's size (high density)", {400, 300, 800, 600}},
    };
    // Window pixels from the press point, y down; each is held until the cube has caught up
    // (Drag3D follows the pointer with a damped step).
    const glm::ivec2 moves[] = {{40, 0}, {90, -30}, {60, 50}};
    constexpr int kSettleFrames = 40;
    // The cube keeps its offset from the pointer; what is left of the damped chase is far below
    // this.
    constexpr float kTolerancePx = 0.5f;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowMetrics& m = c.metrics;
        const glm::vec2 drawablePerWindow(static_cast<float>(m.drawableWidth) / static_cast<float>(m.windowWidth),
                                          static_cast<float>(m.drawableHeight) / static_cast<float>(m.windowHeight));
        auto& cube = Cube("cube", glm::vec3(0.0f));
        auto& drag = cube.AddComponent<Drag3D>();
        record.lines.clear();
        record.Listen(drag.OnBeginDragAction, "begin");
        record.Listen(drag.OnDragAction, "drag");
        record.Listen(drag.OnEndDragAction, "end");
        WindowFrame(m);  // the component starts

        const glm::vec2 startScreen = ScreenOf(cube.transform().position());
        const glm::ivec2 press = WindowPixelOf(startScreen, m);
        PushButton(SDL_MOUSEBUTTONDOWN, press);
        WindowFrame(m);
        EXPECT_TRUE(record.lines.empty()) << "the press frame only takes the press";

        glm::ivec2 pointer = press;
        for (const glm::ivec2& move : moves) {
            const glm::ivec2 to = press + move;
            PushMotion(pointer, to);
            pointer = to;
            WindowFrame(m, kSettleFrames);
            const glm::vec2 expected = startScreen + glm::vec2(move) * drawablePerWindow * glm::vec2(1, -1);
            const glm::vec2 screen = ScreenOf(cube.transform().position());
            EXPECT_NEAR(screen.x, expected.x, kTolerancePx) << "after the move to " << move.x << ", " << move.y;
            EXPECT_NEAR(screen.y, expected.y, kTolerancePx) << "after the move to " << move.x << ", " << move.y;
            EXPECT_NEAR(cube.transform().position().z, 0.0f, 1e-3f) << "the drag stays in the cube's plane";
            EXPECT_TRUE(drag.isDragging());
        }

        PushButton(SDL_MOUSEBUTTONUP, pointer);
        WindowFrame(m);
        EXPECT_FALSE(drag.isDragging());
        const glm::vec3 dropped = cube.transform().position();
        // The pointer moving on after the release leaves the cube where it was dropped.
        PushMotion(pointer, pointer + glm::ivec2(-70, 20));
        WindowFrame(m, 5);
        EXPECT_EQ(cube.transform().position(), dropped);
        EXPECT_EQ(record.lines, (std::vector<std::string>{"begin", "drag", "drag", "drag", "end"}));

        DestroyImmediate(&cube);
        Step();
    }
}

}  // namespace
}  // namespace toolkit_test

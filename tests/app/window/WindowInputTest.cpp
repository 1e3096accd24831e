/*
 * Pushes synthetic SDL events through the real queue and checks what reaches the engine's input, a
 * UI button and a Lua component on the same object. The constructor builds the whole scene and
 * runs one frame; after that each WindowFrame pumps the queued events into Input and then steps
 * the engine, in that order. Clicks are counted twice, in the fixture's C++ counter and in a Lua
 * table, and the two must agree. The fixture changes the global application state and restores it
 * on destruction.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "app/window/SdlEvents.h"
#include "engine/core/Application.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "runtime/lua/LuaBehaviour.h"
#include "tests/runtime/lua/LuaHostFixture.h"

namespace LuaFramework::test {
namespace {

using vanta::host::WindowMetrics;

// An 800 x 600 screen with a button centred at (400, 300), 100 x 50, handled in C++ (onClick) and
// in Lua (a pointer component forwarding OnPointerClick); events go through SDL's real queue.
class WindowInputTest : public LuaHostFixture {
protected:
    // Saves the application state before the screen size is overwritten; the destructor puts this
    // copy back.
    WindowInputTest() : saved_(vanta::App()) {
        vanta::App().screenWidth = 800;
        vanta::App().screenHeight = 600;
        // The count lives on the ClickMe table itself, not on an instance made by New, so
        // LuaClicks can read it through require without holding the component's object.
        AddScript("Game/ClickMe.lua", R"(
            local ClickMe = { clicks = 0 }
            ClickMe.__index = ClickMe
            function ClickMe.New() return setmetatable({}, ClickMe) end
            function ClickMe:OnPointerClick(e) ClickMe.clicks = ClickMe.clicks + 1 end
            return ClickMe)");
        StartHost();
        // The result is only recorded here, because ASSERT macros cannot be used in a constructor;
        // SetUp turns a failure into a fatal one, which skips the test body.
        sdlReady_ = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
        vanta::SceneObject::Create("EventSystem").AddComponent<vanta::EventSystem>();
        auto& canvasObject = vanta::SceneObject::Create("Canvas");
        canvasObject.AddComponent<vanta::Canvas>();
        vanta::RectTransform::Of(canvasObject);
        canvasObject.AddComponent<vanta::GraphicRaycaster>();
        auto& object = vanta::SceneObject::Create("Button");
        // Kept inactive until its components are added and luaPath is set, so the object is
        // activated fully configured.
        object.SetActive(false);
        object.transform().SetParent(&canvasObject.transform(), false);
        vanta::RectTransform::Of(object).setSizeDelta({100, 50});
        object.AddComponent<vanta::Image>();
        auto& button = object.AddComponent<vanta::Button>();
        button.onClick.Add(vanta::Delegate<>(vanta::DelegateKey{&clicks}, [this] { ++clicks; }));
        object.AddComponent<LuaUGUIComponent>().luaPath = "Game/ClickMe";
        object.SetActive(true);
        Step();
    }
    ~WindowInputTest() override {
        // Events left in the queue would reach the next test, so they are dropped before the
        // subsystem closes. The quit runs only if the matching init succeeded.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (sdlReady_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
        vanta::Input::Reset();
        vanta::App() = saved_;
    }

    void SetUp() override { ASSERT_TRUE(sdlReady_) << SDL_GetError(); }

    // A left click at a window pixel (top-left origin), as SDL reports it.
    void PushClick(int x, int y) {
        // Press and release are queued together, so one pump sees the whole click.
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event event{};
            event.type = type;
            // Device 0 stands for an ordinary mouse, unlike SDL_TOUCH_MOUSEID, which SDL puts on
            // mouse events it makes from touches.
            event.button.which = 0;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.x = x;
            event.button.y = y;
            SDL_PushEvent(&event);
        }
    }
    // SDL gives finger positions as fractions of the window from 0 to 1, not as pixels. The finger
    // id is 3, yet the test reads the touch at index 0: ids are not indices.
    void PushFinger(Uint32 type, float x, float y) {
        SDL_Event event{};
        event.type = type;
        event.tfinger.fingerId = 3;
        event.tfinger.x = x;
        event.tfinger.y = y;
        SDL_PushEvent(&event);
    }
    // What the window does each frame: its events into the engine's input, then the frame.
    void WindowFrame(const WindowMetrics& metrics) {
        EXPECT_EQ(vanta::host::PumpSdlEvents(metrics, vanta::Input::Feed()), vanta::host::EventOutcome::Continue);
        Step();
    }
    long long LuaClicks() { return Eval("require('Game/ClickMe').clicks").AsInteger(); }

    int clicks = 0;

private:
    vanta::Application saved_;
    bool sdlReady_ = false;
};

TEST_F(WindowInputTest, ClickAtTheButtonsPixelReachesItsHandlerAndLua) {
    struct Case {
        const char* what;
        WindowMetrics metrics;
        int x, y;
        bool hits;
    };
    // In screen space, y up, the button covers x 350 to 450 and y 275 to 325. Window point (440,
    // 280) becomes y 600 - 280 = 320, inside; window y 270 and 330 become 330 and 270, both
    // outside. At half size (215, 145) doubles to (430, 290), which is y 310 and inside, while
    // undoubled its x of 215 misses.
    const Case cases[] = {
        {"inside, near the top edge (window y grows down)", {800, 600, 800, 600}, 440, 280, true},
        {"above the button", {800, 600, 800, 600}, 400, 270, false},
        {"below the button", {800, 600, 800, 600}, 400, 330, false},
        {"a window at half the drawable's size (high density)", {400, 300, 800, 600}, 215, 145, true},
        {"the same window point outside at full density", {800, 600, 800, 600}, 215, 145, false},
    };
    int expected = 0;
    for (const Case& c : cases) {
        PushClick(c.x, c.y);
        WindowFrame(c.metrics);
        // A running total, so a row that should miss also proves that the count did not move: 1,
        // 1, 1, 2, 2.
        expected += c.hits ? 1 : 0;
        EXPECT_EQ(clicks, expected) << c.what;
        EXPECT_EQ(LuaClicks(), expected) << c.what;
    }
}

TEST_F(WindowInputTest, TouchTapAndKeysArriveAsTheEngineSeesThem) {
    // A finger at the centre of the window taps the button through the simulated mouse.
    PushFinger(SDL_FINGERDOWN, 0.5f, 0.5f);
    WindowFrame({800, 600, 800, 600});
    EXPECT_EQ(vanta::Input::touchCount(), 1);
    EXPECT_EQ(vanta::Input::GetTouch(0).position, glm::vec2(400, 300)) << "normalised from the top left";
    PushFinger(SDL_FINGERUP, 0.5f, 0.5f);
    WindowFrame({800, 600, 800, 600});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(LuaClicks(), 1);
    // A tap quicker than a frame still begins before it ends, and clicks.
    PushFinger(SDL_FINGERDOWN, 0.5f, 0.5f);
    PushFinger(SDL_FINGERUP, 0.5f, 0.5f);
    WindowFrame({800, 600, 800, 600});
    // Both events arrived in one pump, but the release takes effect a frame later, so no click has
    // happened yet. The bare Step below completes it without any new event.
    EXPECT_EQ(clicks, 1);
    Step();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(LuaClicks(), 2);

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&key);
    WindowFrame({800, 600, 800, 600});
    EXPECT_TRUE(vanta::Input::GetKeyDown(vanta::KeyCode::Return));
    EXPECT_TRUE(vanta::Input::GetKey(vanta::KeyCode::Return));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // Pumped directly because WindowFrame expects Continue.
    EXPECT_EQ(vanta::host::PumpSdlEvents({800, 600, 800, 600}, vanta::Input::Feed()), vanta::host::EventOutcome::Quit);
}

}  // namespace
}  // namespace LuaFramework::test

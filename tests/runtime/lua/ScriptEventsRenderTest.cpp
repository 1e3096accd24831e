// The render events of a Lua render component, raised by the real renderer drawing offscreen
// through EGL: one row per event, with what raises it, the Lua function it calls and what that
// function's arguments show.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/core/Application.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Primitives.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/OffscreenContext.h"
#include "engine/render/gl/Renderer.h"
#include "engine/scene/SceneObject.h"
#include "runtime/lua/LuaBehaviour.h"
#include "tests/runtime/lua/LuaHostFixture.h"

namespace LuaFramework::test {
namespace {

// Notes "<object>:<function>:<argument>" for every render event; as a camera's post-process it
// inverts the image through the pixel API.
const char* kProbe = R"(
    local Probe = { heard = {} }
    Probe.__index = Probe
    function Probe.New() return setmetatable({}, Probe) end
    function Probe:Awake(obj) self.name = obj.name end
    local function note(self, event, argument) table.insert(Probe.heard, self.name .. ':' .. event .. ':' .. (argument or '')) end
    for _, event in ipairs({'OnBecameVisible', 'OnBecameInvisible', 'OnPreCull', 'OnPreRender', 'OnPostRender',
                            'OnWillRenderObject', 'OnRenderObject'}) do
        Probe[event] = function(self, ...) note(self, event, select('#', ...) > 0 and 'args' or nil) end
    end
    local function channels(c) return string.format('%d,%d,%d', c.r * 255 + 0.5, c.g * 255 + 0.5, c.b * 255 + 0.5) end
    function Probe:OnRenderImage(source, destination)
        local centre = source:GetPixel(math.floor(source.width / 2), math.floor(source.height / 2))
        note(self, 'OnRenderImage', string.format('%dx%d %s into %dx%d', source.width, source.height, channels(centre),
                                                  destination.width, destination.height))
        local pixels = source:GetPixels()
        for i, p in ipairs(pixels) do pixels[i] = { r = 1 - p.r, g = 1 - p.g, b = 1 - p.b, a = p.a } end
        destination:SetPixels(pixels)
    end
    return Probe)";

// Joins the Lua host to a renderer that draws each stepped frame offscreen. All probes write into
// one list on the script module, told apart by their object's name, and Heard empties that list
// between checks.
class ScriptEventsRenderTest : public LuaHostFixture {
protected:
    // The copy is taken after the base constructor ran, so it holds the temporary data paths.
    // Restoring it in the destructor undoes the screen size, and the base destructor then brings
    // back the original paths.
    ScriptEventsRenderTest() : savedApp_(vanta::App()) {
        // The image sizes in the rows and the pixel indexes below rely on 64 by 48.
        vanta::App().screenWidth = 64;
        vanta::App().screenHeight = 48;
        AddScript("Game/RenderProbe.lua", kProbe);
        AddScript("Game/BrokenEffect.lua", R"(
            local Broken = { calls = 0 }
            Broken.__index = Broken
            function Broken.New() return setmetatable({}, Broken) end
            function Broken:OnRenderImage(source, destination)
                Broken.calls = Broken.calls + 1
                destination:SetPixel(0, 0, { r = 1, g = 1, b = 1, a = 1 })
                error('the effect broke')
            end
            return Broken)");
        StartHost();
        // Each stage runs only if the one before succeeded, and setupError_ keeps the reason.
        // SetUp reports it, since a constructor cannot use ASSERT.
        context_ = vanta::gl::OffscreenContext::Create(setupError_);
        if (context_) renderer = vanta::gl::Renderer::Create(setupError_);
        if (renderer) renderer->Attach(engine());
    }
    ~ScriptEventsRenderTest() override {
        // The renderer has to go while its context still exists. Left to the members' own
        // destruction the order would be the reverse, as context_ is declared after renderer.
        renderer.reset();
        context_.reset();
        vanta::App() = savedApp_;
    }
    // A fatal failure here skips the test body, so the tests can use renderer without checking it.
    void SetUp() override { ASSERT_TRUE(renderer) << "no offscreen OpenGL: " << setupError_; }

    // The script goes on an inactive object so its path is set before it wakes.
    void Probe(vanta::SceneObject& object, const std::string& script = "Game/RenderProbe") {
        object.SetActive(false);
        object.AddComponent<LuaRenderComponent>().luaPath = script;
        object.SetActive(true);
    }
    // What Lua heard since the last call, one entry a line.
    std::string Heard() {
        // Run puts the joined list into a global because Eval takes only an expression. The probes
        // look up P.heard at every note, so later events go into the new table.
        Run("local P = require('Game/RenderProbe'); _G.__heard = table.concat(P.heard, '\\n'); P.heard = {}");
        return Eval("__heard").AsString();
    }

    std::unique_ptr<vanta::gl::Renderer> renderer;

private:
    vanta::Application savedApp_;
    std::unique_ptr<vanta::gl::OffscreenContext> context_;
    std::string setupError_;
};

// Every row draws its own frame and searches only what was heard during it, so each event has to
// occur exactly once per raise. The scene then stays in place for the pixel checks after the loop.
TEST_F(ScriptEventsRenderTest, EachRenderEventReachesLuaFromTheRenderer) {
    auto& cameraObject = vanta::SceneObject::Create("Camera");
    cameraObject.transform().setLocalPosition({0, 0, -10});
    auto& camera = cameraObject.AddComponent<vanta::Camera>();
    camera.clearFlags = vanta::CameraClearFlags::SolidColor;
    camera.backgroundColor = glm::vec4(0.2f, 0.4f, 0.6f, 1.0f);
    Probe(cameraObject);
    auto& cube = vanta::SceneObject::Create("Cube");
    // Large enough to cover the image's centre, the pixel that the OnRenderImage row reads.
    cube.transform().setLocalScale(glm::vec3(3.0f));
    cube.AddComponent<vanta::MeshFilter>().sharedMesh = vanta::CreatePrimitiveMesh(vanta::PrimitiveType::Cube);
    // Unlit, so the cube shows as pure 255,0,0 whatever the lighting.
    auto red = std::make_shared<vanta::Material>("Unlit/Color");
    red->setColor({1, 0, 0, 1});
    cube.AddComponent<vanta::MeshRenderer>().sharedMaterials = {red};
    Probe(cube);

    const std::function<void()> drawAFrame = [&] { Step(); };
    const std::function<void()> moveTheCubeAway = [&] {
        cube.transform().setLocalPosition({0, 400, 0});
        Step();
    };
    struct Row {
        const char* event;
        const char* raisedBy;
        const std::function<void()>& raise;
        const char* object;
        const char* function;
        std::string argument;  // as the probe notes it; empty: called without arguments
    };
    // The order matters: the cube becomes visible only in the first frame, so that row leads, and
    // the row that moves it away comes last because the image row needs red in the centre.
    const Row rows[] = {
        {"OnBecameVisible", "the first frame with the cube in the camera's view", drawAFrame, "Cube", "OnBecameVisible", ""},
        {"OnPreCull", "the camera's pass", drawAFrame, "Camera", "OnPreCull", ""},
        {"OnWillRenderObject", "the camera drawing the cube", drawAFrame, "Cube", "OnWillRenderObject", ""},
        {"OnPreRender", "the camera's pass", drawAFrame, "Camera", "OnPreRender", ""},
        {"OnRenderObject", "the camera having drawn the scene", drawAFrame, "Cube", "OnRenderObject", ""},
        {"OnPostRender", "the camera's pass", drawAFrame, "Camera", "OnPostRender", ""},
        {"OnRenderImage", "the camera's post-process", drawAFrame, "Camera", "OnRenderImage",
         "64x48 255,0,0 into 64x48"},
        {"OnBecameInvisible", "the cube moved out of every view", moveTheCubeAway, "Cube", "OnBecameInvisible", ""},
    };
    for (const Row& row : rows) {
        // Drops what earlier rows left behind.
        Heard();
        row.raise();
        const std::string heard = "\n" + Heard() + "\n";
        // The line breaks on both sides force a match of the whole line: "Cube:OnPreCull:" does
        // not match an entry that goes on with "args".
        const std::string entry = "\n" + std::string(row.object) + ":" + row.function + ":" + row.argument + "\n";
        auto first = heard.find(entry);
        EXPECT_NE(first, std::string::npos) << row.event << " raised by " << row.raisedBy << "; heard:" << heard;
        // Starting one past the match skips only its leading line break. The trailing one can
        // still open the next entry, so two equal lines in a row are found.
        EXPECT_EQ(heard.find(entry, first + 1), std::string::npos) << row.event << " once a frame; heard:" << heard;
    }

    // Lua's destination is the camera's image in the frame: the inverted background (and cube).
    vanta::ScreenPixels frame = renderer->ReadFrame();
    // One minus each background channel: 0.2, 0.4, 0.6 become 0.8, 0.6, 0.4. The last row has
    // moved the cube away, so only background is drawn.
    const vanta::Color32 inverted = vanta::Color32::FromFloat({0.8f, 0.6f, 0.4f, 1.0f});
    EXPECT_EQ(frame.pixels[0], inverted);
    cube.transform().setLocalPosition({0, 0, 0});
    Step();
    frame = renderer->ReadFrame();
    // Index 24 * 64 + 32 = 1568 is row 24, column 32, the middle of the image; inverted red gives
    // 0,255,255.
    EXPECT_EQ(frame.pixels[24 * 64 + 32], (vanta::Color32{0, 255, 255, 255}));
    // Lua read the source (one read back of the camera's image) and wrote every destination pixel.
    EXPECT_EQ(renderer->stats().imageFetches, 1);
}

// There is no cube here, so every pixel the script does not touch must show the plain background.
TEST_F(ScriptEventsRenderTest, AnEffectThatFailsIsLoggedAndLeavesTheCameraImageAsDrawn) {
    auto& cameraObject = vanta::SceneObject::Create("Camera");
    auto& camera = cameraObject.AddComponent<vanta::Camera>();
    camera.clearFlags = vanta::CameraClearFlags::SolidColor;
    camera.backgroundColor = glm::vec4(0.2f, 0.4f, 0.6f, 1.0f);
    Probe(cameraObject, "Game/BrokenEffect");
    // Two frames, to show that the first error does not stop the second call; the script counts
    // before it raises, so calls reaches 2.
    Step(2);
    EXPECT_EQ(Eval("require('Game/BrokenEffect').calls").AsNumber(-1), 2.0) << "the component stays bound";
    EXPECT_TRUE(log.Contains("the effect broke"));
    // The destination started as the camera's image: only what Lua wrote before failing differs.
    vanta::ScreenPixels frame = renderer->ReadFrame();
    // Written by the script just before its error, so the write survives it.
    EXPECT_EQ(frame.pixels[0], (vanta::Color32{255, 255, 255, 255}));
    // Row 5, column 5, which the script never wrote: the colour is the background as drawn, not an
    // empty image.
    EXPECT_EQ(frame.pixels[5 * 64 + 5], vanta::Color32::FromFloat({0.2f, 0.4f, 0.6f, 1.0f}));
}

}  // namespace
}  // namespace LuaFramework::test

// Render events from headless frame builds: visibility from culling against every camera, the
// camera events around each pass, and culled draw lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameDrawList.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Primitives.h"
#include "engine/render/RenderEvents.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"

namespace vanta::test {
namespace {

// Notes each render event its object hears as "<object>:<event>".
class EventRecorder : public Behaviour, public RenderEventListener {
public:
    // While this is null, Note skips the journal but still calls onEvent; Listen points it at the
    // fixture's journal.
    std::vector<std::string>* journal = nullptr;
    bool wantsImage = false;
    int images = 0;
    // Runs inside the engine's own callback, after the journal entry is written, so it can move,
    // recolour or destroy objects in the middle of a frame build.
    std::function<void(const std::string&)> onEvent;

    void OnBecameVisible() override { Note("visible"); }
    void OnBecameInvisible() override { Note("invisible"); }
    void OnPreCull() override { Note("precull"); }
    void OnPreRender() override { Note("prerender"); }
    void OnPostRender() override { Note("postrender"); }
    void OnWillRenderObject() override { Note("willrender"); }
    void OnRenderObject() override { Note("renderobject"); }
    bool WantsRenderImage() const override { return wantsImage; }
    // Counted, not journalled, so the event order in the journal stays the same whether or not an
    // image pass runs.
    void OnRenderImage(const std::shared_ptr<RenderTexture>&, const std::shared_ptr<RenderTexture>&) override {
        ++images;
    }

private:
    void Note(const std::string& what) {
        if (journal) journal->push_back(gameObject().name() + ":" + what);
        if (onEvent) onEvent(what);
    }
};

// Fixes the screen at 160 by 120, the 4:3 aspect that the view widths in the tests are worked out
// from. The application state is shared, so the constructor copies it before changing it and the
// destructor puts it back.
class RenderEventsTest : public EngineHarness {
protected:
    RenderEventsTest() : saved_(App()) {
        App().screenWidth = 160;
        App().screenHeight = 120;
    }
    ~RenderEventsTest() override { App() = saved_; }

    // A camera at (x, 0, -10) looking along +Z.
    Camera& MakeCamera(const std::string& name, float x, float depth = 0.0f) {
        auto& object = SceneObject::Create(name);
        object.transform().setLocalPosition({x, 0.0f, -10.0f});
        auto& camera = object.AddComponent<Camera>();
        // Passes are ordered by depth, lowest first, and this decides a camera's index in
        // FrameDrawList::cameras.
        camera.depth = depth;
        return camera;
    }
    MeshRenderer& MakeCube(const std::string& name, glm::vec3 position) {
        auto& object = SceneObject::Create(name);
        object.transform().setLocalPosition(position);
        object.AddComponent<MeshFilter>().sharedMesh = CreatePrimitiveMesh(PrimitiveType::Cube);
        auto& renderer = object.AddComponent<MeshRenderer>();
        // Each cube gets a material of its own, so recolouring one leaves the others as they were.
        // One material also means one draw in each pass that sees the cube.
        renderer.sharedMaterials = {std::make_shared<Material>("Unlit/Color")};
        return renderer;
    }
    EventRecorder& Listen(SceneObject& object) {
        auto& recorder = object.AddComponent<EventRecorder>();
        recorder.journal = &journal;
        return recorder;
    }
    // Runs a whole frame build, events included. The same builder serves every frame of a test,
    // while the list starts empty each time.
    FrameDrawList Build() {
        FrameDrawList list;
        builder.Build(engine(), list);
        return list;
    }
    // The visibility events of one object in the journal, which is cleared.
    std::vector<std::string> TakeVisibility(const std::string& object) {
        std::vector<std::string> out;
        for (const auto& entry : journal) {
            // The size plus one skips the name and the colon: "Cube:visible" is cut at 5 and gives
            // "visible". Entries of other objects and other events are dropped with the clear
            // below.
            if (entry == object + ":visible" || entry == object + ":invisible") out.push_back(entry.substr(object.size() + 1));
        }
        journal.clear();
        return out;
    }
    // Matches by the renderer's address and looks at the opaque draws only.
    static std::size_t DrawsOf(const CameraPass& pass, const Renderer& renderer) {
        std::size_t count = 0;
        for (const MeshDraw& draw : pass.opaque) count += draw.renderer == &renderer ? 1 : 0;
        return count;
    }

    FrameBuilder builder;
    std::vector<std::string> journal;

private:
    Application saved_;
};

// Takes one cube through a chain of changes. Its events must follow the answer to "does at least
// one camera see it", not what each camera sees, and isVisible must agree after every step.
TEST_F(RenderEventsTest, VisibilityChangesOnceWhenNoCameraOrAnyCameraSeesTheRenderer) {
    Camera& left = MakeCamera("Left", -20.0f);
    Camera& right = MakeCamera("Right", 20.0f, 1.0f);
    MeshRenderer& cube = MakeCube("Cube", {-20.0f, 0.0f, 0.0f});
    SceneObject& object = cube.gameObject();
    Listen(object);

    struct Row {
        const char* what;
        std::function<void()> change;
        // An event repeated on the second, unchanged frame would be listed twice and fail the
        // comparison.
        std::vector<std::string> events;  // over two frames
        bool visible;
    };
    // The order of the rows matters, as each starts from the scene the one before left behind. In
    // the second row the cube jumps from one camera's view to the other's between two builds, so
    // some camera sees it in both and no event is due.
    const Row rows[] = {
        {"first frame in the left view", [] {}, {"visible"}, true},
        {"moved to the right camera's view", [&] { object.transform().setLocalPosition({20, 0, 0}); }, {}, true},
        {"moved out of every view", [&] { object.transform().setLocalPosition({0, 500, 0}); }, {"invisible"}, false},
        {"back into the right view", [&] { object.transform().setLocalPosition({20, 0, 0}); }, {"visible"}, true},
        {"behind the right camera", [&] { object.transform().setLocalPosition({20, 0, -30}); }, {"invisible"}, false},
        {"back in front", [&] { object.transform().setLocalPosition({20, 0, 0}); }, {"visible"}, true},
        {"on a layer the right camera masks out", [&] {
             // The mask loses bit 3 and keeps the others. The cube still stands in the right
             // camera's view, so only the mask can hide it. The left camera's mask is not touched,
             // which is why moving that camera here in the next row brings the cube back.
             object.setLayer(3);
             right.cullingMask = ~(1 << 3);
         }, {"invisible"}, false},
        {"the left camera turned to it", [&] { left.transform().setLocalPosition({20, 0, -10}); }, {"visible"}, true},
        {"its renderer disabled", [&] { cube.setEnabled(false); }, {"invisible"}, false},
        {"enabled again", [&] { cube.setEnabled(true); }, {"visible"}, true},
    };
    for (const Row& row : rows) {
        row.change();
        Build();
        Build();
        EXPECT_EQ(TakeVisibility("Cube"), row.events) << row.what;
        EXPECT_EQ(cube.isVisible(), row.visible) << row.what;
    }
}

TEST_F(RenderEventsTest, EachCameraDrawsOnlyWhatIsInsideItsView) {
    MakeCamera("Left", -20.0f);
    MakeCamera("Right", 20.0f, 1.0f);
    MeshRenderer& onLeft = MakeCube("OnLeft", {-20.0f, 0.0f, 0.0f});
    MeshRenderer& onRight = MakeCube("OnRight", {20.0f, 0.0f, 0.0f});
    // Its centre outside the left view (half 7.7 wide at that distance), its box reaching in: drawn.
    MeshRenderer& edge = MakeCube("Edge", {-28.4f, 0.0f, 0.0f});
    // At scale 2 the box spans x from -29.4 to -27.4. The view's left edge at that distance is -20
    // - 7.7 = -27.7, so 0.3 of the box is inside although its centre is not.
    edge.transform().setLocalScale(glm::vec3(2.0f));
    FrameDrawList list = Build();
    ASSERT_EQ(list.cameras.size(), 2u);
    EXPECT_EQ(DrawsOf(list.cameras[0], onLeft), 1u);
    EXPECT_EQ(DrawsOf(list.cameras[0], onRight), 0u);
    EXPECT_EQ(DrawsOf(list.cameras[0], edge), 1u);
    EXPECT_EQ(DrawsOf(list.cameras[1], onLeft), 0u);
    EXPECT_EQ(DrawsOf(list.cameras[1], onRight), 1u);

    // An orthographic view is a box: 5 units up and down, 6.67 to the sides at this aspect.
    Camera& flat = MakeCamera("Flat", 100.0f, 2.0f);
    flat.orthographic = true;
    flat.orthographicSize = 5.0f;
    // Spans 105 to 106, within the right side at 100 + 6.67 = 106.67. Its distance of 510 units
    // from the camera must not change that, since an orthographic view does not widen.
    MeshRenderer& inside = MakeCube("Inside", {105.5f, 0.0f, 500.0f});
    // Spans 107 to 108, just past 106.67. A perspective view half 7.7 wide would reach 107.7 and
    // draw it, so this also shows that the orthographic flag is used.
    MeshRenderer& beside = MakeCube("Beside", {107.5f, 0.0f, 0.0f});
    list = Build();
    ASSERT_EQ(list.cameras.size(), 3u);
    EXPECT_EQ(DrawsOf(list.cameras[2], inside), 1u);
    EXPECT_EQ(DrawsOf(list.cameras[2], beside), 0u);
}

TEST_F(RenderEventsTest, CameraEventsSurroundEachPassInDrawingOrder) {
    // Made before "First" but with the higher depth, so the expected order can only come from
    // depth and not from creation.
    Listen(MakeCamera("Second", 0.0f, 1.0f).gameObject()).wantsImage = true;
    Listen(MakeCamera("First", 0.0f, 0.0f).gameObject());
    Listen(MakeCube("Ball", {0.0f, 0.0f, 0.0f}).gameObject());
    Listen(SceneObject::Create("Empty"));
    Listen(MakeCube("Far", {0.0f, 800.0f, 0.0f}).gameObject());
    Build();
    // Every listener hears OnRenderObject after each pass, in the order the listeners were made.
    const std::vector<std::string> everyone = {"Second:renderobject", "First:renderobject", "Ball:renderobject",
                                               "Empty:renderobject", "Far:renderobject"};
    // All cameras hear OnPreCull before any visibility event or pass. Then each pass runs
    // will-render for what it draws, pre-render, render-object for everyone, and post-render.
    // "Far" is out of view and "Empty" has no renderer, so they hear only OnRenderObject.
    std::vector<std::string> expected = {"First:precull", "Second:precull", "Ball:visible",
                                         "Ball:willrender", "First:prerender"};
    expected.insert(expected.end(), everyone.begin(), everyone.end());
    expected.insert(expected.end(), {"First:postrender", "Ball:willrender", "Second:prerender"});
    expected.insert(expected.end(), everyone.begin(), everyone.end());
    expected.push_back("Second:postrender");
    EXPECT_EQ(journal, expected);
    // Without a drawing backend there is no image to post-process.
    EXPECT_EQ(SceneObject::Find("Second")->GetComponent<EventRecorder>()->images, 0);

    journal.clear();
    Build();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "Ball:visible"), 0);
    // Ball was visible in the last frame too, so no new visible event comes, but
    // OnWillRenderObject is still sent once for each of the two cameras.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "Ball:willrender"), 2);
}

TEST_F(RenderEventsTest, ListenersChangeWhatTheirCameraCullsAndDraws) {
    Camera& camera = MakeCamera("Camera", 0.0f);
    MeshRenderer& cube = MakeCube("Cube", {0.0f, 0.0f, 0.0f});
    // The camera turns away in its OnPreCull: that frame's culling already sees the new view.
    Listen(camera.gameObject()).onEvent = [&](const std::string& what) {
        if (what == "precull") camera.transform().setLocalPosition({0, 300, -10});
    };
    Build();
    EXPECT_FALSE(cube.isVisible());
    EXPECT_TRUE(TakeVisibility("Cube").empty());

    // The object's OnWillRenderObject recolours it for the draw of that frame.
    camera.gameObject().GetComponent<EventRecorder>()->onEvent = nullptr;
    // Undoes the move made by the first listener, which had to be removed first or the next
    // OnPreCull would turn the camera away again.
    camera.transform().setLocalPosition({0, 0, -10});
    Listen(cube.gameObject()).onEvent = [&](const std::string& what) {
        // The colour in the draw list is read after this event, so the change shows in the same
        // frame and not one later.
        if (what == "willrender") cube.sharedMaterials[0]->setColor({0, 1, 0, 1});
    };
    FrameDrawList list = Build();
    ASSERT_EQ(list.cameras.size(), 1u);
    ASSERT_EQ(list.cameras[0].opaque.size(), 1u);
    EXPECT_EQ(list.cameras[0].opaque[0].color, glm::vec4(0, 1, 0, 1));

    // A listener that destroys a culled renderer before its draw is taken leaves the frame without it.
    cube.gameObject().GetComponent<EventRecorder>()->onEvent = nullptr;
    MeshRenderer& killer = MakeCube("Killer", {0.0f, 0.0f, 0.0f});
    // A Ref gives null once its object is destroyed, so the listener can be called again without
    // reaching a dead renderer. The plain reference cube must not be used after the build below.
    Ref<MeshRenderer> victim(&cube);
    Listen(killer.gameObject()).onEvent = [victim](const std::string& what) {
        if (MeshRenderer* alive = victim.get(); alive && what == "willrender") DestroyImmediate(&alive->gameObject());
    };
    // Renderers are culled in the order they were enabled: the cube after the killer.
    cube.setEnabled(false);
    cube.setEnabled(true);
    list = Build();
    ASSERT_EQ(list.cameras[0].opaque.size(), 1u);
    EXPECT_EQ(list.cameras[0].opaque[0].renderer, &killer);

    // A later camera's OnPreCull destroying what an earlier camera already culled: no pass draws it.
    Ref<MeshRenderer> second(&killer);
    // Depth 5 puts this camera second, so its OnPreCull comes after that of "Camera". The killer
    // is destroyed there, and both passes must end up empty.
    Listen(MakeCamera("Later", 0.0f, 5.0f).gameObject()).onEvent = [second](const std::string& what) {
        if (MeshRenderer* alive = second.get(); alive && what == "precull") DestroyImmediate(&alive->gameObject());
    };
    list = Build();
    ASSERT_EQ(list.cameras.size(), 2u);
    EXPECT_TRUE(list.cameras[0].opaque.empty());
    EXPECT_TRUE(list.cameras[1].opaque.empty());
}

}  // namespace
}  // namespace vanta::test

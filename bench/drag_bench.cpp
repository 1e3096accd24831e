// One Drag3D frame with a Circle hover query over 1,000 static colliders, on the engine's real path
// (scripted pointer move, Engine::Step: input, the event system, Drag3D's Update, the physics
// sync of the moved object, the overlap query), against the same work done directly on Bullet: the
// same screen/world conversions, moving the dragged object's collision object, one sphere contact
// test, and the world's fixed step when one is due (0.02 s steps at 60 frames a second), with
// Bullet's defaults. The difference is the engine frame and our layer together.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RegisterPhysics.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/EventSystem.h"
#include "toolkit/drag/Drag3D.h"

namespace {

using namespace vanta;

// Both benchmarks place this many static boxes, so the two timings describe the same scene.
constexpr int kStatic = 1000;

// The fixed seed gives both benchmarks the same positions within one build. x and y spread over
// -30 to 30 and z over 5 to 40, so a box with half extent 0.5 comes no nearer than z = 4.5, while
// the dragged object starts at the origin.
std::vector<glm::vec3> Statics() {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-30.0f, 30.0f), depth(5.0f, 40.0f);
    std::vector<glm::vec3> out;
    for (int i = 0; i < kStatic; ++i) out.emplace_back(spread(random), spread(random), depth(random));
    return out;
}

void BM_Drag3DFrameOurs(benchmark::State& state) {
    Log::SetEchoToStderr(false);
    // The manual clock fixes the frame time at 1/60 s, so the simulated time per frame doesn't
    // depend on how fast the benchmark runs.
    Engine engine(std::make_unique<ManualClock>(1.0 / 60.0));
    App().screenWidth = 800;
    App().screenHeight = 600;
    SceneObject::Create("EventSystem").AddComponent<EventSystem>();
    auto& eye = SceneObject::Create("Main Camera");
    eye.setTag("MainCamera");
    eye.transform().setPosition({0, 0, -10});
    auto& camera = eye.AddComponent<Camera>();
    for (const glm::vec3& at : Statics()) {
        auto& object = SceneObject::Create("static");
        object.transform().setPosition(at);
        object.AddComponent<BoxCollider>();
    }
    auto& cube = SceneObject::Create("cube");
    cube.AddComponent<BoxCollider>();
    auto& drag = cube.AddComponent<Drag3D>();
    drag.sendHoverEvent = true;
    // Matches the radius of the sphere probe in the raw benchmark; change both together or the two
    // queries stop being comparable.
    drag.triggerRadius = 1.0f;
    int hovers = 0;
    drag.OnHoverColliderAction.Add(Delegate<Drag3D*, std::vector<Collider*>>(
        DelegateKey{&hovers, {1, 0}}, [&hovers](Drag3D*, std::vector<Collider*> found) { hovers += static_cast<int>(found.size()); }));
    // The cube's position is never set, so the projected origin is the screen point where the
    // press should hit it.
    glm::vec2 pointer(camera.WorldToScreenPoint(glm::vec3(0.0f)));
    Input::Script().Press(pointer);
    // These frames run before timing starts, so handling the press isn't counted in the measured
    // loop.
    engine.Step(2);
    float t = 0.0f;
    for (auto _ : state) {
        t += 0.05f;
        // The offset is taken from the press point, not from the last position, so the pointer
        // circles on an ellipse and can't drift away. At t = 0.05 the offset is about (10, 150)
        // pixels, and one lap takes about 126 iterations.
        Input::Script().MoveMouse(pointer + glm::vec2(200.0f * std::sin(t), 150.0f * std::cos(t)));
        engine.Step();
    }
    benchmark::DoNotOptimize(hovers);
    Input::Script().Release(pointer);
    engine.Step();
}

void BM_Drag3DFrameRaw(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    // The world keeps raw pointers to these objects. Holding each through a unique_ptr keeps its
    // address fixed while the vector grows.
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    for (const glm::vec3& at : Statics()) {
        objects.push_back(std::make_unique<btCollisionObject>());
        objects.back()->setCollisionShape(&box);
        objects.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
        // Static objects are masked out of each other's pairs. The dragged object gets the same
        // filter, so moving it creates no pairs with the 1,000 boxes, yet the probe's default
        // filter in contactTest still accepts them all.
        world.addCollisionObject(objects.back().get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }
    btCollisionObject dragged;
    dragged.setCollisionShape(&box);
    world.addCollisionObject(&dragged, btBroadphaseProxy::StaticFilter,
                             btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);

    Log::SetEchoToStderr(false);
    // This engine exists only to supply the camera conversions. It is never stepped, so no engine
    // frame enters the raw timing.
    Engine engine(std::make_unique<ManualClock>(1.0 / 60.0));
    App().screenWidth = 800;
    App().screenHeight = 600;
    auto& eye = SceneObject::Create("Main Camera");
    eye.transform().setPosition({0, 0, -10});
    auto& camera = eye.AddComponent<Camera>();
    glm::vec2 pointer(camera.WorldToScreenPoint(glm::vec3(0.0f)));
    glm::vec3 position(0.0f);
    float follow = 0.3f, t = 0.0f;
    double accumulated = 0.0;
    int hovers = 0;
    // Gathers the distinct objects touching the probe. Bullet calls it once per contact point and
    // may pass the pair in either order, hence the comparison with probe and the search for
    // duplicates.
    struct Collect : btCollisionWorld::ContactResultCallback {
        const btCollisionObject* probe = nullptr;
        std::vector<const btCollisionObject*> found;
        btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int,
                                 const btCollisionObjectWrapper* b, int, int) override {
            const btCollisionObject* other = a->getCollisionObject() == probe ? b->getCollisionObject() : a->getCollisionObject();
            if (std::find(found.begin(), found.end(), other) == found.end()) found.push_back(other);
            return 0;
        }
    };
    for (auto _ : state) {
        // Carries unused frame time forward. The first frame holds 0.0167 s and takes no step; the
        // second reaches 0.0333 s, takes one and leaves 0.0133 s. With zero as the maximum
        // substeps, Bullet advances once by exactly the time passed in.
        accumulated += 1.0 / 60.0;
        while (accumulated >= 0.02) {
            accumulated -= 0.02;
            world.stepSimulation(0.02f, 0, 0.02f);
        }
        t += 0.05f;
        glm::vec2 at = pointer + glm::vec2(200.0f * std::sin(t), 150.0f * std::cos(t));
        const glm::vec3 screen = camera.WorldToScreenPoint(position);
        // Reusing the object's own screen depth keeps the goal at the same distance from the
        // camera, so only the pointer moves it.
        const glm::vec3 goal = camera.ScreenToWorldPoint(glm::vec3(at, screen.z));
        // The object covers 31% of the remaining distance in the first frame and a little more in
        // each later one. After about 70 frames it lands on the goal directly, and the min below
        // stops rounding from overshooting it.
        if (follow < 1.0f) follow += 0.01f;
        position += (goal - position) * std::min(follow, 1.0f);
        dragged.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(position.x, position.y, position.z)));
        // Setting the transform doesn't refresh the broadphase bounds. Without this call the
        // contact test could look for the object where it was before the move.
        world.updateSingleAabb(&dragged);
        btSphereShape sphere(1.0f);
        btCollisionObject probe;
        probe.setCollisionShape(&sphere);
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(position.x, position.y, position.z)));
        Collect callback;
        callback.probe = &probe;
        world.contactTest(&probe, callback);
        hovers += static_cast<int>(callback.found.size());
    }
    benchmark::DoNotOptimize(hovers);
    // The objects were declared after the world and are destroyed before it, so they must be taken
    // out first or the world's destructor would follow dangling pointers.
    world.removeCollisionObject(&dragged);
    for (auto& object : objects) world.removeCollisionObject(object.get());
}

BENCHMARK(BM_Drag3DFrameOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Drag3DFrameRaw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

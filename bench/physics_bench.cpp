// The physics module on the engine's real path against the same work done directly on Bullet:
//  - a fixed step with 200 falling dynamic bodies over 1,000 static colliders (Engine::Step on a
//    manual clock of one fixed step, against stepSimulation plus reading the 200 poses back);
//  - 1,000 RaycastAll (hits sorted nearest first) over 1,000 colliders, against rayTest with the
//    all-hits callback and the same sort;
//  - 1,000 OverlapSphere over 1,000 colliders, against contactTest with a probe sphere.
// Both sides of each pair use the same seeded scene. Compare the ours/raw ratios.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/SceneObject.h"

namespace {

using namespace vanta;

// The collider, body and query counts, shared by both sides. One benchmark iteration of a query
// test runs kQueries queries, so a time of 500 microseconds means 500 nanoseconds per query.
constexpr int kStatic = 1000;
constexpr int kDynamic = 200;
constexpr int kQueries = 1000;

struct Placement {
    std::vector<glm::vec3> statics, dynamics;
    std::vector<glm::vec3> rayOrigins, rayDirections, spheres;
};

// Draws every random value the benchmarks need from one seeded generator. The loops share that
// generator, so changing a count or the order of the draws moves everything generated after it.
Placement MakePlacement() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-40.0f, 40.0f), height(0.0f, 3.0f), up(5.0f, 25.0f);
    Placement p;
    for (int i = 0; i < kStatic; ++i) p.statics.emplace_back(spread(random), height(random), spread(random));
    // Halving the spread drops the bodies within 20 units of the centre, from heights 5 to 25,
    // which is above the static boxes whose centres reach 3 at most.
    for (int i = 0; i < kDynamic; ++i) p.dynamics.emplace_back(spread(random) * 0.5f, up(random), spread(random) * 0.5f);
    for (int i = 0; i < kQueries; ++i) {
        p.rayOrigins.emplace_back(spread(random), 30.0f, spread(random));
        // Before normalizing, x and z stay within 0.4 of zero, so every ray points steeply down.
        // Even the most slanted one has y near -0.87 and falls about 87 units over its length of
        // 100, well past the ground from its start at height 30.
        p.rayDirections.push_back(glm::normalize(glm::vec3(spread(random) * 0.01f, -1.0f, spread(random) * 0.01f)));
        p.spheres.emplace_back(spread(random), height(random), spread(random));
    }
    return p;
}

const Placement& Scene() {
    // Built on the first call and kept for the whole run, so both sides and all repeats read
    // identical positions, and references to it stay valid.
    static const Placement placement = MakePlacement();
    return placement;
}

// ---- ours

struct OurWorld {
    std::unique_ptr<Engine> engine;
    // Builds the scene and runs one frame before any timing starts. The query benchmarks pass
    // false, so their rays and spheres meet only colliders that stay put.
    explicit OurWorld(bool dynamics) {
        Log::SetEchoToStderr(false);
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>(0.02));
        auto& ground = SceneObject::Create("ground");
        ground.transform().setPosition({0, -1, 0});
        // This is the full size, where Bullet takes half extents: 100 x 2 x 100 here is (50, 1,
        // 50) in RawWorld. Centred at y = -1, its top face lies at y = 0.
        ground.AddComponent<BoxCollider>().size = {100, 2, 100};
        for (const glm::vec3& at : Scene().statics) {
            auto& object = SceneObject::Create("static");
            object.transform().setPosition(at);
            object.AddComponent<BoxCollider>();
        }
        if (dynamics) {
            for (const glm::vec3& at : Scene().dynamics) {
                auto& object = SceneObject::Create("body");
                object.transform().setPosition(at);
                object.AddComponent<SphereCollider>();
                object.AddComponent<Rigidbody>();
            }
        }
        // This step belongs to the setup, so whatever the engine does on its first frame with the
        // new objects stays out of the measured loop.
        engine->Step();
    }
};

void BM_StepOurs(benchmark::State& state) {
    OurWorld world(true);
    for (auto _ : state) world.engine->Step();
}

void BM_RaycastAllOurs(benchmark::State& state) {
    OurWorld world(false);
    const auto& scene = Scene();
    std::size_t hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kQueries; ++i) {
            // Adding up the sizes uses each result, and the returned container is built and
            // destroyed inside the timed loop, so its allocation counts too.
            hits += Physics::RaycastAll(Ray(scene.rayOrigins[i], scene.rayDirections[i]), 100.0f).size();
        }
    }
    benchmark::DoNotOptimize(hits);
    // The raw benchmark reports the same counter. Compare the two before the times: a clear
    // difference means the sides did not do the same work.
    state.counters["hits/query"] = static_cast<double>(hits) / (state.iterations() * kQueries);
}

void BM_OverlapSphereOurs(benchmark::State& state) {
    OurWorld world(false);
    const auto& scene = Scene();
    std::size_t found = 0;
    for (auto _ : state) {
        for (int i = 0; i < kQueries; ++i) found += Physics::OverlapSphere(scene.spheres[i], 1.0f).size();
    }
    benchmark::DoNotOptimize(found);
    state.counters["found/query"] = static_cast<double>(found) / (state.iterations() * kQueries);
}

// ---- raw Bullet

struct RawWorld {
    // Bullet's world keeps plain pointers to these parts, so they must be declared before it:
    // members are built in this order and destroyed in reverse.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape ground{btVector3(50, 1, 50)};
    // One box shape serves all the static boxes and one sphere shape all the bodies. The collision
    // objects only point at them, so the shapes must outlive the objects.
    btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
    btSphereShape sphere{0.5f};
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<glm::vec3> poses;

    explicit RawWorld(bool dynamics) {
        world.setGravity(btVector3(0, -9.81f, 0));
        AddStatic(&ground, btVector3(0, -1, 0));
        for (const glm::vec3& at : Scene().statics) AddStatic(&box, btVector3(at.x, at.y, at.z));
        if (dynamics) {
            btVector3 inertia;
            // Every body has the same shape and mass, so the inertia is worked out once: 0.4 x 1 x
            // 0.5 squared gives 0.1 on each axis.
            sphere.calculateLocalInertia(1.0f, inertia);
            for (const glm::vec3& at : Scene().dynamics) {
                // With no motion state, the start pose comes from m_startWorldTransform, and
                // BM_StepRaw reads later poses straight from the body.
                btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &sphere, inertia);
                info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z));
                info.m_friction = 0.6f;
                bodies.push_back(std::make_unique<btRigidBody>(info));
                world.addRigidBody(bodies.back().get());
            }
            // Sized once here so that the timed loop writes poses without allocating.
            poses.resize(bodies.size());
        }
    }
    // The vectors are declared after the world and so are destroyed before it. Taking the objects
    // out first keeps the world from holding pointers to freed ones when its own destructor runs.
    ~RawWorld() {
        for (auto& body : bodies) world.removeRigidBody(body.get());
        for (auto& object : statics) world.removeCollisionObject(object.get());
    }
    void AddStatic(btCollisionShape* shape, const btVector3& at) {
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shape);
        object->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        // The mask has every bit but the static one, so two static boxes never form a pair, even
        // where they overlap. Ray and contact callbacks use the default group, which the mask
        // still accepts.
        world.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        statics.push_back(std::move(object));
    }
};

void BM_StepRaw(benchmark::State& state) {
    RawWorld raw(true);
    for (auto _ : state) {
        // With zero as the maximum of substeps, Bullet advances by exactly the time given, in one
        // step, with no leftover time carried over or interpolated.
        raw.world.stepSimulation(0.02f, 0, 0.02f);
        for (std::size_t i = 0; i < raw.bodies.size(); ++i) {
            const btVector3& o = raw.bodies[i]->getWorldTransform().getOrigin();
            raw.poses[i] = glm::vec3(o.x(), o.y(), o.z());
        }
        benchmark::DoNotOptimize(raw.poses.data());
    }
}

void BM_RaycastAllRaw(benchmark::State& state) {
    RawWorld raw(false);
    const auto& scene = Scene();
    std::size_t hits = 0;
    // Kept outside the loops so that its storage is reused from one query to the next.
    std::vector<int> order;
    for (auto _ : state) {
        for (int i = 0; i < kQueries; ++i) {
            const glm::vec3 from = scene.rayOrigins[i], to = from + scene.rayDirections[i] * 100.0f;
            btVector3 a(from.x, from.y, from.z), b(to.x, to.y, to.z);
            btCollisionWorld::AllHitsRayResultCallback callback(a, b);
            raw.world.rayTest(a, b, callback);
            order.resize(static_cast<std::size_t>(callback.m_hitFractions.size()));
            // The callback keeps its hits in parallel arrays, in no useful order, so indices are
            // sorted instead of the arrays. Fractions 0.31, 0.30 and 0.62 give the order 1, 0, 2.
            for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
            std::stable_sort(order.begin(), order.end(),
                             [&](int x, int y) { return callback.m_hitFractions[x] < callback.m_hitFractions[y]; });
            hits += order.size();
        }
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hits/query"] = static_cast<double>(hits) / (state.iterations() * kQueries);
}

// Gathers the distinct objects that touch the probe. Bullet calls it per contact point, so one
// object may be reported more than once, and the linear search keeps it to a single entry.
struct Collect : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe = nullptr;
    std::vector<const btCollisionObject*> found;
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        // The probe can arrive as either of the two objects, so the other one is picked by
        // comparing addresses.
        const btCollisionObject* other = a->getCollisionObject() == probe ? b->getCollisionObject() : a->getCollisionObject();
        if (std::find(found.begin(), found.end(), other) == found.end()) found.push_back(other);
        return 0;
    }
};

void BM_OverlapSphereRaw(benchmark::State& state) {
    RawWorld raw(false);
    const auto& scene = Scene();
    std::size_t found = 0;
    for (auto _ : state) {
        for (int i = 0; i < kQueries; ++i) {
            btSphereShape probeShape(1.0f);
            // The probe is never added to the world; contactTest takes it as an argument. Making
            // it anew for each query is part of the timed work.
            btCollisionObject probe;
            probe.setCollisionShape(&probeShape);
            const glm::vec3& c = scene.spheres[i];
            probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
            Collect callback;
            callback.probe = &probe;
            raw.world.contactTest(&probe, callback);
            found += callback.found.size();
        }
    }
    benchmark::DoNotOptimize(found);
    state.counters["found/query"] = static_cast<double>(found) / (state.iterations() * kQueries);
}

// The same 300 steps from the same start on both sides (bodies settle and sleep as they go).
BENCHMARK(BM_StepOurs)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepRaw)->Iterations(300)->Unit(benchmark::kMicrosecond);
// With no fixed iteration count, the library may call the function several times with growing
// counts. Each call builds its world again, outside the timed loop.
BENCHMARK(BM_RaycastAllOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RaycastAllRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlapSphereOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlapSphereRaw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

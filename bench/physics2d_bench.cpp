// The 2D physics module on the engine's real path against the same work done directly on Box2D:
// 500 dynamic bodies (boxes and circles, every other one with a contact listener) poured into a
// walled bin, stepped at 60 frames a second with a 1/60 s fixed step (Engine::Step on a manual
// clock, against b2World::Step plus reading the 500 poses back), with and without listeners. Every 240 frames the bodies are
// thrown back up (not timed), so the pile keeps falling and touching instead of going to sleep.
// Compare the ours/raw ratio; the difference is the transform sync, the write-back and the contact
// bookkeeping with its messages.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/scene/SceneObject.h"

namespace {

using namespace vanta;

constexpr int kBodies = 500;
constexpr int kFramesPerPour = 240;
constexpr float kStep = 1.0f / 60.0f;

std::vector<glm::vec2> Starts() {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> across(-9.0f, 9.0f), up(2.0f, 40.0f);
    std::vector<glm::vec2> out;
    for (int i = 0; i < kBodies; ++i) out.emplace_back(across(random), up(random));
    return out;
}

struct Bin {
    glm::vec2 center, size;
};
const Bin kBin[] = {{{0, -0.5f}, {22, 1}}, {{-10.5f, 10}, {1, 22}}, {{10.5f, 10}, {1, 22}}};

class ContactCounter : public Behaviour, public CollisionListener2D {
public:
    long contacts = 0;
    void OnCollisionEnter2D(const Collision2D&) override { ++contacts; }
    void OnCollisionStay2D(const Collision2D&) override { ++contacts; }
};

struct OurWorld {
    std::unique_ptr<Engine> engine;
    std::vector<SceneObject*> bodies;
    explicit OurWorld(bool listeners) {
        Log::SetEchoToStderr(false);
        engine = std::make_unique<Engine>(std::make_unique<ManualClock>(kStep));
        Time::setFixedDeltaTime(kStep);
        for (const Bin& wall : kBin) {
            auto& object = SceneObject::Create("wall");
            object.transform().setPosition({wall.center, 0});
            object.AddComponent<BoxCollider2D>().size = wall.size;
        }
        const auto starts = Starts();
        for (int i = 0; i < kBodies; ++i) {
            auto& object = SceneObject::Create("body");
            object.transform().setPosition({starts[i], 0});
            if (i % 2) object.AddComponent<CircleCollider2D>().radius = 0.3f;
            else object.AddComponent<BoxCollider2D>().size = {0.6f, 0.6f};
            object.AddComponent<Rigidbody2D>();
            if (listeners && i % 2 == 0) object.AddComponent<ContactCounter>();
            bodies.push_back(&object);
        }
        engine->Step();
    }
    void Pour() {
        const auto starts = Starts();
        for (int i = 0; i < kBodies; ++i) {
            bodies[i]->transform().setPosition({starts[i], 0});
            bodies[i]->transform().setRotation(glm::quat(1, 0, 0, 0));
            bodies[i]->GetComponent<Rigidbody2D>()->setVelocity({0, 0});
        }
    }
};

// Argument 1: every other body listens for contacts; 0: nobody does (no pair is tracked).
void BM_Step500Ours(benchmark::State& state) {
    OurWorld world(state.range(0) != 0);
    int frame = 0;
    for (auto _ : state) {
        if (++frame % kFramesPerPour == 0) {
            state.PauseTiming();
            world.Pour();
            state.ResumeTiming();
        }
        world.engine->Step();
    }
    long contacts = 0;
    for (SceneObject* body : world.bodies) {
        if (auto* counter = body->GetComponent<ContactCounter>()) contacts += counter->contacts;
    }
    state.counters["messages/frame"] = static_cast<double>(contacts) / static_cast<double>(state.iterations());
}

struct RawWorld {
    b2World world{b2Vec2(0, -9.81f)};
    std::vector<b2Body*> bodies;
    std::vector<glm::vec2> poses;
    RawWorld() {
        for (const Bin& wall : kBin) {
            b2BodyDef def;
            def.position.Set(wall.center.x, wall.center.y);
            b2PolygonShape box;
            box.SetAsBox(wall.size.x * 0.5f, wall.size.y * 0.5f);
            world.CreateBody(&def)->CreateFixture(&box, 0.0f);
        }
        const auto starts = Starts();
        for (int i = 0; i < kBodies; ++i) {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position.Set(starts[i].x, starts[i].y);
            b2Body* body = world.CreateBody(&def);
            b2CircleShape circle;
            circle.m_radius = 0.3f;
            b2PolygonShape box;
            box.SetAsBox(0.3f, 0.3f);
            b2FixtureDef fixture;
            fixture.shape = i % 2 ? static_cast<b2Shape*>(&circle) : &box;
            fixture.density = 1.0f;
            fixture.friction = 0.4f;
            body->CreateFixture(&fixture);
            bodies.push_back(body);
        }
        poses.resize(bodies.size());
    }
    void Pour() {
        const auto starts = Starts();
        for (int i = 0; i < kBodies; ++i) {
            bodies[i]->SetTransform(b2Vec2(starts[i].x, starts[i].y), 0.0f);
            bodies[i]->SetLinearVelocity(b2Vec2(0, 0));
            bodies[i]->SetAwake(true);
        }
    }
};

void BM_Step500Raw(benchmark::State& state) {
    RawWorld raw;
    int frame = 0;
    for (auto _ : state) {
        if (++frame % kFramesPerPour == 0) {
            state.PauseTiming();
            raw.Pour();
            state.ResumeTiming();
        }
        raw.world.Step(kStep, 8, 3);
        for (std::size_t i = 0; i < raw.bodies.size(); ++i) {
            const b2Vec2& p = raw.bodies[i]->GetPosition();
            raw.poses[i] = glm::vec2(p.x, p.y);
        }
        benchmark::DoNotOptimize(raw.poses.data());
    }
}

}  // namespace

BENCHMARK(BM_Step500Ours)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->Iterations(2400);
BENCHMARK(BM_Step500Raw)->Unit(benchmark::kMicrosecond)->Iterations(2400);
BENCHMARK_MAIN();

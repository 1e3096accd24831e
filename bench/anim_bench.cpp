// Animation and UI effect costs on the paths the app runs, each printed as ns per item:
//  - a text's mesh rebuild with a TextMeshEffect (arc, sine, eight-way outline) over 200 glyphs of
//    the built-in font, per glyph;
//  - a particle system emitting and moving 1,000 particles a frame, per particle;
//  - 1,000 evaluations of an eight-key curve, per evaluation;
//  - the engine stepping at 60 fps with 200 clip players (a looping walk of three curves), per
//    player and frame: plain (/0), and with root motion and two inverse-kinematics layers heard by
//    a listener (/1).
#include <benchmark/benchmark.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationCurve.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "toolkit/text/TextMeshEffect.h"

namespace {

benchmark::Counter PerItem(double items) {
    return benchmark::Counter(items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TextMeshEffectRebuild(benchmark::State& state) {
    vanta::Log::SetEchoToStderr(false);
    vanta::Engine engine(std::make_unique<vanta::ManualClock>());
    auto& canvasObject = vanta::SceneObject::Create("Canvas");
    canvasObject.AddComponent<vanta::Canvas>();
    vanta::RectTransform::Of(canvasObject);
    auto& object = vanta::SceneObject::Create("Label");
    object.transform().SetParent(&canvasObject.transform(), false);
    vanta::RectTransform::Of(object).setSizeDelta({4000, 2000});
    auto& text = object.AddComponent<vanta::Text>();
    std::string content;
    while (content.size() < 200) content += "Vanta";
    text.text = content;
    text.fontSize = 24;
    auto& effect = object.AddComponent<toolkit::TextMeshEffect>();
    effect.RotateAngles = 1;
    effect.Magnitude = 5;
    effect.Speed = 0.3f;
    effect.SingleOritied = false;
    engine.Step();
    if (text.builtMesh().currentVertCount() != 200 * 6 * 9) state.SkipWithError("unexpected vertex count");
    for (auto _ : state) {
        text.Rebuild();
        benchmark::DoNotOptimize(text.builtMesh().vertices().data());
    }
    state.counters["ns_per_glyph"] = PerItem(200);
}
BENCHMARK(BM_TextMeshEffectRebuild)->Unit(benchmark::kMicrosecond);

void BM_ParticleFrame(benchmark::State& state) {
    vanta::Log::SetEchoToStderr(false);
    vanta::Engine engine(std::make_unique<vanta::ManualClock>());
    auto& object = vanta::SceneObject::Create("Fountain");
    auto& system = object.AddComponent<vanta::ParticleSystem>();
    constexpr float dt = 1.0f / 60.0f;
    system.emissionRate = 1000 / dt;  // 1,000 new particles each frame
    system.startLifetime = dt * 1.5f;  // each lives into the next frame, so ~1,000 move each frame
    system.maxParticles = 4000;
    system.gravityModifier = 1;
    system.Play();
    for (int i = 0; i < 4; ++i) system.Simulate(dt);
    for (auto _ : state) {
        system.Simulate(dt);
        benchmark::DoNotOptimize(system.particleCount());
    }
    state.counters["particles"] = system.particleCount();
    state.counters["ns_per_particle"] = PerItem(1000);
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMicrosecond);

void BM_CurveEvaluate(benchmark::State& state) {
    vanta::AnimationCurve curve({{0, 0, 0, 1}, {0.1f, 0.3f, 1, 2}, {0.25f, 0.2f, 0, 0}, {0.4f, 0.8f, 1, 1},
                                 {0.55f, 0.5f, -1, -1}, {0.7f, 0.9f, 0, 0}, {0.85f, 0.6f, 2, 2}, {1, 1, 0, 0}});
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < 1000; ++i) sum += curve.Evaluate(static_cast<float>(i) * 0.001f);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_eval"] = PerItem(1000);
}
BENCHMARK(BM_CurveEvaluate)->Unit(benchmark::kMicrosecond);

class PassCounter : public vanta::Behaviour, public vanta::AnimatorListener {
public:
    int heard = 0;
    bool OnAnimatorMove() override {
        ++heard;
        return false;
    }
    void OnAnimatorIK(int) override { ++heard; }
};

void BM_ClipPlayerFrame(benchmark::State& state) {
    vanta::Log::SetEchoToStderr(false);
    auto clock = std::make_unique<vanta::ManualClock>();
    clock->setDelta(1.0 / 60.0);
    vanta::Engine engine(std::move(clock));
    auto walk = vanta::AnimationClip::FromJson(nlohmann::json::parse(R"({"name": "Walk", "length": 1, "wrapMode": "Loop",
        "curves": [{"property": "localPosition.z", "keys": [[0, 0, 2, 2], [1, 2, 2, 2]]},
                   {"property": "localEulerAngles.y", "keys": [[0, 0, 30, 30], [1, 30, 30, 30]]},
                   {"path": "", "property": "localScale.y", "keys": [[0, 1, 0, 0], [0.5, 1.1, 0, 0], [1, 1, 0, 0]]}]})"));
    const bool passes = state.range(0) != 0;
    constexpr int kPlayers = 200;
    for (int i = 0; i < kPlayers; ++i) {
        auto& object = vanta::SceneObject::Create("Walker");
        auto& animation = object.AddComponent<vanta::Animation>();
        animation.clip = walk;
        if (passes) {
            animation.applyRootMotion = true;
            animation.layers = {{"Base", true, {}}, {"Arms", false, {}}, {"Face", true, {}}};
            object.AddComponent<PassCounter>();
        }
    }
    engine.Step();
    for (auto _ : state) engine.Step();
    state.counters["ns_per_player_frame"] = PerItem(kPlayers);
}
BENCHMARK(BM_ClipPlayerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

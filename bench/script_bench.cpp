// Costs of the Lua binding layer on the app's own paths.
//
// Forwarded events: a script component on a scene object of a running host forwards an engine
// event the way the engine delivers it (LuaRenderComponent::OnWillRenderObject for the instance
// style, LuaBehaviour::CallLuaFun for the global-table style): guards, lookup of the function by
// name in its table, protected call with the traceback handler, stack reset. The anchor is a bare
// lua_pcall of the same function with the same arguments, its reference held.
//
// Property reads: a Lua loop reading an engine object's property (transform.childCount, liveness
// checked), a bound field of a value-owned class, a static property and a registry-declared
// component setting, each against a userdata whose bare C __index pushes a number. Also calls of
// a host static method.
//
// Contacts at 60 fps: the engine stepping frame by frame with crates resting on a floor, with and
// without script components hearing their contacts.
//
// Prints a figure line for each comparison of the performance table and a note line for the
// others (medians of 3 runs, ours and anchor interleaved in the same run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/Figure.h"

#include "engine/bundle/AssetBundleWriter.h"
#include "engine/core/Application.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RegisterPhysics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneObject.h"
#include "runtime/lua/LuaBehaviour.h"
#include "runtime/lua/LuaFileLoader.h"
#include "runtime/lua/LuaManager.h"
#include "script/LuaCall.h"
#include "script/LuaClass.h"

namespace {

namespace fs = std::filesystem;
using namespace vanta::script;

constexpr const char* kPanelScript = R"(
    Panel = { hits = 0 }
    function Panel.Awake() end
    function Panel.OnEvent() Panel.hits = Panel.hits + 1 end
    return Panel)";

// Counts the resting contacts the physics world reports to it, once per physics step.
constexpr const char* kCrateScript = R"(
    local Crate = { stays = 0 }
    Crate.__index = Crate
    function Crate.New() return setmetatable({}, Crate) end
    function Crate:OnCollisionStay(collision) Crate.stays = Crate.stays + 1 end
    return Crate)";

// A class table whose instances find their functions through the metatable, as content writes them.
constexpr const char* kThingScript = R"(
    local Thing = {}
    Thing.__index = Thing
    function Thing.New() return setmetatable({ hits = 0 }, Thing) end
    function Thing:OnWillRenderObject() self.hits = self.hits + 1 end
    return Thing)";

// A component whose settings Lua reads through the component registry's declarations.
class BenchSpinner : public vanta::Behaviour {
public:
    float speed = 1.5f;
};

// A running host (engine on the manual clock, LuaManager started from Lua bundles in a temporary
// data folder) with a LuaBehaviour and a LuaRenderComponent bound on one scene object.
class HostBench {
public:
    HostBench() : engine_(std::make_unique<vanta::ManualClock>(1.0 / 60.0)) {
        std::random_device device;
        root_ = fs::temp_directory_path() / ("vanta-script-bench-" + std::to_string(device()));
        fs::create_directories(root_ / "persistent" / "lua");
        fs::create_directories(root_ / "streaming");
        savedPersistent_ = vanta::App().persistentDataPath;
        savedStreaming_ = vanta::App().streamingAssetsPath;
        vanta::App().persistentDataPath = root_ / "persistent";
        vanta::App().streamingAssetsPath = root_ / "streaming";
        WriteBundles({{"Vanta.lua", ""},
                      {"Comm/Main.lua", "function Main() end"},
                      {"Bench/Panel.lua", kPanelScript},
                      {"Bench/Thing.lua", kThingScript},
                      {"Bench/Crate.lua", kCrateScript}});
        LuaFramework::RegisterLuaComponents();
        if (!vanta::ComponentRegistry::Instance().Find<BenchSpinner>()) {
            vanta::ComponentRegistry::Register<BenchSpinner>("VantaBench.Spinner").Field("speed", &BenchSpinner::speed);
        }
        LuaFramework::LuaManager::Instance();

        auto& object = vanta::SceneObject::Create("BenchObject");
        object.SetActive(false);
        behaviour_ = &object.AddComponent<LuaFramework::LuaBehaviour>();
        behaviour_->luaPath = "Bench/Panel";
        render_ = &object.AddComponent<LuaFramework::LuaRenderComponent>();
        render_->luaPath = "Bench/Thing";
        object.AddComponent<BenchSpinner>();
        object.SetActive(true);
        engine_.Step();
    }
    ~HostBench() {
        if (auto* host = LuaFramework::LuaManager::InstanceOrNull()) vanta::DestroyImmediate(&host->gameObject());
        vanta::App().persistentDataPath = savedPersistent_;
        vanta::App().streamingAssetsPath = savedStreaming_;
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    LuaState& state() { return *LuaFramework::LuaManager::Instance().Lua(); }
    vanta::Engine& engine() { return engine_; }
    LuaFramework::LuaBehaviour& behaviour() { return *behaviour_; }
    LuaFramework::LuaRenderComponent& render() { return *render_; }
    // How often the component's instance saw its event.
    double InstanceHits() {
        lua_State* L = state().L();
        if (!render_->luaTable().Push(L)) return 0;
        lua_getfield(L, -1, "hits");
        const double hits = lua_tonumber(L, -1);
        lua_pop(L, 2);
        return hits;
    }

private:
    void WriteBundles(const std::map<std::string, std::string>& scripts) {
        std::map<std::string, vanta::AssetBundleWriter> writers;
        for (const auto& [name, source] : scripts) {
            auto location = LuaFramework::LuaFileLoader::Locate(name);
            auto it = writers.try_emplace(location.bundle, location.bundle).first;
            it->second.AddText(location.asset, vanta::AssetKind::Text, source);
        }
        for (auto& [bundle, writer] : writers) writer.WriteTo(root_ / "persistent" / "lua" / (bundle + ".vanta3d"));
    }

    vanta::Engine engine_;
    fs::path root_;
    fs::path savedPersistent_;
    fs::path savedStreaming_;
    LuaFramework::LuaBehaviour* behaviour_ = nullptr;
    LuaFramework::LuaRenderComponent* render_ = nullptr;
};

void BM_ForwardedEventComponent(benchmark::State& bench) {
    HostBench host;
    auto& render = host.render();
    for (auto _ : bench) render.OnWillRenderObject();
    if (host.InstanceHits() <= 0) bench.SkipWithError("the event did not reach Lua");
    bench.SetLabel("LuaRenderComponent event: guards, lookup, protected call");
}
BENCHMARK(BM_ForwardedEventComponent)->Repetitions(3);

// The same function as above, referenced once, called bare with the instance as self.
void BM_BarePcallComponent(benchmark::State& bench) {
    HostBench host;
    lua_State* L = host.state().L();
    host.render().luaTable().Push(L);
    lua_getfield(L, -1, "OnWillRenderObject");
    const int function = luaL_ref(L, LUA_REGISTRYINDEX);
    const int self = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : bench) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, function);
        lua_rawgeti(L, LUA_REGISTRYINDEX, self);
        benchmark::DoNotOptimize(lua_pcall(L, 1, 0, 0));
    }
    luaL_unref(L, LUA_REGISTRYINDEX, function);
    luaL_unref(L, LUA_REGISTRYINDEX, self);
}
BENCHMARK(BM_BarePcallComponent)->Repetitions(3);

void BM_ForwardedEventBehaviour(benchmark::State& bench) {
    HostBench host;
    auto& behaviour = host.behaviour();
    const std::string event = "OnEvent";
    for (auto _ : bench) behaviour.CallLuaFun(event);
    bench.SetLabel("LuaBehaviour CallLuaFun: guards, lookup, protected call");
}
BENCHMARK(BM_ForwardedEventBehaviour)->Repetitions(3);

void BM_BarePcallBehaviour(benchmark::State& bench) {
    HostBench host;
    lua_State* L = host.state().L();
    lua_getglobal(L, "Panel");
    lua_getfield(L, -1, "OnEvent");
    const int function = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    for (auto _ : bench) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, function);
        benchmark::DoNotOptimize(lua_pcall(L, 0, 0, 0));
    }
    luaL_unref(L, LUA_REGISTRYINDEX, function);
}
BENCHMARK(BM_BarePcallBehaviour)->Repetitions(3);

// The app's own path at 60 fps: crates resting on a floor, each with a LuaCollision3DComponent
// whose instance hears OnCollisionStay at every physics step (Bullet reports the contacts, the
// physics world builds their records, the component copies the collision and forwards it).
// Without Lua the same crates carry no script component and nobody listens; the difference per
// contact is all that a listening script adds to the frame, of which the forward is one part.
void BM_ContactFrameAt60fps(benchmark::State& bench) {
    HostBench host;
    vanta::RegisterPhysicsComponents();
    const bool withLua = bench.range(0) != 0;
    auto& floor = vanta::SceneObject::Create("floor");
    floor.transform().setPosition({0, -0.5f, 0});
    floor.AddComponent<vanta::BoxCollider>().size = {100, 1, 100};
    constexpr int kSide = 10;
    for (int i = 0; i < kSide * kSide; ++i) {
        auto& crate = vanta::SceneObject::Create("crate");
        crate.transform().setPosition({static_cast<float>(i % kSide) * 2.0f - 10.0f, 0.5f,
                                       static_cast<float>(i / kSide) * 2.0f - 10.0f});
        crate.SetActive(false);
        crate.AddComponent<vanta::BoxCollider>();
        crate.AddComponent<vanta::Rigidbody>();
        if (withLua) crate.AddComponent<LuaFramework::LuaCollision3DComponent>().luaPath = "Bench/Crate";
        crate.SetActive(true);
    }
    host.engine().Step(60);  // settle
    auto stays = [&] { return DoString(host.state(), "return require('Bench/Crate').stays")[0].AsNumber(); };
    const double before = withLua ? stays() : 0;
    for (auto _ : bench) host.engine().Step();
    if (withLua) {
        const double perFrame = (stays() - before) / static_cast<double>(bench.iterations());
        if (perFrame <= 0) bench.SkipWithError("no contact reached Lua");
        bench.counters["events_per_frame"] = perFrame;
    }
}
BENCHMARK(BM_ContactFrameAt60fps)->Arg(0)->Arg(1)->Repetitions(3);

struct Counter {
    int value = 0;
};
struct UtilTag {};

constexpr int kLoop = 1000;

// A host state of its own with the bound classes and the Lua loops that read through them.
void SetUpReads(LuaState& state) {
    ClassBuilder<UtilTag>(state, "VantaBench.Util").Static("add", [](int a, int b) { return a + b; });
    ClassBuilder<Counter>(state, "VantaBench.Counter")
        .Static("New", [] { return std::make_shared<Counter>(); })
        .Field("value", &Counter::value);
    DoString(state, R"(
        counter = VantaBench.Counter.New()
        function CallStatic(n) local add = VantaBench.Util.add for i = 1, n do add(i, 1) end end
        function ReadProperty(n) local c = counter local s = 0 for i = 1, n do s = s + c.value end return s end
        function ReadStaticProperty(n)
            local time = VantaEngine.Time
            local s = 0 for i = 1, n do s = s + time.frameCount end return s
        end
        function ReadComponentField(n)
            local c = VantaEngine.SceneObject.Find('BenchObject'):GetComponent('VantaBench.Spinner')
            local s = 0 for i = 1, n do s = s + c.speed end return s
        end
        function ReadEngineProperty(n)
            local t = VantaEngine.SceneObject.Find('BenchObject').transform
            local s = 0 for i = 1, n do s = s + t.childCount end return s
        end
    )");
}

void BM_HostStaticCallFromLua(benchmark::State& bench) {
    HostBench host;
    SetUpReads(host.state());
    LuaRef loop = GetFunction(host.state(), "CallStatic");
    for (auto _ : bench) Call(loop, kLoop);
    bench.SetItemsProcessed(bench.iterations() * kLoop);  // items/s: host static calls
}
BENCHMARK(BM_HostStaticCallFromLua)->Repetitions(3);

void BM_HostPropertyReadFromLua(benchmark::State& bench) {
    HostBench host;
    SetUpReads(host.state());
    LuaRef loop = GetFunction(host.state(), "ReadProperty");
    for (auto _ : bench) Call(loop, kLoop);
    bench.SetItemsProcessed(bench.iterations() * kLoop);  // items/s: property reads
}
BENCHMARK(BM_HostPropertyReadFromLua)->Repetitions(3);

void BM_EnginePropertyReadFromLua(benchmark::State& bench) {
    HostBench host;
    SetUpReads(host.state());
    LuaRef loop = GetFunction(host.state(), "ReadEngineProperty");
    for (auto _ : bench) {
        if (!Call(loop, kLoop)) bench.SkipWithError("transform.childCount did not read");
    }
    bench.SetItemsProcessed(bench.iterations() * kLoop);
}
BENCHMARK(BM_EnginePropertyReadFromLua)->Repetitions(3);

void BM_StaticPropertyReadFromLua(benchmark::State& bench) {
    HostBench host;
    SetUpReads(host.state());
    LuaRef loop = GetFunction(host.state(), "ReadStaticProperty");
    for (auto _ : bench) {
        if (!Call(loop, kLoop)) bench.SkipWithError("VantaEngine.Time.frameCount did not read");
    }
    bench.SetItemsProcessed(bench.iterations() * kLoop);
}
BENCHMARK(BM_StaticPropertyReadFromLua)->Repetitions(3);

void BM_ComponentFieldReadFromLua(benchmark::State& bench) {
    HostBench host;
    SetUpReads(host.state());
    LuaRef loop = GetFunction(host.state(), "ReadComponentField");
    for (auto _ : bench) {
        if (!Call(loop, kLoop)) bench.SkipWithError("spinner.speed did not read");
    }
    bench.SetItemsProcessed(bench.iterations() * kLoop);
}
BENCHMARK(BM_ComponentFieldReadFromLua)->Repetitions(3);

// The least a host property read can cost: a userdata whose C __index pushes a number.
int BareIndex(lua_State* L) {
    lua_pushinteger(L, *static_cast<int*>(lua_touserdata(L, 1)));
    return 1;
}

void BM_BareIndexReadFromLua(benchmark::State& bench) {
    HostBench host;
    LuaState& state = host.state();
    lua_State* L = state.L();
    *static_cast<int*>(lua_newuserdata(L, sizeof(int))) = 0;
    lua_newtable(L);
    lua_pushcfunction(L, &BareIndex);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "bare");
    DoString(state, "function ReadBare(n) local c = bare local s = 0 for i = 1, n do s = s + c.value end return s end");
    LuaRef loop = GetFunction(state, "ReadBare");
    for (auto _ : bench) Call(loop, kLoop);
    bench.SetItemsProcessed(bench.iterations() * kLoop);
}
BENCHMARK(BM_BareIndexReadFromLua)->Repetitions(3);

// Nanoseconds per item of each benchmark's median run.
class CostReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            double ns = run.GetAdjustedRealTime();  // per iteration, in the run's time unit (ns)
            auto items = run.counters.find("items_per_second");
            if (items != run.counters.end() && items->second.value > 0) ns = 1e9 / items->second.value;
            const std::string& args = run.run_name.args;
            const std::string name = run.run_name.function_name + (args.empty() ? "" : "/" + args);
            cost[name] = ns;
            auto events = run.counters.find("events_per_frame");
            if (events != run.counters.end()) eventsPerFrame[name] = events->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Ratio(const std::string& ours, const std::string& anchor) {
        return cost[ours] > 0 && cost[anchor] > 0 ? cost[ours] / cost[anchor] : 0;
    }
    std::map<std::string, double> cost;
    std::map<std::string, double> eventsPerFrame;
};

void Figure(CostReporter& reporter, const std::string& name, const std::string& ours, const std::string& anchor,
            double target) {
    using namespace vanta::bench;
    const double ratio = reporter.Ratio(ours, anchor);
    if (ratio <= 0) {
        std::printf("figure %s: not measured, missed\n", name.c_str());
        return;
    }
    PrintFigure(name, Format("%.1f ns", reporter.cost[ours]), Format("%.1f ns", reporter.cost[anchor]), ratio,
                Format("<= %.0fx", target), ratio <= target);
}

void Note(CostReporter& reporter, const char* what, const std::string& ours, const std::string& anchor) {
    const double ratio = reporter.Ratio(ours, anchor);
    if (ratio > 0) {
        std::printf("note %s: %.1f ns against %.1f ns, %.2fx\n", what, reporter.cost[ours], reporter.cost[anchor], ratio);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Ours and anchor run in alternation, so a change in the machine's load shifts both alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::AddCustomContext("repetitions", "3, medians compared, runs interleaved");
    CostReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The figure is the instance style: the family that carries every per-frame event (physics
    // contacts, rendering, pointer and drag input). The global-table style gets lifecycle events and
    // CallLuaFun, and reads one table more.
    Figure(reporter, "forwarded Lua event", "BM_ForwardedEventComponent", "BM_BarePcallComponent", 3);
    Note(reporter, "forwarded Lua event, global-table style (LuaBehaviour)", "BM_ForwardedEventBehaviour",
         "BM_BarePcallBehaviour");
    // The engine object's read is the figure (it checks liveness); the value-owned one is noted.
    Figure(reporter, "host property read", "BM_EnginePropertyReadFromLua", "BM_BareIndexReadFromLua", 2);
    const double events = reporter.eventsPerFrame["BM_ContactFrameAt60fps/1"];
    const double without = reporter.cost["BM_ContactFrameAt60fps/0"];
    const double with = reporter.cost["BM_ContactFrameAt60fps/1"];
    if (events > 0 && without > 0 && with > 0) {
        std::printf("note contacts heard by Lua in a 60 fps frame: %.0f ns a frame with %.0f contacts reaching Lua, "
                    "%.0f ns without the script components: %.0f ns a contact (contact records, copy and forward)\n",
                    with, events, without, (with - without) / events);
    }
    Note(reporter, "host property read, value-owned class", "BM_HostPropertyReadFromLua", "BM_BareIndexReadFromLua");
    Note(reporter, "host property read, static (VantaEngine.Time.frameCount)", "BM_StaticPropertyReadFromLua",
         "BM_BareIndexReadFromLua");
    Note(reporter, "host property read, registry-declared component setting (through its JSON form)",
         "BM_ComponentFieldReadFromLua", "BM_BareIndexReadFromLua");
    return 0;
}

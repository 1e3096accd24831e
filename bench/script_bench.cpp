// Costs of the Lua binding layer: a forwarded event the way script components forward one (find the
// function by name in its table afresh, protected call with the traceback handler) against a bare
// lua_pcall of the same function, and a host property read from Lua against a bare C __index; calls
// of a host static method. Prints a figure line for each comparison (medians of 3 runs).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/Figure.h"

#include "script/LuaCall.h"
#include "script/LuaClass.h"

namespace {

using namespace vanta::script;

struct Counter {
    int value = 0;
};
struct UtilTag {};

void SetUp(LuaState& state) {
    ClassBuilder<UtilTag>(state, "LuaFramework.Util").Static("add", [](int a, int b) { return a + b; });
    ClassBuilder<Counter>(state, "VantaBench.Counter")
        .Static("New", [] { return std::make_shared<Counter>(); })
        .Field("value", &Counter::value);
    DoString(state, R"(
        Panel = { hits = 0 }
        function Panel.OnEvent() Panel.hits = Panel.hits + 1 end
        counter = VantaBench.Counter.New()
        function CallStatic(n) local add = LuaFramework.Util.add for i = 1, n do add(i, 1) end end
        function ReadProperty(n) local c = counter local s = 0 for i = 1, n do s = s + c.value end return s end
    )");
}

void BM_ForwardedEvent(benchmark::State& bench) {
    LuaState state;
    SetUp(state);
    for (auto _ : bench) benchmark::DoNotOptimize(CallMember(state, "Panel", "OnEvent"));
    bench.SetLabel("lookup + protected call");
}
BENCHMARK(BM_ForwardedEvent)->Repetitions(3);

void BM_BarePcall(benchmark::State& bench) {
    LuaState state;
    SetUp(state);
    lua_State* L = state.L();
    lua_getglobal(L, "Panel");
    lua_getfield(L, -1, "OnEvent");
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    for (auto _ : bench) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        benchmark::DoNotOptimize(lua_pcall(L, 0, 0, 0));
    }
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}
BENCHMARK(BM_BarePcall)->Repetitions(3);

constexpr int kLoop = 1000;

void BM_HostStaticCallFromLua(benchmark::State& bench) {
    LuaState state;
    SetUp(state);
    LuaRef loop = GetFunction(state, "CallStatic");
    for (auto _ : bench) Call(loop, kLoop);
    bench.SetItemsProcessed(bench.iterations() * kLoop);  // items/s: host static calls
}
BENCHMARK(BM_HostStaticCallFromLua)->Repetitions(3);

void BM_HostPropertyReadFromLua(benchmark::State& bench) {
    LuaState state;
    SetUp(state);
    LuaRef loop = GetFunction(state, "ReadProperty");
    for (auto _ : bench) Call(loop, kLoop);
    bench.SetItemsProcessed(bench.iterations() * kLoop);  // items/s: property reads
}
BENCHMARK(BM_HostPropertyReadFromLua)->Repetitions(3);

// The least a host property read can cost: a userdata whose C __index pushes a number.
int BareIndex(lua_State* L) {
    lua_pushinteger(L, *static_cast<int*>(lua_touserdata(L, 1)));
    return 1;
}

void BM_BareIndexReadFromLua(benchmark::State& bench) {
    LuaState state;
    SetUp(state);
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
            cost[run.run_name.function_name] = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> cost;
};

void Figure(const std::string& name, double ours, double anchor, double target) {
    using namespace vanta::bench;
    if (ours <= 0 || anchor <= 0) {
        std::printf("figure %s: not measured, missed\n", name.c_str());
        return;
    }
    const double ratio = ours / anchor;
    PrintFigure(name, Format("%.1f ns", ours), Format("%.1f ns", anchor), ratio, Format("<= %.0fx", target),
                ratio <= target);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("repetitions", "3, medians compared");
    CostReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Figure("forwarded Lua event", reporter.cost["BM_ForwardedEvent"], reporter.cost["BM_BarePcall"], 3);
    Figure("host property read", reporter.cost["BM_HostPropertyReadFromLua"], reporter.cost["BM_BareIndexReadFromLua"],
           2);
    return 0;
}

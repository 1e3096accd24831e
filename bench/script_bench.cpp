// Costs of the Lua binding layer: a forwarded event (find a function by name in a table, protected
// call with the traceback handler, release the reference) against a bare lua_pcall of the same
// function, and calls of a host static method and a host property read from Lua.
#include <benchmark/benchmark.h>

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
    for (auto _ : bench) {
        LuaRef function = GetFunction(state, "Panel.OnEvent");
        benchmark::DoNotOptimize(Call(function).ok);
        function.Reset();
        state.ReleasePending();
    }
    bench.SetLabel("lookup + protected call + release");
}
BENCHMARK(BM_ForwardedEvent);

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
BENCHMARK(BM_BarePcall);

constexpr int kLoop = 1000;

void BM_HostStaticCallFromLua(benchmark::State& bench) {
    LuaState state;
    SetUp(state);
    LuaRef loop = GetFunction(state, "CallStatic");
    for (auto _ : bench) Call(loop, kLoop);
    bench.SetItemsProcessed(bench.iterations() * kLoop);  // items/s: host static calls
}
BENCHMARK(BM_HostStaticCallFromLua);

void BM_HostPropertyReadFromLua(benchmark::State& bench) {
    LuaState state;
    SetUp(state);
    LuaRef loop = GetFunction(state, "ReadProperty");
    for (auto _ : bench) Call(loop, kLoop);
    bench.SetItemsProcessed(bench.iterations() * kLoop);  // items/s: property reads
}
BENCHMARK(BM_HostPropertyReadFromLua);

}  // namespace

BENCHMARK_MAIN();

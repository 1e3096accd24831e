/*
 * Gives scripts access to the manager that runs them: loading files and strings, calling functions
 * by name, and opening libraries or the profiler. Arguments and results cross as lists of
 * LuaValue, and failed loads are turned into script errors.
 */
#include "runtime/lua/LuaManager.h"
#include "runtime/lua/bindings/Wraps.h"
#include "script/LuaClass.h"

namespace LuaFramework::wrap {

using namespace vanta::script;

namespace {
// A failed host call becomes a Lua error in the calling script.
void RaiseOnFailure(const CallResult& result) {
    // The exception ends the binding at once, so code after this call can rely on a successful
    // result.
    if (!result.ok) throw ScriptError(result.error);
}

int PushValues(lua_State* L, const std::vector<LuaValue>& values) {
    // Pushing first to last keeps the order of the results; the count returned tells Lua how many
    // stack values to take.
    for (auto& value : values) value.Push(L);
    return static_cast<int>(values.size());
}

std::vector<LuaValue> ValuesFrom(lua_State* L, int first) {
    std::vector<LuaValue> values;
    // For CallFunction("f", 10, 20) the top is 4 and first is 3, so indices 3 and 4 are read. With
    // no extra arguments the list is empty.
    for (int i = first; i <= lua_gettop(L); ++i) values.push_back(LuaValue::FromStack(L, i));
    return values;
}
}  // namespace

void wrap_LuaManager(LuaState& state) {
    ClassBuilder<LuaManager>(state, "LuaFramework.LuaManager")
        .Base<vanta::Behaviour>()
        .StaticProperty("Instance", []() -> LuaManager* { return &LuaManager::Instance(); })
        .StaticProperty("IsInited", []() { return LuaManager::IsInited(); })
        .Property("Lua", [](LuaManager& self) { return self.Lua() != nullptr; })
        .Method("DoFile", [](LuaManager& self, const std::string& name) { RaiseOnFailure(self.DoFile(name)); })
        .Method("RequireFile",
                [](lua_State* L) {
                    auto& self = Stack<LuaManager>::Get(L, 1);
                    auto result = self.RequireFile(Stack<std::string>::Get(L, 2));
                    // This check must come before result[0] is read.
                    RaiseOnFailure(result);
                    result[0].Push(L);
                    return 1;
                })
        .Method("DoLuaString",
                [](LuaManager& self, const std::string& data, std::optional<std::string> chunk) {
                    // The leading "=" makes Lua show the name as it stands, so an error in an
                    // unnamed string starts with "chunk:1:".
                    RaiseOnFailure(self.DoLuaString(data, chunk.value_or("=chunk")));
                })
        .Method("CallFunction",
                [](lua_State* L) {
                    auto& self = Stack<LuaManager>::Get(L, 1);
                    std::string name = Stack<std::string>::Get(L, 2);
                    // The arguments are copied off the stack before the call, and its results are
                    // then pushed above them.
                    return PushValues(L, self.CallFunction(name, ValuesFrom(L, 3)));
                })
        .Method("LuaGC", &LuaManager::LuaGC)
        // The state cannot be closed under the Lua call that asks for it; the host closes it.
        .Method("Close", [](LuaManager&) { throw ScriptError("LuaManager.Close cannot run from inside Lua"); })
        .Method("OpenLibs", &LuaManager::OpenLibs)
        .Method("OpenCJson", &LuaManager::OpenCJson)
        .Method("AttachProfiler", &LuaManager::AttachProfiler)
        .Method("DetachProfiler", &LuaManager::DetachProfiler);
}

}  // namespace LuaFramework::wrap

#pragma once
// A fresh engine with the demo content's Lua library packed into Lua bundles in a temporary
// writable data folder, plus any scripts a test adds.
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "runtime/lua/LuaManager.h"
#include "tests/support/EngineHarness.h"

namespace LuaFramework::test {

class LuaHostFixture : public vanta::test::EngineHarness {
protected:
    LuaHostFixture();
    ~LuaHostFixture() override;

    // Script name ("Comm/Main.lua", "UI/Panel/Login") -> source, added to or replacing the demo's.
    void AddScript(const std::string& name, const std::string& source) { scripts_[name] = source; }
    // Leaves every script of a folder ("Comm") out of the written bundles.
    void LeaveOutFolder(const std::string& folder) { leftOut_.insert(folder); }
    // Writes one bundle per folder ("lua/lua_ui_panel.vanta3d") below the writable data folder.
    void WriteBundles();

    LuaManager& StartHost();
    vanta::script::LuaState& Lua();
    // Runs a chunk in the host's state; it must succeed.
    void Run(const std::string& code);
    // The value of a Lua expression.
    vanta::script::LuaValue Eval(const std::string& expression);

    std::filesystem::path root_;

private:
    std::map<std::string, std::string> scripts_;
    std::set<std::string> leftOut_;
    std::filesystem::path savedPersistent_;
    std::filesystem::path savedStreaming_;
};

}  // namespace LuaFramework::test

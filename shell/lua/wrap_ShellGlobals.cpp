// The shell's settings and managers as Lua sees them.
#include <optional>

#include "shell/launch/NativeTestMode.h"
#include "script/LuaClass.h"
#include "shell/camera/DevicePerformanceUtil.h"
#include "config/AppConst.h"
#include "shell/global/GlobalManager.h"
#include "shell/global/ModuleManager.h"
#include "shell/lua/ShellWraps.h"

namespace shell::wrap {

using namespace vanta::script;

void wrap_ShellGlobals(LuaState& state) {
    // The rest of the constants are registered by the runtime; a parse error reaches Lua as an
    // error and the old configuration stays.
    ClassBuilder<LuaFramework::AppConst>(state, "LuaFramework.AppConst")
        .Static("SetConfig", [](const std::string& text) { LuaFramework::AppConst::SetConfig(text, LuaFramework::NativeTestMode); });

    ClassBuilder<GlobalManager>(state, "GlobalManager")
        .Base<vanta::Behaviour>()
        .StaticProperty("Instance", []() -> GlobalManager* { return &GlobalManager::Instance(); })
        .Field("frameRate", &GlobalManager::frameRate)
        .Field("multiTouchEnabled", &GlobalManager::multiTouchEnabled)
        .Field("resumeShowAd", &GlobalManager::resumeShowAd)
        .Event("onAppResume", &GlobalManager::onAppResume)
        .Event("onInterstitialWillShow", &GlobalManager::onInterstitialWillShow);

    ClassBuilder<ModuleManager>(state, "ModuleManager")
        .Base<vanta::Behaviour>()
        .StaticProperty("Instance", []() -> ModuleManager* { return &ModuleManager::Instance(); })
        .ReadOnlyField("currentModuleName", &ModuleManager::currentModuleName)
        // Without isShowAd no ad is asked for.
        .Method("EnterModule", [](ModuleManager& self, const std::string& moduleName, std::optional<bool> isShowAd) {
            return self.EnterModule(moduleName, isShowAd.value_or(false));
        });

    ClassBuilder<DevicePerformanceUtil>(state, "DevicePerformanceUtil")
        .Static("GetDevicePerformanceLevel", []() { return DevicePerformanceUtil::GetDevicePerformanceLevel(); });
}

}  // namespace shell::wrap

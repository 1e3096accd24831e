#include "shell/launch/NativeTestMode.h"

#include "engine/core/Log.h"
#include "services/facades/InternalSDKManagerScript.h"
#include "services/plugin/PluginManager.h"

namespace LuaFramework {

bool NativeTestMode() {
    try {
        return PluginManager::Instance().internalSDk().isTestMode();
    } catch (const std::exception& error) {
        // Unknown: treat the build as a release build, so players never get test content.
        vanta::Log::Error(std::string("isTestMode failed: ") + error.what());
        return false;
    }
}

}  // namespace LuaFramework

/*
 * Registers PluginManager under its name and binds three of its public settings to field names,
 * through which scene data can set them.
 */
#include "services/plugin/ServiceComponents.h"

#include "engine/scene/ComponentRegistry.h"
#include "services/plugin/PluginManager.h"

void RegisterServiceComponents() {
    vanta::ComponentRegistry::Register<PluginManager>("PluginManager")
        .Field("supportLocalization", &PluginManager::supportLocalization)
        .Field("autoShowBanner", &PluginManager::autoShowBanner)
        .Field("showBannerSceneIdx", &PluginManager::showBannerSceneIdx);
}

/*
 * Ties the names used in scene data to the component classes and their members. The strings are
 * the contract: a C++ member can be renamed freely, but a changed string no longer matches scene
 * data that uses the old one.
 */
#include "shell/global/ShellComponents.h"

#include "engine/scene/ComponentRegistry.h"
#include "shell/camera/CameraBannerAdjust.h"
#include "shell/global/GlobalManager.h"
#include "shell/global/ModuleManager.h"

void RegisterShellSceneComponents() {
    vanta::ComponentRegistry::Register<GlobalManager>("GlobalManager")
        .Field("frameRate", &GlobalManager::frameRate)
        .Field("multiTouchEnabled", &GlobalManager::multiTouchEnabled)
        .Field("resumeShowAd", &GlobalManager::resumeShowAd)
        .Event("onAppResume", &GlobalManager::onAppResume)
        .Event("onInterstitialWillShow", &GlobalManager::onInterstitialWillShow);
    vanta::ComponentRegistry::Register<ModuleManager>("ModuleManager");
    vanta::ComponentRegistry::Register<CameraBannerAdjust>("CameraBannerAdjust").Field("debug", &CameraBannerAdjust::debug);
}

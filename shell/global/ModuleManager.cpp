/*
 * Remembers the current module and turns a change of module into a screen event and, if wanted,
 * one interstitial request.
 */
#include "shell/global/ModuleManager.h"

#include "engine/core/Engine.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "services/ads/AdsManagerScript.h"
#include "services/facades/AnalyticsSDKScript.h"
#include "services/plugin/PluginManager.h"

ModuleManager& ModuleManager::Instance() {
    if (auto* existing = InstanceOrNull()) return *existing;
    auto& object = vanta::SceneObject::Create(std::string("[") + kObjectName + "]");
    return object.AddComponent<ModuleManager>();
}

void ModuleManager::Awake() {
    // Singleton::Awake() may rename the object, so the given name is saved first and put back
    // afterwards.
    const std::string ownName = gameObject().name();
    Singleton::Awake();
    if (isDuplicate()) return;
    gameObject().setName(ownName);
}

bool ModuleManager::EnterModule(const std::string& moduleName, bool isShowAd) {
    if (moduleName == currentModuleName) return false;
    // Set before the ad checks: entering the same module again returns at once, even if no ad was
    // shown the first time.
    currentModuleName = moduleName;
    auto& plugins = PluginManager::Instance();
    plugins.analyticsPlugin().SendScreenEvent(moduleName);
    if (!isShowAd) return false;
    const int sceneIndex = vanta::Engine::Current().scenes().GetActiveScene().buildIndex();
    if (sceneIndex < plugins.showBannerSceneIdx) return false;
    return plugins.adsPlugin().ShowAd(AdTypeInterstitialAds);
}

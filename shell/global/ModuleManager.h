#pragma once
// Which part of the content the player is in, for screen analytics and between-module ads.
//
// A persistent singleton. Unlike the other managers its object keeps the name it was given
// (Instance() names a new one "[ModuleManager]").
#include <string>

#include "engine/scene/Singleton.h"

class ModuleManager final : public vanta::Singleton<ModuleManager> {
public:
    static constexpr const char* kObjectName = "ModuleManager";

    static ModuleManager& Instance();

    // The module entered last; "" at creation.
    std::string currentModuleName;

    // Entering the module already current does nothing and answers false. Otherwise the name is
    // sent as a screen event; with isShowAd set and the active scene's build index at least the
    // plug-in manager's showBannerSceneIdx, an interstitial is asked for once and its answer
    // returned. Names compare exactly (case-sensitive).
    bool EnterModule(const std::string& moduleName, bool isShowAd);

protected:
    void Awake() override;
};

#pragma once
// The loading scene between two content scenes: tears down the previous scene's bundles, resources,
// Lua runtime and audio, then opens the next scene (named in the key-value store) or the loading
// canvas.
#include <string>
#include <vector>

#include "engine/scene/Component.h"

class MainAppLoadingPage : public vanta::Behaviour {
public:
    static constexpr const char* kNextSceneTable = "mainapp";
    static constexpr const char* kNextSceneKey = "NextSceneName";

    // The bundles that survive the switch to `nextScene`.
    static std::vector<std::string> KeepList(const std::string& nextScene);

protected:
    void Awake() override;
    void Start() override;
};

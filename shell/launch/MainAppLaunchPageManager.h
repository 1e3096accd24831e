#pragma once
// The launch scene's manager: reads the packaged build configuration, has the packaged content
// extracted, starts the launch music and puts up the launch page from its bundle.
#include <string>

#include "engine/core/Delegate.h"
#include "engine/core/Routine.h"
#include "engine/scene/Component.h"

class MainAppLaunchPageManager : public vanta::Behaviour {
public:
    // When the launch scene came up, in milliseconds since 1970 (Util.GetTimeString()).
    const std::string& markTime() const { return _markTime; }
    void resetStartTime();

    static constexpr const char* kCommonMusicBundle = "mainapp/commonbgm.vanta3d";
    static constexpr const char* kLaunchMusic = "French Guitar Jazz V2 Verse Loop";
    static constexpr const char* kLaunchPageBundle = "mainapp/mainapp_launchpage_assets.vanta3d";

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    vanta::Routine StartSequence();
    void AfterInitGame();
    void EnterGame(const std::string& argument);
    void PutUpLaunchPage();

    std::string _markTime;
    vanta::Delegate<> resumeHandler_;
    bool subscribedToResume_ = false;
};

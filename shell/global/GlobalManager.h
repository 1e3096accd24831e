#pragma once
// App-wide settings applied once at start, and the app's return to the foreground.
//
// A persistent singleton on the object "[GlobalManager]". When it wakes up (the launch scene's
// object, or one made by Instance()) it sets the engine's target frame rate and multi-touch switch
// from its settings. The native layer sends "OnApplicationWillEnterForeground" to
// "[GlobalManager]" when the app comes back: onAppResume is raised every time, and an interstitial
// may follow (see OnApplicationWillEnterForeground).
#include <cstdint>

#include "engine/core/Delegate.h"
#include "engine/core/SendMessage.h"
#include "engine/scene/Singleton.h"

class GlobalManager final : public vanta::Singleton<GlobalManager> {
public:
    static constexpr const char* kObjectName = "GlobalManager";

    // Scene settings of the launch scene's object; these defaults apply when code creates it.
    std::int32_t frameRate = 60;
    bool multiTouchEnabled = false;
    bool resumeShowAd = true;

    vanta::Event<> onAppResume;
    // Raised once the ads facade has accepted an interstitial on resume.
    vanta::Event<> onInterstitialWillShow;

    // Raises onAppResume; then, when resume ads are allowed, the active scene's build index is at
    // least the plug-in manager's showBannerSceneIdx and no full-screen ad is on screen, asks for
    // an interstitial.
    void OnApplicationWillEnterForeground();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    vanta::SendMessage::Registration resumeMessage_;
};

/*
 * Applies the frame rate and touch settings at wake-up, then waits for the native foreground
 * message. Each such message raises onAppResume first and then passes a chain of checks that may
 * end in an interstitial. The message registration lives from Awake to OnDestroy.
 */
#include "shell/global/GlobalManager.h"

#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/SceneManager.h"
#include "services/ads/AdsManagerScript.h"
#include "services/plugin/PluginManager.h"

void GlobalManager::Awake() {
    Singleton::Awake();
    // A duplicate stops here, so its settings do not overwrite the engine's and it registers no
    // second handler.
    if (isDuplicate()) return;
    vanta::App().targetFrameRate = frameRate;
    vanta::Input::setMultiTouchEnabled(multiTouchEnabled);
    resumeMessage_ = vanta::SendMessage::Register(gameObject().name(), "OnApplicationWillEnterForeground",
                                                  [this](const std::string&) { OnApplicationWillEnterForeground(); });
}

void GlobalManager::OnDestroy() {
    // The handler captures a bare this, so it is unregistered before the object goes.
    resumeMessage_.Reset();
    Singleton::OnDestroy();
}

void GlobalManager::OnApplicationWillEnterForeground() {
    // A failing listener must not cost the others their call, nor the resume ad.
    vanta::RunGuarded("GlobalManager.onAppResume", [this] { onAppResume.Raise(); });

    if (!resumeShowAd) return;
    auto& plugins = PluginManager::Instance();
    if (!plugins.CanShowAdOnResume()) return;

    const int sceneIndex = vanta::Engine::Current().scenes().GetActiveScene().buildIndex();
    if (sceneIndex < plugins.showBannerSceneIdx) return;
    if (plugins.CheckScreenAdIsShowed()) return;

    vanta::Log::Info("OnApplicationWillEnterForeground: will show interstitial.");
    if (plugins.adsPlugin().ShowAd(AdTypeInterstitialAds)) {
        vanta::RunGuarded("GlobalManager.onInterstitialWillShow", [this] { onInterstitialWillShow.Raise(); });
    }
}

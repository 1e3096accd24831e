/*
 * Carries the launch scene through a chain of asynchronous stages: StartSequence reads
 * config.json, InitGame and InitSubApp run in the updater, then EnterGame loads the music and
 * PutUpLaunchPage the page. The updater's single OnComplete is the link between the updater
 * stages, so it is set anew for each one. A content folder run jumps from the configuration
 * straight to EnterGame.
 */
#include "shell/launch/MainAppLaunchPageManager.h"

#include <fstream>
#include <sstream>

#include "shell/launch/NativeTestMode.h"
#include "delivery/updater/AppUpdateAndDownloader.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"
#include "runtime/Util.h"
#include "runtime/bundles/AssetBundleManager.h"
#include "config/AppConst.h"
#include "shell/global/GlobalManager.h"
#include "shell/launch/LaunchAssets.h"
#include "shell/launch/MainAppLaunchController.h"

using LuaFramework::AppConst;
using vanta::Log;

// Taken in Awake, before the stages begin, because the page's time budget counts from here.
void MainAppLaunchPageManager::Awake() { _markTime = LuaFramework::Util::GetTimeString(); }

void MainAppLaunchPageManager::Start() { StartRoutine(StartSequence()); }

void MainAppLaunchPageManager::OnDestroy() {
    // Only a sequence that got as far as subscribing has a handler to remove.
    if (subscribedToResume_ && GlobalManager::IsInited()) GlobalManager::Instance().onAppResume.Remove(resumeHandler_);
}

// Bound to onAppResume: each return to the foreground restarts the updater's clock, so time spent
// in the background is not counted from startTime.
void MainAppLaunchPageManager::resetStartTime() {
    AppUpdateAndDownloader::Instance().startTime = std::chrono::system_clock::now();
}

vanta::Routine MainAppLaunchPageManager::StartSequence() {
    // The packaged folder lies inside the app package on Android: read it as the device does.
    // A content folder run takes the folder's own build configuration.
    const auto& configFolder = vanta::App().contentFolder.empty() ? vanta::App().streamingAssetsPath : vanta::App().contentFolder;
    auto request = vanta::WebRequest::Get("file://" + (configFolder / "config.json").string());
    request->Send();
    auto done = [request] { return request->isDone(); };
    co_await vanta::WaitUntil(done);
    if (!request->isNetworkError()) {
        try {
            // NativeTestMode is passed as a function, not as its answer.
            AppConst::SetConfig(request->text(), LuaFramework::NativeTestMode);
        } catch (const std::exception& error) {
            // The default configuration stays; the launch goes on.
            Log::Error(std::string("config.json: ") + error.what());
        }
    }
    request.reset();

    auto& updater = AppUpdateAndDownloader::Instance();
    vanta::Ref<MainAppLaunchPageManager> self(this);
    // Set before InitGame() so that its completion finds the handler.
    updater.OnComplete = [self](const std::string&) {
        if (self) self->AfterInitGame();
    };
    updater.startTime = std::chrono::system_clock::now();
    resumeHandler_ = vanta::Delegate<>::Bind(this, &MainAppLaunchPageManager::resetStartTime);
    GlobalManager::Instance().onAppResume.Add(resumeHandler_);
    subscribedToResume_ = true;
    if (!vanta::App().contentFolder.empty()) {
        // The folder stands for the installed content: the app's packaged snapshot is not it.
        updater.OnComplete = nullptr;
        Log::Info("MainAppLauch: the content folder is the content; nothing packaged is extracted");
        EnterGame("AllSubApp");
        co_return;
    }
    updater.InitGame();
}

void MainAppLaunchPageManager::AfterInitGame() {
    auto& updater = AppUpdateAndDownloader::Instance();
    vanta::Ref<MainAppLaunchPageManager> self(this);
    // Replaces the first-stage handler before InitSubApp(); otherwise its completion would run
    // AfterInitGame() again.
    updater.OnComplete = [self](const std::string& argument) {
        if (self) self->EnterGame(argument);
    };
    updater.InitSubApp();
}

void MainAppLaunchPageManager::EnterGame(const std::string& argument) {
    Log::Info("======Enter Game========" + argument);
    AppUpdateAndDownloader::Instance().OnComplete = nullptr;
    vanta::Ref<MainAppLaunchPageManager> self(this);
    LuaFramework::AssetBundleManager::Instance().LoadAsset(kCommonMusicBundle, [self](LuaFramework::AssetBundleManager::BundlePtr bundle) {
        if (bundle) launch::PlayLaunchMusic(*bundle);
        // Outside the bundle check: a missing music bundle does not hold up the page.
        if (self) self->PutUpLaunchPage();
    });
}

void MainAppLaunchPageManager::PutUpLaunchPage() {
    // Copied so that the callback needs no live manager.
    std::string markTime = _markTime;
    LuaFramework::AssetBundleManager::Instance().LoadAsset(
        kLaunchPageBundle, [markTime](LuaFramework::AssetBundleManager::BundlePtr bundle) {
            if (!bundle) return;
            auto* page = launch::InstantiateTemplate(*bundle, "Launch");
            if (!page) return;
            // Unloaded only after the template has been read from it.
            bundle->Unload(false);
            // Must be set before the controller's Start() reads it; an empty mark would deduct
            // nothing from the budget.
            if (auto* controller = page->GetComponent<MainAppLaunchController>()) controller->_markTime = markTime;
        });
}

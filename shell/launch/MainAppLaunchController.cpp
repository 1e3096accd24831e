/*
 * Runs one launch step that ends in LoadFinish, reached from several sides: at once for an editor
 * or content folder run, otherwise by the network check, the updater's callbacks or the countdown
 * in Update. _updateTimeOut says the countdown is running; _isOverUpdateStep says the step is over
 * and turns later arrivals away. The updater is shared, so the callbacks set on it here are taken
 * off again before the step ends.
 */
#include "shell/launch/MainAppLaunchController.h"

#include "delivery/updater/AppUpdateAndDownloader.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiTweens.h"
#include "runtime/Util.h"
#include "shell/launch/NativeTestMode.h"
#include "services/facades/AnalyticsSDKScript.h"
#include "services/plugin/PluginManager.h"
#include "config/AppConst.h"

using LuaFramework::AppConst;
using vanta::Log;

void MainAppLaunchController::Register() {
    vanta::ComponentRegistry::Register<MainAppLaunchController>("MainAppLaunchController")
        .Field("luaCom", &MainAppLaunchController::luaCom)
        .Field("loadingBarGroup", &MainAppLaunchController::loadingBarGroup)
        .Field("loadingslider", &MainAppLaunchController::loadingslider)
        .Field("_markTime", &MainAppLaunchController::_markTime)
        .Field("_waitTimeOut", &MainAppLaunchController::_waitTimeOut);
}

// Whole seconds since the mark, which is in milliseconds: a mark of 1000000 and a clock of 1003700
// give 3700 / 1000 = 3. An empty or non-numeric mark counts as 0 seconds.
long long MainAppLaunchController::SecondsSinceMark() const {
    long long mark = 0;
    try {
        mark = std::stoll(_markTime);
    } catch (const std::exception&) {
        return 0;  // no mark-in time: nothing to deduct
    }
    return (std::stoll(LuaFramework::Util::GetTimeString()) - mark) / 1000;
}

void MainAppLaunchController::Start() {
    if (auto* group = loadingBarGroup.get()) vanta::DOFade(*group, 1.0f, 0.1f);
    if (vanta::App().platform == vanta::PlatformKind::Editor) {
        LoadFinish(false, "editor test");
    } else if (!vanta::App().contentFolder.empty()) {
        // A content folder run is the content as it is on disk: nothing to fetch, no network to wait for.
        Log::Info("MainAppLauch: running the content folder " + vanta::App().contentFolder.string() +
                  " as it is: no server probe, no update");
        LoadFinish(false, "editor test");
    } else {
        RunLaunchStep();
    }
    if (auto* canvas = gameObject().GetComponent<vanta::Canvas>()) canvas->worldCamera = vanta::Camera::main();
}

void MainAppLaunchController::RunLaunchStep() {
    // Time already spent since the launch scene came up is taken from the budget: 25 with 3
    // seconds gone leaves 22. If nothing is left, the next Update ends the step as a time-out.
    _waitTimeOut -= static_cast<float>(SecondsSinceMark());
    _updateTimeOut = true;
    AppConst::UpdateMode = true;
    AppConst::DebugMode = LuaFramework::NativeTestMode();
    Log::Info("AddNetworkCheckCallBack");
    vanta::Ref<MainAppLaunchController> self(this);
    PluginManager::Instance().AddNetworkCheckCallBack([self](const std::string&) {
        if (self) self->OnNetwork();
    });
}

void MainAppLaunchController::OnNetwork() {
    Log::Info("Network is OK");
    // The network answer can come after the time-out; starting an update then would run behind a
    // finished launch.
    if (_isOverUpdateStep) return;
    if (!PluginManager::netAvailable()) {
        LoadFinish(false, "fail");
        return;
    }
    auto& updater = AppUpdateAndDownloader::Instance();
    vanta::Ref<MainAppLaunchController> self(this);
    updater.OnProgress = [self](float p) {
        // The download fills the bar from 0.2 to 0.6: p = 0.5 gives 0.2 + 0.4 x 0.5 = 0.4.
        if (self) self->SetProgress(0.2f + 0.4f * p, 0.15f);
    };
    // A finished update does not end the step: the update is asked for again, until the updater
    // answers that there is none or fails.
    updater.OnComplete = [](const std::string&) { AppUpdateAndDownloader::Instance().UpdateGame("mainapp", -1); };
    updater.OnNoUpdate = [self] {
        if (!self) return;
        self->ClearUpdaterCallbacks();
        Log::Info("MainAppLauch 更新完成");
        self->LoadFinish(false, "normal");
    };
    updater.OnFail = [self](const std::string&) {
        if (!self) return;
        self->ClearUpdaterCallbacks();
        AppUpdateAndDownloader::Instance().CancelDownload();
        Log::Info("MainAppLauch 更新失败");
        self->LoadFinish(false, "fail");
    };
    updater.UpdateGame("mainapp", -1);
}

void MainAppLaunchController::ClearUpdaterCallbacks() {
    if (!AppUpdateAndDownloader::IsInited()) return;
    auto& updater = AppUpdateAndDownloader::Instance();
    updater.OnProgress = nullptr;
    updater.OnComplete = nullptr;
    updater.OnNoUpdate = nullptr;
    updater.OnFail = nullptr;
}

void MainAppLaunchController::Update() {
    if (!_updateTimeOut) return;
    _waitTimeOut -= vanta::Time::deltaTime();
    Log::Info("CountDown:" + std::to_string(_waitTimeOut));
    if (_waitTimeOut > 0.0f) return;
    _updateTimeOut = false;
    // The callbacks go before the cancel, so a failure reported by it cannot finish the step as
    // "fail" ahead of "timeout".
    ClearUpdaterCallbacks();
    AppUpdateAndDownloader::Instance().CancelDownload();
    LoadFinish(false, "timeout");
}

void MainAppLaunchController::SetProgress(float value, float time) {
    // Two tweens on one slider would pull against each other, so the old one stops first.
    if (barTween_) barTween_->Kill();
    barTween_ = nullptr;
    if (auto* slider = loadingslider.get()) barTween_ = vanta::DOValue(*slider, value, time);
}

void MainAppLaunchController::LoadFinish(bool /*isTimeOut*/, const std::string& reason) {
    // Finished exactly once, by whichever comes first.
    if (_isOverUpdateStep) return;
    _updateTimeOut = false;
    _isOverUpdateStep = true;
    long long spent = SecondsSinceMark();
    // The Lua object comes up before the analytics call, and an error from that call is only
    // logged, so reporting cannot hold up the game.
    if (auto* lua = luaCom.get()) lua->SetActive(true);
    try {
        PluginManager::Instance().analyticsPlugin().SendEvent(
            "home_loading_finish", {{"reason", reason}, {"time_spent", std::to_string(spent)}});
    } catch (const std::exception& error) {
        Log::Error(std::string("home_loading_finish: ") + error.what());
    }
    Log::Info("home_loading_finish " + reason + " " + std::to_string(spent));
}

void MainAppLaunchController::OnDestroy() {
    if (barTween_) barTween_->Kill();
}

/*
 * Clears away the previous scene's state and then opens what comes next. The order matters:
 * running tweens stop first, the next scene's name is read to choose the bundles to keep, then
 * bundles, resources, Lua and audio are torn down. Only after that are new loads asked for, since
 * the teardown could undo them. "MainPage" opens directly; other names, or none, bring up the
 * loading canvas.
 */
#include "shell/launch/MainAppLoadingPage.h"

#include "engine/bundle/AssetBundle.h"
#include "engine/core/Log.h"
#include "engine/resources/AssetUnloading.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/core/Engine.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiTweens.h"
#include "runtime/Util.h"
#include "runtime/audio/AudioManager.h"
#include "runtime/bundles/AssetBundleManager.h"
#include "runtime/lua/LuaManager.h"
#include "runtime/resources/ResManager.h"
#include "runtime/store/SQLite.h"
#include "shell/launch/LaunchAssets.h"

using vanta::Log;

// Three shared bundles survive each switch; "GameScene" keeps a fourth.
std::vector<std::string> MainAppLoadingPage::KeepList(const std::string& nextScene) {
    std::vector<std::string> keep{"mainapp/comm.vanta3d", "mainapp/mainapp_comm.vanta3d",
                                  "mainapp/mainapp_chinesefont.vanta3d"};
    if (nextScene == "GameScene") keep.push_back("mainapp/girl.vanta3d");
    return keep;
}

void MainAppLoadingPage::Awake() { gameObject().setName("[MainAppLoadingPage]"); }

void MainAppLoadingPage::Start() {
    StopAllRoutines();
    vanta::TweenManager::Instance().KillEverything(false);
    LuaFramework::Util::ClearMemory();

    std::string nextScene =
        SQLiteExtension::SQLite::Instance().GetValue(kNextSceneTable, kNextSceneKey, std::string()).value_or("");
    // The IsInited() checks here and below skip managers that are not up, as there is nothing to
    // tear down.
    if (LuaFramework::AssetBundleManager::IsInited()) LuaFramework::AssetBundleManager::Instance().DisposeAll(KeepList(nextScene));
    if (D3GM_Utils::ResManager::IsInited()) D3GM_Utils::ResManager::Instance().DisposeAll(false);
    if (LuaFramework::LuaManager::IsInited()) {
        auto& lua = LuaFramework::LuaManager::Instance();
        // The runtime is closed while its object still exists; the object is destroyed after that.
        lua.Close();
        vanta::Destroy(&lua.gameObject());
    }
    D3GM_Utils::AudioManager::Instance().StopAll(false);

    auto& bundles = LuaFramework::AssetBundleManager::Instance();
    // Comes after StopAll(), which would otherwise stop the music again.
    bundles.LoadAsset("mainapp/commonbgm.vanta3d", [](LuaFramework::AssetBundleManager::BundlePtr bundle) {
        if (bundle) launch::PlayLaunchMusic(*bundle);
    });
    if (nextScene == "MainPage") {
        // The bundle argument is ignored: the scene is opened whatever the load returned.
        bundles.LoadAsset("mainapp/mainpage.vanta3d", [nextScene](LuaFramework::AssetBundleManager::BundlePtr) {
            vanta::Engine::Current().scenes().LoadScene(nextScene, vanta::LoadSceneMode::Single);
        });
        return;
    }
    bundles.LoadAsset("mainapp/mainapp_loadingpage_assets.vanta3d", [](LuaFramework::AssetBundleManager::BundlePtr bundle) {
        if (!bundle) return;
        auto* canvas = launch::InstantiateTemplate(*bundle, "LoadingCanvas");
        if (!canvas) return;
        vanta::DontDestroyOnLoad(canvas);
        canvas->setName("[MainAppLoading]");
        // The canvas can be destroyed during the 0.3-second fade, so the callback checks this
        // reference.
        vanta::Ref<vanta::SceneObject> loading(canvas);
        auto* blockNode = canvas->transform().Find("Block");
        auto* block = blockNode ? blockNode->gameObject().GetComponent<vanta::Image>() : nullptr;
        if (!block) return;
        block->gameObject().SetActive(true);
        vanta::Ref<vanta::Image> blockRef(block);
        vanta::DOFade(*block, 0.0f, 0.3f)->OnComplete([blockRef, loading] {
            // The faded block is invisible but would still catch input until this is off.
            if (blockRef) blockRef->raycastTarget = false;
            vanta::UnloadUnusedAssets();
            if (!loading) return;
            if (auto* script = loading->transform().Find("Script")) script->gameObject().SetActive(true);
        });
    });
}

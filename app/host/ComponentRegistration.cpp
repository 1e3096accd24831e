/*
 * Fills the process-wide component registry with the types of the engine, runtime, service, shell
 * and toolkit layers, then gives the Lua runtime the binder functions of the layers above it.
 * RunHost calls it once the application facts are set and before the first scene loads, so types
 * named by scene data are known by then.
 */
#include "app/host/ComponentRegistration.h"


#include "delivery/lua/DeliveryBindings.h"
#include "engine/audio/RegisterAudio.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Transform.h"
#include "engine/anim/RegisterAnim.h"
#include "engine/ui/RegisterUi.h"
#include "engine/render/RegisterRender.h"
#include "engine/physics/RegisterPhysics.h"
#include "engine/physics2d/RegisterPhysics2D.h"
#include "runtime/lua/LuaBehaviour.h"
#include "runtime/lua/LuaManager.h"
#include "runtime/lua/bindings/HostBindings.h"
#include "runtime/pool/PoolManager.h"
#include "services/ServiceComponents.h"
#include "shell/launch/LoadingAni.h"
#include "shell/launch/MainAppLaunchController.h"
#include "shell/launch/MainAppLaunchPageManager.h"
#include "shell/launch/MainAppLoadingPage.h"
#include "shell/lua/ShellBindings.h"
#include "shell/global/ShellComponents.h"
#include "shell/messenger/D3GM_Messenger.h"
#include "toolkit/RegisterToolkit.h"
#include "toolkit/lua/ToolkitBindings.h"

namespace vanta::host {

void RegisterHostComponents() {
    // Set before any registering starts, so a repeated or nested call returns at once. It is a
    // plain bool without locking, so callers belong on one thread.
    static bool done = false;
    if (done) return;
    done = true;
    ComponentRegistry::Register<Transform>("VantaEngine.Transform");
    RegisterUiComponents();
    RegisterRenderComponents();
    RegisterPhysicsComponents();
    RegisterPhysics2DComponents();
    RegisterAudioComponents();
    RegisterAnimComponents();
    LuaFramework::RegisterLuaComponents();
    ComponentRegistry::Register<LuaFramework::LuaManager>("LuaFramework.LuaManager");
    RegisterShellSceneComponents();
    RegisterServiceComponents();
    toolkit::RegisterToolkitComponents();
    ComponentRegistry::Register<PoolManager>("PoolManager");
    ComponentRegistry::Register<D3GM_MessengerBehaviour>("D3GM_MessengerBehaviour");
    ComponentRegistry::Register<MessengerHelper>("MessengerHelper");
    ComponentRegistry::Register<MainAppLaunchPageManager>("MainAppLaunchPageManager");
    MainAppLaunchController::Register();
    ComponentRegistry::Register<MainAppLoadingPage>("MainAppLoadingPage");
    // The string is the field's outside name, tied to the member pointer; renaming the member
    // alone does not change it.
    ComponentRegistry::Register<LoadingAni>("LoadingAni").Field("prefixStr", &LoadingAni::prefixStr);
    // Binders go over as function pointers, so the Lua runtime needs no include of these upper
    // layers.
    LuaFramework::AddHostBinder(&delivery::RegisterDeliveryBindings);
    LuaFramework::AddHostBinder(&shell::RegisterShellBindings);
    LuaFramework::AddHostBinder(&toolkit::RegisterToolkitBindings);
}

}  // namespace vanta::host

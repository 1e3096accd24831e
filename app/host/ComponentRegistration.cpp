#include "app/host/ComponentRegistration.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Transform.h"
#include "runtime/pool/PoolManager.h"
#include "shell/messenger/D3GM_Messenger.h"

namespace vanta::host {

void RegisterHostComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    ComponentRegistry::Register<Transform>("VantaEngine.Transform");
    ComponentRegistry::Register<PoolManager>("PoolManager");
    ComponentRegistry::Register<D3GM_MessengerBehaviour>("D3GM_MessengerBehaviour");
    ComponentRegistry::Register<MessengerHelper>("MessengerHelper");
}

}  // namespace vanta::host

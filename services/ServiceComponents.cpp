/*
 * Runs both registrations in a fixed order, plug-in manager first, keeping no state.
 */
#include "services/ServiceComponents.h"

#include "services/moregames/MoreGameButton.h"
#include "services/plugin/PluginManager.h"

void RegisterServiceComponents() {
    RegisterPluginManagerComponent();
    RegisterMoreGameButtonComponent();
}

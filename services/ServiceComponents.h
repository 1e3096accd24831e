#pragma once
// Registers the services' scene components with the component registry: "PluginManager" (its
// localisation and banner settings) and "MoreGameButton".
void RegisterServiceComponents();

#pragma once
// Declares the services' scene components (PluginManager) with the registry, so that scene data
// and log lines know them by name. Safe to call again.
void RegisterServiceComponents();

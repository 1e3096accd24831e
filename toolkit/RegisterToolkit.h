#pragma once
// Declares the toolkit's components with their settings to the component registry, so scene data
// and Instantiate know them. Safe to call again.
void RegisterToolkitComponents();

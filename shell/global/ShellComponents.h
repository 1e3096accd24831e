#pragma once
// Declares the shell's scene components (GlobalManager, ModuleManager, CameraBannerAdjust) with
// their scene settings. Safe to call again.
void RegisterShellSceneComponents();

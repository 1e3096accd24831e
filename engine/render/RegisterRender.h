#pragma once

namespace vanta {
// Declares the camera, mesh filter and renderer components with their settings and installs the
// UI's camera bridge. Safe to call again.
void RegisterRenderComponents();
// Routes the UI's screen/world conversions through Camera (done by RegisterRenderComponents; a
// camera waking up does it too when no bridge is installed).
void InstallUiCameraBridge();
}  // namespace vanta

#pragma once
namespace vanta {
// Registers the animation and particle components and their settings.
void RegisterAnimComponents();
}  // namespace vanta

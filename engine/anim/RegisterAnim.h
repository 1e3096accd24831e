#pragma once
namespace vanta {
// Registers the animation and particle components and their settings. Idempotent.
void RegisterAnimComponents();
}  // namespace vanta

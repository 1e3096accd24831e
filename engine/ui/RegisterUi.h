#pragma once

namespace vanta {
// Declares every UI and event-system component type with its settings. Safe to call again.
void RegisterUiComponents();
}  // namespace vanta

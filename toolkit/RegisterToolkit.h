#pragma once
// Registers the toolkit's components with their settings, so scene data and Instantiate carry
// them. Idempotent.
namespace toolkit {
void RegisterToolkitComponents();
}

#pragma once
// Registers the 2D physics components with their settings ("VantaEngine.Rigidbody2D", ...), so
// scenes, templates and Instantiate carry 2D bodies, colliders and joints. Idempotent.
namespace vanta {
void RegisterPhysics2DComponents();
}

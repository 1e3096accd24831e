#pragma once
// Registers the physics components with their settings ("VantaEngine.Rigidbody", ...), so scenes,
// templates and Instantiate carry bodies, colliders and joints. Idempotent.
namespace vanta {
void RegisterPhysicsComponents();
}

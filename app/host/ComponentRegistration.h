#pragma once
// Every component type that scene data may name, and every Lua binder of the layers above the
// runtime, is registered here, in one visible place.
namespace vanta::host {
void RegisterHostComponents();
}

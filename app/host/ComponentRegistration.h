#pragma once
// Every component type that scene data may name is registered here, in one visible place.
namespace vanta::host {
void RegisterHostComponents();
}

/*
 * Keeps the list of enabled lights, from which OnDisable and the destructor drop a light.
 */
#include "engine/render/Light.h"

#include <algorithm>

namespace vanta {
namespace {
std::vector<Light*>& EnabledLights() {
    static std::vector<Light*> lights;
    return lights;
}
void Forget(Light* light) { std::erase(EnabledLights(), light); }
}  // namespace

std::vector<Light*> Light::allLights() { return EnabledLights(); }
Light::~Light() { Forget(this); }
void Light::OnEnable() {
    // Removing first keeps a light from being listed twice.
    Forget(this);
    EnabledLights().push_back(this);
}
void Light::OnDisable() { Forget(this); }

}  // namespace vanta

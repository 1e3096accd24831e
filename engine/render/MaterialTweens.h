#pragma once
// Tweens of material values. Each tween's target is the material (TweenManager::KillAll(&material)
// stops it) and it is linked to the material's life.
#include <string_view>

#include "engine/tween/Tween.h"

namespace vanta {

class Material;

TweenPtr DOFloat(Material& material, int propertyId, float value, float duration);
TweenPtr DOFloat(Material& material, std::string_view property, float value, float duration);

}  // namespace vanta

#pragma once
// Tweens of a transform. Each tween's target is the transform (TweenManager::KillAll(&transform)
// stops them all, without completing them unless asked) and it is linked to the transform's life:
// once its object is destroyed the tween is killed without touching it again.
#include <glm/glm.hpp>

#include "engine/tween/Tween.h"

namespace vanta {

class Transform;

TweenPtr DOScale(Transform& transform, const glm::vec3& scale, float duration);
// To local Euler angles (degrees), the shortest way round.
TweenPtr DOLocalRotate(Transform& transform, const glm::vec3& eulerDegrees, float duration);
TweenPtr DOMove(Transform& transform, const glm::vec3& position, float duration);
TweenPtr DOLocalMove(Transform& transform, const glm::vec3& position, float duration);

}  // namespace vanta

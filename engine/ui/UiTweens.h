#pragma once
// Tweens of UI values. Each tween's target is the component (so
// TweenManager::Instance().KillAll(&component) stops it) and it is linked to the component's life:
// once the component is destroyed the tween is killed without touching it again.
#include <glm/glm.hpp>

#include "engine/tween/Tween.h"

namespace vanta {

class Graphic;
class CanvasGroup;
class Slider;
class RectTransform;

// Fades the colour's alpha (images, texts, any graphic).
TweenPtr DOFade(Graphic& graphic, float alpha, float duration);
TweenPtr DOFade(CanvasGroup& group, float alpha, float duration);
TweenPtr DOColor(Graphic& graphic, const glm::vec4& color, float duration);
// Moves the slider's value (raising onValueChanged as it changes); snapping rounds each step.
TweenPtr DOValue(Slider& slider, float value, float duration, bool snapping = false);
TweenPtr DOAnchorPos(RectTransform& rect, glm::vec2 position, float duration);
TweenPtr DOSizeDelta(RectTransform& rect, glm::vec2 size, float duration);

}  // namespace vanta

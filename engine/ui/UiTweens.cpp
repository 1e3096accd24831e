/*
 * Builds tweens that read and write a single UI property through a pair of lambdas, then passes
 * each through Bind. The lambdas hold raw pointers, so they depend on the link set there to stop
 * the tween once the component is gone.
 */
#include "engine/ui/UiTweens.h"

#include <cmath>

#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace vanta {
namespace {

TweenPtr Bind(const TweenPtr& tween, Component& component) {
    Ref<Component> alive(&component);
    // The cast gives tweens of a component the same target address whatever its derived type; the
    // link reports false once the Ref no longer resolves.
    return tween->SetTarget(static_cast<const Component*>(&component))->SetLink([alive] { return alive.get() != nullptr; });
}

}  // namespace

TweenPtr DOFade(Graphic& graphic, float alpha, float duration) {
    Graphic* g = &graphic;
    return Bind(Tween::To([g] { return g->color.a; }, [g](float a) { g->color.a = a; }, alpha, duration), graphic);
}

TweenPtr DOFade(CanvasGroup& group, float alpha, float duration) {
    CanvasGroup* g = &group;
    return Bind(Tween::To([g] { return g->alpha; }, [g](float a) { g->alpha = a; }, alpha, duration), group);
}

TweenPtr DOColor(Graphic& graphic, const glm::vec4& color, float duration) {
    Graphic* g = &graphic;
    return Bind(Tween::To([g] { return glm::vec4(g->color); }, [g](const glm::vec4& c) { g->color = c; }, color, duration),
                graphic);
}

TweenPtr DOValue(Slider& slider, float value, float duration, bool snapping) {
    Slider* s = &slider;
    // With snapping, 2.4 is set as 2. setValue then clamps and raises onValueChanged only on a
    // real change, so steps that round to the same number stay silent.
    return Bind(Tween::To([s] { return s->value(); },
                          [s, snapping](float v) { s->setValue(snapping ? std::round(v) : v); }, value, duration),
                slider);
}

TweenPtr DOAnchorPos(RectTransform& rect, glm::vec2 position, float duration) {
    RectTransform* r = &rect;
    return Bind(Tween::To([r] { return r->anchoredPosition(); }, [r](const glm::vec2& p) { r->setAnchoredPosition(p); },
                          position, duration),
                rect);
}

TweenPtr DOSizeDelta(RectTransform& rect, glm::vec2 size, float duration) {
    RectTransform* r = &rect;
    return Bind(Tween::To([r] { return r->sizeDelta(); }, [r](const glm::vec2& s) { r->setSizeDelta(s); }, size, duration),
                rect);
}

}  // namespace vanta

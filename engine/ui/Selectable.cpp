/*
 * Turns pointer, submit and drag events into selection, clicks, toggle flips and slider values.
 * Selectable tracks the pointer and selection flags that the other elements inherit; each of those
 * checks for the left button, an active component and IsInteractable() before it acts on a
 * pointer. Toggle and Slider funnel their changes through a private Set, which stores the state,
 * updates the visuals and only then raises the event, so listeners see a finished change.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace vanta {

// ---- Selectable

bool Selectable::IsInteractable() const { return interactable && CanvasGroup::AllowsInteraction(gameObject()); }

// Does nothing without a current event system, or while that system reports a selection already in
// progress, which keeps a selection handler from starting another one. selected_ is not set here
// but in OnSelect.
void Selectable::Select() {
    auto* system = EventSystem::current;
    if (!system || system->alreadySelecting()) return;
    system->SetSelectedGameObject(&gameObject());
}

void Selectable::OnPointerDown(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left) return;
    if (IsInteractable()) Select();
    // Set even when the element is not interactable: the flag records the press, not a reaction to
    // it.
    pointerDown_ = true;
}

void Selectable::OnPointerUp(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left) return;
    pointerDown_ = false;
}

void Selectable::OnPointerEnter(PointerEventData&) { pointerInside_ = true; }
void Selectable::OnPointerExit(PointerEventData&) { pointerInside_ = false; }
void Selectable::OnSelect(BaseEventData&) { selected_ = true; }
void Selectable::OnDeselect(BaseEventData&) { selected_ = false; }

void Selectable::OnDisable() {
    pointerInside_ = pointerDown_ = false;
    // Clears the global selection only if it still points at this object, so disabling one element
    // cannot drop another's selection.
    if (selected_ && EventSystem::current && EventSystem::current->currentSelectedGameObject() == &gameObject()) {
        EventSystem::current->SetSelectedGameObject(nullptr);
    }
    // Reset here as well, for when there is no event system or the selection has already moved on.
    selected_ = false;
}

// ---- Button

void Button::Press() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Raise();
}

void Button::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left) return;
    Press();
}

void Button::OnSubmit(BaseEventData&) { Press(); }

// ---- Toggle

void Toggle::Set(bool on, bool notify) {
    // Compared before the store, as the event depends on the old value. The checkmark below is
    // updated even without a change, which OnEnable relies on.
    bool changed = isOn_ != on;
    isOn_ = on;
    if (auto* check = graphic.get()) check->setEnabled(isOn_);
    if (changed && notify) onValueChanged.Raise(isOn_);
}

void Toggle::setIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

void Toggle::OnEnable() { Set(isOn_, false); }

void Toggle::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
    setIsOn(!isOn_);
}

void Toggle::OnSubmit(BaseEventData&) {
    if (isActiveAndEnabled() && IsInteractable()) setIsOn(!isOn_);
}

// ---- Slider

int Slider::axis() const {
    return direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1;
}

bool Slider::reversed() const {
    return direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
}

float Slider::ClampValue(float value) const {
    float low = std::min(minValue, maxValue), high = std::max(minValue, maxValue);
    // std::clamp needs low <= high, hence the sorted limits: minValue 10 and maxValue 0 still
    // clamp 12 to 10. NaN would pass through the clamp, so it becomes the low limit.
    float clamped = std::isnan(value) ? low : std::clamp(value, low, high);
    if (wholeNumbers) clamped = std::round(clamped);
    return clamped;
}

float Slider::value() const { return ClampValue(value_); }

float Slider::normalizedValue() const {
    // Equal limits would divide by zero below. Swapped limits work: from 10 to 0, value 2.5 gives
    // (2.5 - 10) / (0 - 10) = 0.75.
    if (minValue == maxValue) return 0.0f;
    return std::clamp((value() - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::setNormalizedValue(float normalized) {
    float t = std::clamp(normalized, 0.0f, 1.0f);
    setValue(minValue + (maxValue - minValue) * t);
}

void Slider::Set(float value, bool notify) {
    // The clamped value, not raw value_, is what readers saw before. With whole numbers from 0 to
    // 10, going from 3 to 3.2 rounds back to 3 and raises nothing.
    float before = this->value();
    value_ = ClampValue(value);
    UpdateVisuals();
    if (notify && value_ != before) onValueChanged.Raise(value_);
}

// Works purely through anchors, as fractions of each parent rect. At n = 0.25, LeftToRight fills x
// from 0 to 0.25 and RightToLeft from 0.75 to 1; the handle's two anchors coincide on the slider's
// axis and span the other.
void Slider::UpdateVisuals() {
    float n = normalizedValue();
    int a = axis();
    if (auto* fill = fillRect.get()) {
        glm::vec2 min(0.0f), max(1.0f);
        if (reversed()) min[a] = 1.0f - n;
        else max[a] = n;
        fill->setAnchorMin(min);
        fill->setAnchorMax(max);
    }
    if (auto* handle = handleRect.get()) {
        glm::vec2 min(0.0f), max(1.0f);
        min[a] = max[a] = reversed() ? 1.0f - n : n;
        handle->setAnchorMin(min);
        handle->setAnchorMax(max);
    }
}

void Slider::OnEnable() { UpdateVisuals(); }

// Measures the pointer against the handle's parent, else the fill's parent, else the slider's own
// rect. An area starting at -100 and 200 wide puts local -50 at t = 0.25, or 0.75 when reversed.
void Slider::UpdateDrag(PointerEventData& eventData) {
    RectTransform* container = nullptr;
    if (auto* handle = handleRect.get()) container = handle->parentRect();
    if (!container) {
        if (auto* fill = fillRect.get()) container = fill->parentRect();
    }
    if (!container) container = &RectTransform::Of(gameObject());
    Rect area = container->rect();
    int a = axis();
    if (area.size()[a] <= 0.0f) return;
    glm::vec2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*container, eventData.position,
                                                                  eventData.pressEventCamera(), local)) {
        return;
    }
    float t = std::clamp((local[a] - area.position()[a]) / area.size()[a], 0.0f, 1.0f);
    setNormalizedValue(reversed() ? 1.0f - t : t);
}

void Slider::OnPointerDown(PointerEventData& eventData) {
    // The base call comes first and records the press and selection; the value then jumps to the
    // pressed point without waiting for a drag.
    Selectable::OnPointerDown(eventData);
    if (eventData.button != InputButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
    UpdateDrag(eventData);
}

void Slider::OnDrag(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
    UpdateDrag(eventData);
}

void Slider::OnInitializePotentialDrag(PointerEventData& eventData) { eventData.useDragThreshold = false; }

}  // namespace vanta

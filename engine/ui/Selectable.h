#pragma once
// Interactive UI elements: the Selectable base, buttons, toggles and sliders.
//
// An element reacts only while it is active and enabled, `interactable` is set and no enclosing
// canvas group turns interaction off. Pressing an element selects it in the event system.
#include <glm/glm.hpp>

#include "engine/core/Delegate.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/EventData.h"

namespace vanta {

class Graphic;
class RectTransform;

class Selectable : public Behaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;

    bool IsInteractable() const;
    bool isPointerInside() const { return pointerInside_; }
    bool isPointerDown() const { return pointerDown_; }
    bool hasSelection() const { return selected_; }
    // Makes this the event system's selected object.
    void Select();

    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
    void OnPointerEnter(PointerEventData& eventData) override;
    void OnPointerExit(PointerEventData& eventData) override;
    void OnSelect(BaseEventData& eventData) override;
    void OnDeselect(BaseEventData& eventData) override;

protected:
    void OnDisable() override;

private:
    bool pointerInside_ = false;
    bool pointerDown_ = false;
    bool selected_ = false;
};

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    Event<> onClick;

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;

private:
    void Press();
};

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
public:
    // The checkmark: enabled while the toggle is on.
    Ref<Graphic> graphic;
    Event<bool> onValueChanged;
    bool isOn_ = true;

    bool isOn() const { return isOn_; }
    // Raises onValueChanged when the value changes.
    void setIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;

protected:
    void OnEnable() override;

private:
    void Set(bool on, bool notify);
};

enum class SliderDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    SliderDirection direction = SliderDirection::LeftToRight;
    // The fill stretches from the start edge to the value; the handle sits at the value.
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    // Raised with the new value when a set changes it.
    Event<float> onValueChanged;
    // The stored value as scene data holds it; read value() for the clamped, rounded one.
    float value_ = 0.0f;

    float value() const;
    void setValue(float value) { Set(value, true); }
    void SetValueWithoutNotify(float value) { Set(value, false); }
    float normalizedValue() const;
    void setNormalizedValue(float normalized);
    // Lays out the fill and handle rects for the current value.
    void UpdateVisuals();

    void OnPointerDown(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;

protected:
    void OnEnable() override;

private:
    float ClampValue(float value) const;
    void Set(float value, bool notify);
    void UpdateDrag(PointerEventData& eventData);
    int axis() const;
    bool reversed() const;
};

}  // namespace vanta

#pragma once
// The slime panel: shape buttons that show one slime and hide the others, and a slider that sets
// every slime's spring stiffness.
#include <memory>
#include <vector>

#include "engine/image/Sprite.h"
#include "engine/scene/Component.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "toolkit/slime/SlimeDeformer.h"

class SlimeController : public vanta::Behaviour {
public:
    vanta::Ref<vanta::Slider> slider;
    std::vector<vanta::Ref<SlimeDeformer>> deformers;
    std::vector<vanta::Ref<vanta::Image>> icons;
    std::vector<std::shared_ptr<vanta::Sprite>> normalIcons;
    std::vector<std::shared_ptr<vanta::Sprite>> sellectedIcons;

    // idx counts from 1: shape idx is shown with its selected icon, every other one hidden.
    void OnShapeBtnClicked(int idx);
    // Every shape's stiffness, hidden ones included.
    void OnSliderValueChanged(float value);

protected:
    // Slider range 0 to 25 at the first shape's stiffness; shape 1 selected.
    void Start() override;
    void OnDestroy() override;
};

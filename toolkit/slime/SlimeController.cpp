/*
 * Start prepares the slider from the first deformer, subscribes to it and shows the first shape;
 * afterwards the two callbacks do the work. Deformers, icons and sprites are matched by list
 * position. OnDestroy undoes the subscription.
 */
#include "toolkit/slime/SlimeController.h"

#include "engine/scene/SceneObject.h"

void SlimeController::Start() {
    auto* bar = slider.get();
    if (!bar) return;
    bar->minValue = 0;
    bar->maxValue = 25;
    // The slider takes its value from the deformer here, so listeners are not told of a change.
    if (!deformers.empty() && deformers.front()) bar->SetValueWithoutNotify(deformers.front()->springForce);
    bar->onValueChanged.Add(vanta::Delegate<float>::Bind(this, &SlimeController::OnSliderValueChanged));
    OnShapeBtnClicked(1);
}

void SlimeController::OnDestroy() {
    if (auto* bar = slider.get()) bar->onValueChanged.Remove(vanta::Delegate<float>::Bind(this, &SlimeController::OnSliderValueChanged));
}

void SlimeController::OnShapeBtnClicked(int idx) {
    for (std::size_t k = 0; k < deformers.size(); ++k) {
        // idx 1 selects k = 0; an idx outside the list selects nothing and hides every shape.
        const bool selected = static_cast<int>(k) == idx - 1;
        if (auto* deformer = deformers[k].get()) deformer->gameObject().SetActive(selected);
        // The icon and sprite lists may be shorter than the deformer list; missing entries are
        // skipped.
        auto* icon = k < icons.size() ? icons[k].get() : nullptr;
        const auto& sprites = selected ? sellectedIcons : normalIcons;
        if (icon && k < sprites.size()) icon->sprite = sprites[k];
    }
}

void SlimeController::OnSliderValueChanged(float value) {
    for (auto& deformer : deformers) {
        if (auto* shape = deformer.get()) shape->springForce = value;
    }
}

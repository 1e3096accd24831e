/*
 * Describes the UI and event-system components to ComponentRegistry: a type string for each,
 * followed by the named settings that can be read, written and copied. Plain settings are bound by
 * pointer to member, asset references go through AssetField, and the image fill uses a hand-built
 * FieldInfo so that access runs through a getter and setter. Types that share settings take them
 * over with Extends, and Graphic and Selectable are registered ahead of the types that extend
 * them. The strings are independent of the C++ names, so renaming a member does not require
 * renaming its field.
 */
#include "engine/ui/RegisterUi.h"

#include "engine/image/Sprite.h"
#include "engine/scene/AssetField.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/text/Font.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/MeshEffect.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace vanta {
namespace {

// Resolves a font by name for the Text registration below. Font::BuiltIn() takes no name, so
// accepted names all yield the result of the same call, and a name that IsBuiltInName rejects
// yields null.
std::shared_ptr<Font> BuiltInFont(const std::string& name) {
    return Font::IsBuiltInName(name) ? Font::BuiltIn() : nullptr;
}

// Builds the fillAmount field by hand because access goes through T's fillAmount() and
// setFillAmount() instead of a pointer to a data member. The lambdas cast Component to T
// unchecked, so the field must be registered on T itself or on a type derived from it.
template <typename T>
FieldInfo ClampedFill() {
    FieldInfo field;
    field.name = "fillAmount";
    field.kind = "float";
    field.get = [](const Component& c) -> nlohmann::json { return static_cast<const T&>(c).fillAmount(); };
    field.set = [](Component& c, const nlohmann::json& json, const FieldContext&) {
        // get<float>() takes whole numbers too, so 1 reads as 1.0, while a JSON string or null
        // makes nlohmann throw a type_error before the setter runs.
        static_cast<T&>(c).setFillAmount(json.get<float>());
    };
    field.copy = [](const Component& from, Component& to, const FieldContext&) {
        // A copy ends in the same setter as a JSON write, so both paths treat the value alike.
        static_cast<T&>(to).setFillAmount(static_cast<const T&>(from).fillAmount());
    };
    return field;
}

}  // namespace

void RegisterUiComponents() {
    // These bind the stored members themselves, so a write through a field does not run setters
    // such as setAnchorMin() or setSizeDelta().
    ComponentRegistry::Register<RectTransform>("VantaEngine.RectTransform")
        .Field("anchorMin", &RectTransform::anchorMin_)
        .Field("anchorMax", &RectTransform::anchorMax_)
        .Field("pivot", &RectTransform::pivot_)
        .Field("anchoredPosition", &RectTransform::anchoredPosition_)
        .Field("sizeDelta", &RectTransform::sizeDelta_);

    ComponentRegistry::Register<Canvas>("VantaEngine.Canvas")
        .Field("renderMode", &Canvas::renderMode)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("overrideSorting", &Canvas::overrideSorting)
        .Field("sortingLayerName", &Canvas::sortingLayerName)
        .Field("worldCamera", &Canvas::worldCamera)
        .Field("planeDistance", &Canvas::planeDistance)
        .Field("scaleFactor", &Canvas::scaleFactor);

    ComponentRegistry::Register<CanvasScaler>("VantaEngine.UI.CanvasScaler")
        .Field("uiScaleMode", &CanvasScaler::uiScaleMode)
        .Field("scaleFactor", &CanvasScaler::scaleFactor)
        .Field("referenceResolution", &CanvasScaler::referenceResolution)
        .Field("screenMatchMode", &CanvasScaler::screenMatchMode)
        .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
        .Field("referencePixelsPerUnit", &CanvasScaler::referencePixelsPerUnit)
        .Field("defaultSpriteDPI", &CanvasScaler::defaultSpriteDPI);

    ComponentRegistry::Register<CanvasGroup>("VantaEngine.CanvasGroup")
        .Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);

    ComponentRegistry::Register<GraphicRaycaster>("VantaEngine.UI.GraphicRaycaster")
        .Field("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics);

    ComponentRegistry::Register<EventSystem>("VantaEngine.EventSystems.EventSystem")
        .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold)
        .Field("sendNavigationEvents", &EventSystem::sendNavigationEvents)
        .Field("firstSelectedGameObject", &EventSystem::firstSelectedGameObject);

    ComponentRegistry::Register<BaseMeshEffect>("VantaEngine.UI.BaseMeshEffect");
    ComponentRegistry::Register<Shadow>("VantaEngine.UI.Shadow")
        .Field("effectColor", &Shadow::effectColor)
        .Field("effectDistance", &Shadow::effectDistance)
        .Field("useGraphicAlpha", &Shadow::useGraphicAlpha);

    ComponentRegistry::Register<Graphic>("VantaEngine.UI.Graphic")
        .Field("color", &Graphic::color)
        .Field("raycastTarget", &Graphic::raycastTarget)
        .Property(AssetField("material", &Graphic::material, "Material"));

    ComponentRegistry::Register<Image>("VantaEngine.UI.Image")
        .Extends<Graphic>()
        .Property(AssetField("sprite", &Image::sprite, "Sprite"))
        .Field("type", &Image::type)
        .Field("fillMethod", &Image::fillMethod)
        .Property(ClampedFill<Image>())
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillClockwise", &Image::fillClockwise)
        .Field("preserveAspect", &Image::preserveAspect);

    // Font is the one asset field here with a resolver: BuiltInFont gets to answer for built-in
    // names.
    ComponentRegistry::Register<Text>("VantaEngine.UI.Text")
        .Extends<Graphic>()
        .Field("text", &Text::text)
        .Property(AssetField<Text, Font>("font", &Text::font, "Font", BuiltInFont))
        .Field("fontSize", &Text::fontSize)
        .Field("fontStyle", &Text::fontStyle)
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("alignment", &Text::alignment)
        .Field("supportRichText", &Text::supportRichText)
        .Field("horizontalOverflow", &Text::horizontalOverflow)
        .Field("verticalOverflow", &Text::verticalOverflow);

    ComponentRegistry::Register<Selectable>("VantaEngine.UI.Selectable")
        .Field("interactable", &Selectable::interactable)
        .Field("targetGraphic", &Selectable::targetGraphic);

    ComponentRegistry::Register<Button>("VantaEngine.UI.Button")
        .Extends<Selectable>()
        .Event("onClick", &Button::onClick);

    // Binding isOn_ directly means a write neither raises onValueChanged nor touches the
    // checkmark; Toggle::OnEnable brings the checkmark in line later.
    ComponentRegistry::Register<Toggle>("VantaEngine.UI.Toggle")
        .Extends<Selectable>()
        .Field("isOn", &Toggle::isOn_)
        .Field("graphic", &Toggle::graphic)
        .Event("onValueChanged", &Toggle::onValueChanged);

    // The raw value_ is bound, not setValue(), so field order does not matter. With maxValue 10
    // and value 5 in the data, a clamping setter run while maxValue was still 1 would have stored
    // 1; value() clamps on reading instead.
    ComponentRegistry::Register<Slider>("VantaEngine.UI.Slider")
        .Extends<Selectable>()
        .Field("minValue", &Slider::minValue)
        .Field("maxValue", &Slider::maxValue)
        .Field("wholeNumbers", &Slider::wholeNumbers)
        .Field("value", &Slider::value_)
        .Field("direction", &Slider::direction)
        .Field("fillRect", &Slider::fillRect)
        .Field("handleRect", &Slider::handleRect)
        .Event("onValueChanged", &Slider::onValueChanged);
}

}  // namespace vanta

#include "engine/ui/Graphic.h"

#include <algorithm>

#include "engine/image/Sprite.h"
#include "engine/scene/SceneObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace vanta {

// ---- Graphic

RectTransform& Graphic::rectTransform() { return RectTransform::Of(gameObject()); }

Canvas* Graphic::canvas() const { return gameObject().GetComponentInParent<Canvas>(); }

std::string Graphic::materialName() const { return material ? material->name() : "Default UI Material"; }

glm::vec4 Graphic::effectiveColor() const {
    glm::vec4 out = color;
    out.a *= CanvasGroup::EffectiveAlpha(gameObject());
    return out;
}

bool Graphic::Raycast(glm::vec2 screenPoint, const Component* eventCamera) {
    if (!isActiveAndEnabled() || !raycastTarget) return false;
    Canvas* owner = canvas();
    if (!owner || !owner->isActiveAndEnabled()) return false;
    if (!CanvasGroup::AllowsRaycasts(gameObject())) return false;
    return RectTransformUtility::RectangleContainsScreenPoint(rectTransform(), screenPoint, eventCamera);
}

void Graphic::OnDestroy() { TweenManager::Instance().KillAll(static_cast<const Component*>(this)); }

// ---- Image

void Image::setFillAmount(float amount) { fillAmount_ = std::clamp(amount, 0.0f, 1.0f); }

void Image::SetNativeSize() {
    if (!sprite) return;
    auto& rt = rectTransform();
    rt.setAnchorMax(rt.anchorMin());
    rt.setSizeDelta(sprite->rect().size());
}

Rect Image::DrawingRect() { return DrawingRect(rectTransform().rect()); }

Rect Image::DrawingRect(Rect r) const {
    if (preserveAspect && sprite && sprite->rect().height > 0.0f && r.height > 0.0f) {
        float spriteRatio = sprite->rect().width / sprite->rect().height;
        float rectRatio = r.width / r.height;
        const auto* rt = gameObject().GetComponent<RectTransform>();
        glm::vec2 pivot = rt ? rt->pivot() : glm::vec2(0.5f);
        if (spriteRatio > rectRatio) {
            float height = r.width / spriteRatio;
            r.y += (r.height - height) * pivot.y;
            r.height = height;
        } else {
            float width = r.height * spriteRatio;
            r.x += (r.width - width) * pivot.x;
            r.width = width;
        }
    }
    if (type == ImageType::Filled) {
        float amount = fillAmount_;
        if (fillMethod == FillMethod::Horizontal) {
            if (fillOrigin == 1) r.x += r.width * (1.0f - amount);
            r.width *= amount;
        } else if (fillMethod == FillMethod::Vertical) {
            if (fillOrigin == 1) r.y += r.height * (1.0f - amount);
            r.height *= amount;
        }
    }
    return r;
}

std::shared_ptr<Texture2D> Image::mainTexture() const { return sprite ? sprite->texture() : nullptr; }

// ---- Text

std::shared_ptr<Font> Text::fontOrBuiltIn() const { return font ? font : Font::BuiltIn(); }

std::shared_ptr<Texture2D> Text::mainTexture() const {
    auto used = fontOrBuiltIn();
    return used ? used->atlas() : nullptr;
}

TextGenerationSettings Text::Settings(float wrapWidth, glm::vec2 extents) const {
    TextGenerationSettings settings;
    settings.font = font;
    settings.fontSize = fontSize;
    settings.fontStyle = fontStyle;
    settings.lineSpacing = lineSpacing;
    settings.alignment = alignment;
    settings.wrapWidth = wrapWidth;
    settings.extents = extents;
    settings.richText = supportRichText;
    settings.color = Color32::FromFloat(effectiveColor());
    return settings;
}

float Text::preferredWidth() { return TextGenerator::Generate(text, Settings(0.0f, glm::vec2(0.0f))).preferredWidth; }

float Text::preferredHeight() {
    float wrap = horizontalOverflow == HorizontalWrapMode::Wrap ? std::max(rectTransform().rect().width, 1.0f) : 0.0f;
    return TextGenerator::Generate(text, Settings(wrap, glm::vec2(0.0f))).preferredHeight;
}

int Text::lineCount() { return GenerateQuads().lineCount; }

TextGenerationResult Text::GenerateQuads() {
    Rect r = rectTransform().rect();
    float wrap = horizontalOverflow == HorizontalWrapMode::Wrap ? std::max(r.width, 1.0f) : 0.0f;
    auto result = TextGenerator::Generate(text, Settings(wrap, r.size()));
    if (verticalOverflow == VerticalWrapMode::Truncate && r.height > 0.0f) {
        // Lines that do not fit the box whole are dropped, as a truncating label shows them.
        int kept = 0;
        for (auto& line : result.lines) {
            if (line.topY - line.height < -r.height - 0.5f && kept > 0) break;
            ++kept;
        }
        if (kept < result.lineCount) {
            std::erase_if(result.quads, [kept](const GlyphQuad& q) { return q.line >= kept; });
            result.lines.resize(static_cast<std::size_t>(kept));
            result.lineCount = kept;
        }
    }
    // Layout space has its origin at the box's top-left corner.
    glm::vec2 origin(r.x, r.yMax());
    for (auto& quad : result.quads) {
        quad.min += origin;
        quad.max += origin;
    }
    for (auto& line : result.lines) line.topY += origin.y;
    return result;
}

}  // namespace vanta

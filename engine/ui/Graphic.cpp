/*
 * Builds the meshes of enabled UI graphics and tests pointer hits against their rects. Enabling a
 * graphic puts it in a shared list and makes sure the current engine has a PreRender hook; that
 * hook turns each listed graphic's inputs into a byte key and rebuilds the ones that are dirty or
 * whose key changed. A rebuild lets the subclass fill a vertex helper, passes it through the
 * object's modifiers, then stores it and fills the mesh. A field that shapes the geometry
 * therefore belongs both in OnPopulateMesh and in AppendMeshInputs.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Engine.h"
#include "engine/render/Mesh.h"
#include "engine/ui/MeshEffect.h"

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

// The group alpha is part of the mesh key through this value, so fading a canvas group rebuilds
// the graphics it covers.
glm::vec4 Graphic::effectiveColor() const {
    glm::vec4 out = color;
    out.a *= CanvasGroup::EffectiveAlpha(gameObject());
    return out;
}

// The rect test lays out the whole parent chain, so it runs only after the flags, the canvas and
// the groups have let the point through.
bool Graphic::Raycast(glm::vec2 screenPoint, const Component* eventCamera) {
    if (!isActiveAndEnabled() || !raycastTarget) return false;
    Canvas* owner = canvas();
    if (!owner || !owner->isActiveAndEnabled()) return false;
    if (!CanvasGroup::AllowsRaycasts(gameObject())) return false;
    return RectTransformUtility::RectangleContainsScreenPoint(rectTransform(), screenPoint, eventCamera);
}

void Graphic::OnDestroy() { TweenManager::Instance().KillAll(static_cast<const Component*>(this)); }

namespace {

// A function-local static exists from its first use on, whatever the order of static
// initialization. The pointers do not own their graphics, so OnDisable has to remove them before
// they die.
std::vector<Graphic*>& EnabledGraphics() {
    static std::vector<Graphic*> graphics;
    return graphics;
}

// The engine that already carries the hooks, compared by address only. Shutdown clears it, so a
// later engine that lands on the same address still gets its own hooks.
Engine* hookedEngine = nullptr;

// Without an engine nothing is hooked, but the graphic is still listed, and the next graphic
// enabled under an engine installs the hook for all of them.
void EnsureRebuildHook() {
    Engine* engine = Engine::CurrentOrNull();
    if (!engine || engine == hookedEngine) return;
    hookedEngine = engine;
    engine->AddHook(FramePhase::PreRender, [] { Graphic::RebuildDirtyGraphics(); });
    engine->AddHook(FramePhase::Shutdown, [engine] {
        // The test keeps the shutdown of an older engine from wiping the record of a newer one.
        if (hookedEngine == engine) hookedEngine = nullptr;
    });
}

// Keys compare bit by bit, so 0.0 and -0.0 count as a change. The assertion rejects types such as
// std::string, whose bytes would hold pointers instead of the contents.
template <typename V>
void AppendBytes(std::string& key, const V& value) {
    static_assert(std::is_trivially_copyable_v<V>);
    char bytes[sizeof(V)];
    std::memcpy(bytes, &value, sizeof(V));
    key.append(bytes, sizeof(V));
}

}  // namespace

// Modifiers are not part of the key, so the flag is what guarantees a rebuild after a disabled
// spell in which only they changed.
void Graphic::OnEnable() {
    EnsureRebuildHook();
    EnabledGraphics().push_back(this);
    dirty_ = true;
}

void Graphic::OnDisable() { std::erase(EnabledGraphics(), this); }

// Graphics enabled during the pass are absent from the copy and wait for the next pass.
void Graphic::RebuildDirtyGraphics() {
    // A copy: a modifier may enable or disable graphics while we rebuild.
    const auto graphics = EnabledGraphics();
    for (Graphic* g : graphics) {
        // A graphic missing from the live list may already be destroyed, so the pointer is only
        // compared here and not followed until it is found.
        if (std::find(EnabledGraphics().begin(), EnabledGraphics().end(), g) == EnabledGraphics().end()) continue;
        // The scratch string is a member so that its storage is reused from frame to frame.
        g->scratch_.clear();
        g->AppendMeshInputs(g->scratch_);
        if (!g->dirty_ && g->scratch_ == g->inputs_) continue;
        g->Rebuild();
    }
}

void Graphic::Rebuild() {
    // Cleared before the modifiers run, so a SetVerticesDirty call made during the rebuild
    // survives and leads to another one in the next pass.
    dirty_ = false;
    VertexHelper vh;
    OnPopulateMesh(vh);
    for (auto& component : gameObject().components()) {
        // IMeshModifier does not derive from Component, so this casts across to a sibling base at
        // run time. A modifier that is not a Behaviour has no enabled state and runs on each
        // rebuild.
        auto* modifier = dynamic_cast<IMeshModifier*>(component.get());
        if (!modifier) continue;
        if (auto* behaviour = dynamic_cast<Behaviour*>(component.get()); behaviour && !behaviour->isActiveAndEnabled()) continue;
        modifier->ModifyMesh(vh);
    }
    built_ = std::move(vh);
    // Taken after populating: generating text may grow the font atlas, which is part of the key.
    inputs_.clear();
    AppendMeshInputs(inputs_);
    // The Mesh object is created once and refilled afterwards, so holders of mesh() keep a valid
    // pointer to the current geometry.
    if (!mesh_) mesh_ = std::make_shared<Mesh>();
    built_.FillMesh(*mesh_);
}

// The rect is relative to the pivot, so moving an element without resizing it leaves the key alone
// and costs no rebuild; the Transform carries the move.
void Graphic::AppendMeshInputs(std::string& key) {
    AppendBytes(key, rectTransform().rect());
    AppendBytes(key, effectiveColor());
}

void Graphic::AddRectQuad(VertexHelper& vh, const Rect& r, Color32 color, const std::array<glm::vec2, 4>& uv) {
    std::array<UIVertex, 4> quad;
    const glm::vec3 corners[4] = {{r.x, r.yMax(), 0}, {r.xMax(), r.yMax(), 0}, {r.xMax(), r.y, 0}, {r.x, r.y, 0}};
    // The UVs come in from the lower left counterclockwise while the corners start at the upper
    // left and run clockwise, hence the reversed order. For a rect from (0, 0) to (100, 50) the
    // first vertex is (0, 50) and takes uv[3].
    const glm::vec2 uvs[4] = {uv[3], uv[2], uv[1], uv[0]};
    for (int i = 0; i < 4; ++i) {
        quad[i].position = corners[i];
        quad[i].color = color;
        quad[i].uv0 = glm::vec4(uvs[i], 0.0f, 0.0f);
    }
    vh.AddUIVertexQuad(quad);
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    AddRectQuad(vh, rectTransform().rect(), Color32::FromFloat(effectiveColor()),
                {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)});
}

// ---- Image

void Image::setFillAmount(float amount) { fillAmount_ = std::clamp(amount, 0.0f, 1.0f); }

void Image::SetNativeSize() {
    if (!sprite) return;
    auto& rt = rectTransform();
    // With both anchors on one point the parent's size drops out of the layout, so sizeDelta alone
    // is the size. Under anchors 0 to 1 in an 800 wide parent, a 64 wide sprite would come out 864
    // wide.
    rt.setAnchorMax(rt.anchorMin());
    rt.setSizeDelta(sprite->rect().size());
}

Rect Image::DrawingRect() { return DrawingRect(rectTransform().rect()); }

Rect Image::DrawingRect(Rect r) const {
    if (preserveAspect && sprite && sprite->rect().height > 0.0f && r.height > 0.0f) {
        float spriteRatio = sprite->rect().width / sprite->rect().height;
        float rectRatio = r.width / r.height;
        // rectTransform() would add a missing component and is not const, so the pivot is looked
        // up here and falls back to the centre.
        const auto* rt = gameObject().GetComponent<RectTransform>();
        glm::vec2 pivot = rt ? rt->pivot() : glm::vec2(0.5f);
        // The side that is too long shrinks and the pivot shares out the slack. A 200x100 sprite
        // in a 100x100 rect gets height 50, and with pivot 0.5 its y moves up by 25.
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
    // The cut applies to the rect already fitted to the aspect, so the amount is a fraction of the
    // visible image.
    if (type == ImageType::Filled) {
        float amount = fillAmount_;
        if (fillMethod == FillMethod::Horizontal) {
            // The origin has to move while r.width is still the full width. With width 200 and
            // amount 0.25, x moves by 150 and the remaining width is 50.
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

void Image::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    std::array<glm::vec2, 4> uv{glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)};
    if (sprite) uv = sprite->uv();
    AddRectQuad(vh, DrawingRect(), Color32::FromFloat(effectiveColor()), uv);
}

void Image::AppendMeshInputs(std::string& key) {
    Graphic::AppendMeshInputs(key);
    // The sprite counts by address: assigning another one triggers a rebuild, while editing the
    // same one in place needs SetVerticesDirty.
    AppendBytes(key, sprite.get());
    AppendBytes(key, type);
    AppendBytes(key, fillMethod);
    AppendBytes(key, fillOrigin);
    AppendBytes(key, fillAmount_);
    AppendBytes(key, preserveAspect);
}

// ---- Text

std::shared_ptr<Font> Text::fontOrBuiltIn() const { return font ? font : Font::BuiltIn(); }

std::shared_ptr<Texture2D> Text::mainTexture() const {
    auto used = fontOrBuiltIn();
    return used ? used->atlas() : nullptr;
}

// A wrapWidth of 0 turns wrapping off, which is why callers raise the width of a wrapping rect to
// at least 1.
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

// Nothing is truncated here, so the height includes lines that GenerateQuads drops from a box that
// is too small.
float Text::preferredHeight() {
    float wrap = horizontalOverflow == HorizontalWrapMode::Wrap ? std::max(rectTransform().rect().width, 1.0f) : 0.0f;
    return TextGenerator::Generate(text, Settings(wrap, glm::vec2(0.0f))).preferredHeight;
}

int Text::lineCount() { return GenerateQuads().lineCount; }

TextGenerationResult Text::GenerateQuads() {
    Rect r = rectTransform().rect();
    float wrap = horizontalOverflow == HorizontalWrapMode::Wrap ? std::max(r.width, 1.0f) : 0.0f;
    auto result = TextGenerator::Generate(text, Settings(wrap, r.size()));
    // A rect without height skips truncation and keeps all its lines.
    if (verticalOverflow == VerticalWrapMode::Truncate && r.height > 0.0f) {
        // Lines that do not fit the box whole are dropped, as a truncating label shows them.
        int kept = 0;
        for (auto& line : result.lines) {
            // Layout y runs downward from 0 into negatives, with half a unit of tolerance. In a
            // box 40 high, 16 high lines at 0, -16 and -32 end at -16, -32 and -48; the last is
            // below -40.5, so two stay. The first line is kept even when it does not fit.
            if (line.topY - line.height < -r.height - 0.5f && kept > 0) break;
            ++kept;
        }
        if (kept < result.lineCount) {
            // Quads, lines and lineCount are trimmed together, so lineCount() agrees with what is
            // drawn.
            std::erase_if(result.quads, [kept](const GlyphQuad& q) { return q.line >= kept; });
            result.lines.resize(static_cast<std::size_t>(kept));
            result.lineCount = kept;
        }
    }
    // Layout space has its origin at the box's top-left corner.
    glm::vec2 origin(r.x, r.yMax());
    // A 200x40 rect with a centred pivot has its origin at (-100, 20), which is added to each
    // quad.
    for (auto& quad : result.quads) {
        quad.min += origin;
        quad.max += origin;
    }
    for (auto& line : result.lines) line.topY += origin.y;
    return result;
}

void Text::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    const auto result = GenerateQuads();
    for (const auto& q : result.quads) {
        std::array<UIVertex, 4> quad;
        // Atlas coordinates have a bottom-left origin, like layout space.
        const glm::vec3 corners[4] = {{q.min.x, q.max.y, 0}, {q.max.x, q.max.y, 0}, {q.max.x, q.min.y, 0}, {q.min.x, q.min.y, 0}};
        const glm::vec2 uvs[4] = {{q.uvMin.x, q.uvMax.y}, {q.uvMax.x, q.uvMax.y}, {q.uvMax.x, q.uvMin.y}, {q.uvMin.x, q.uvMin.y}};
        for (int i = 0; i < 4; ++i) {
            quad[i].position = corners[i];
            quad[i].color = q.color;
            quad[i].uv0 = glm::vec4(uvs[i], 0.0f, 0.0f);
        }
        vh.AddUIVertexQuad(quad);
    }
}

void Text::AppendMeshInputs(std::string& key) {
    Graphic::AppendMeshInputs(key);
    auto used = fontOrBuiltIn();
    AppendBytes(key, used.get());
    // The mesh stores atlas coordinates, so a text whose own settings are unchanged must still
    // rebuild when the atlas it shares changes.
    AppendBytes(key, used ? used->atlasGeneration() : 0);
    AppendBytes(key, fontSize);
    AppendBytes(key, fontStyle);
    AppendBytes(key, lineSpacing);
    AppendBytes(key, alignment);
    AppendBytes(key, supportRichText);
    AppendBytes(key, horizontalOverflow);
    AppendBytes(key, verticalOverflow);
    // The text goes last because its length varies; the fixed-size fields before it keep their
    // offsets.
    key += text;
}

}  // namespace vanta

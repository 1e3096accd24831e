#pragma once
// Visible UI elements: the Graphic base, images and texts.
//
// A Graphic is hit by the pointer when it is enabled on an active object under an enabled canvas,
// has raycastTarget set, no enclosing canvas group refuses raycasts, and the point lies inside its
// rect. Its colour's alpha plays no part: a fully transparent image still catches the pointer.
//
// Mesh. An enabled graphic keeps the mesh it draws. It is rebuilt in the frame's PreRender phase
// (after LateUpdate, before anything renders) when it was marked dirty (SetVerticesDirty, enabling,
// a modifier's change) or when what it is drawn from changed (rect, colour, and for an image its
// sprite and fill, for a text its text and font settings). A rebuild fills a VertexHelper through
// OnPopulateMesh (the base graphic: one quad over its rect; an image: one quad over its drawing
// rect with the sprite's UVs; a text: one quad per glyph, corners upper-left, upper-right,
// lower-right, lower-left), runs the enabled mesh modifiers of its object in component order, and
// keeps the result: builtMesh() (vertices and triangles) and mesh() (the same as a Mesh).
// Rebuild() does it at once. A subclass that overrides OnEnable or OnDisable calls the base, which
// keeps the graphic in the list the PreRender phase rebuilds.
#include <array>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Color.h"
#include "engine/image/ImageTypes.h"
#include "engine/scene/Component.h"
#include "engine/text/TextGenerator.h"
#include "engine/ui/VertexHelper.h"

namespace vanta {

class Canvas;
class RectTransform;
class Sprite;
class Texture2D;
class Mesh;

class Graphic : public Behaviour {
public:
    Color color = Color::white();
    bool raycastTarget = true;
    // Any material asset; empty means the default UI material.
    std::shared_ptr<Object> material;

    RectTransform& rectTransform();
    // The nearest canvas at or above this object, or nullptr.
    Canvas* canvas() const;
    std::string materialName() const;
    // Colour with the alpha of enclosing canvas groups applied (what a renderer draws).
    glm::vec4 effectiveColor() const;
    // Whether a pointer at screenPoint hits this graphic (see the header comment).
    virtual bool Raycast(glm::vec2 screenPoint, const Component* eventCamera);
    virtual std::shared_ptr<Texture2D> mainTexture() const { return nullptr; }

    void SetVerticesDirty() { dirty_ = true; }
    bool verticesDirty() const { return dirty_; }
    void Rebuild();
    // The last rebuild's vertices and triangles (empty before the first).
    const VertexHelper& builtMesh() const { return built_; }
    std::shared_ptr<Mesh> mesh() const { return mesh_; }
    // Rebuilds every dirty or changed enabled graphic (what the PreRender phase runs).
    static void RebuildDirtyGraphics();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    virtual void OnPopulateMesh(VertexHelper& vh);
    // A fingerprint of what the mesh is drawn from; a rebuild follows when it changes.
    virtual void AppendMeshInputs(std::string& key);
    // One quad over `r` in `color` with the given corner UVs (lower-left, lower-right, upper-right,
    // upper-left), added as upper-left, upper-right, lower-right, lower-left.
    static void AddRectQuad(VertexHelper& vh, const Rect& r, Color32 color, const std::array<glm::vec2, 4>& uv);

private:
    bool dirty_ = true;
    std::string inputs_;
    std::string scratch_;
    VertexHelper built_;
    std::shared_ptr<Mesh> mesh_;
};

enum class ImageType { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };

class Image : public Graphic {
public:
    std::shared_ptr<Sprite> sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;
    float fillAmount_ = 1.0f;

    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float amount);
    // Sizes the rect to the sprite's pixel size.
    void SetNativeSize();
    // The part of the rect the image covers, in local space: the rect, fitted to the sprite's
    // aspect when preserveAspect is set, cut by fillAmount for horizontal and vertical fills.
    Rect DrawingRect();
    // The same for an already laid out rect of this image.
    Rect DrawingRect(Rect rect) const;
    std::shared_ptr<Texture2D> mainTexture() const override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;
    void AppendMeshInputs(std::string& key) override;
};

enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

class Text : public Graphic {
public:
    std::string text;
    // Empty: the built-in font.
    std::shared_ptr<Font> font;
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    float lineSpacing = 1.0f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool supportRichText = true;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;

    // Width of the text on one line per line break (no wrapping), height of it wrapped to the
    // rect's width when horizontalOverflow is Wrap.
    float preferredWidth();
    float preferredHeight();
    // Lines of the text as laid out in the current rect.
    int lineCount();
    // Glyph quads placed in the rect, in local space (pivot at the origin).
    TextGenerationResult GenerateQuads();
    std::shared_ptr<Font> fontOrBuiltIn() const;
    std::shared_ptr<Texture2D> mainTexture() const override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;
    void AppendMeshInputs(std::string& key) override;

private:
    TextGenerationSettings Settings(float wrapWidth, glm::vec2 extents) const;
};

}  // namespace vanta

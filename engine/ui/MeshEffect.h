#pragma once
// Mesh modifiers: components on a graphic's object that rewrite its vertices on each rebuild.
//
// When a Graphic rebuilds (see Graphic.h) it fills a VertexHelper with its own geometry, then
// hands it to every enabled modifier on its object in component order; what the last one leaves is
// the built mesh. A BaseMeshEffect marks its graphic dirty when it is enabled, disabled or changed
// (SetDirty), so the next rebuild before rendering shows the change.
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/Component.h"
#include "engine/ui/VertexHelper.h"

namespace vanta {

class Graphic;

class IMeshModifier {
public:
    virtual ~IMeshModifier() = default;
    virtual void ModifyMesh(VertexHelper& vh) = 0;
};

class BaseMeshEffect : public Behaviour, public IMeshModifier {
public:
    // The graphic on the same object, or nullptr.
    Graphic* graphic() const;
    // Asks the graphic to rebuild before it is next drawn (after a setting changed).
    void SetDirty();

protected:
    void OnEnable() override { SetDirty(); }
    void OnDisable() override { SetDirty(); }
};

// Draws a copy of the graphic offset by effectDistance in effectColor beneath it.
class Shadow : public BaseMeshEffect {
public:
    glm::vec4 effectColor{0.0f, 0.0f, 0.0f, 0.5f};
    glm::vec2 effectDistance{1.0f, -1.0f};
    bool useGraphicAlpha = true;

    void ModifyMesh(VertexHelper& vh) override;

    // Turns verts[start, end) into shadow copies (moved by (x, y), coloured `color`, whose alpha is
    // scaled by each vertex's own alpha with useGraphicAlpha) and appends an untouched copy of that
    // range at the end of `verts`, so the originals are drawn after, on top of, their shadows.
    // The range is clamped to the list.
    void ApplyShadow(std::vector<UIVertex>& verts, Color32 color, int start, int end, float x, float y) const;

protected:
    std::vector<UIVertex> stream_;
};

}  // namespace vanta

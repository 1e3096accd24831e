/*
 * Marks graphics dirty for their effects and draws shadows by rewriting the triangles during a
 * rebuild. The shadow expands the mesh into a triangle list, doubles it and puts it back, so two
 * shadows on one object give four times the vertices.
 */
#include "engine/ui/MeshEffect.h"

#include <algorithm>

#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"

namespace vanta {

Graphic* BaseMeshEffect::graphic() const { return gameObject().GetComponent<Graphic>(); }

void BaseMeshEffect::SetDirty() {
    if (auto* g = graphic()) g->SetVerticesDirty();
}

void Shadow::ModifyMesh(VertexHelper& vh) {
    if (!isActiveAndEnabled()) return;
    vh.GetUIVertexStream(stream_);
    ApplyShadow(stream_, Color32::FromFloat(effectColor), 0, static_cast<int>(stream_.size()), effectDistance.x, effectDistance.y);
    vh.Clear();
    vh.AddUIVertexTriangleStream(stream_);
}

void Shadow::ApplyShadow(std::vector<UIVertex>& verts, Color32 color, int start, int end, float x, float y) const {
    const int size = static_cast<int>(verts.size());
    start = std::clamp(start, 0, size);
    // Clamping against start keeps the range length from going negative.
    end = std::clamp(end, start, size);
    verts.reserve(verts.size() + static_cast<std::size_t>(end - start));
    for (int i = start; i < end; ++i) {
        // Indexing, not references: the push_back may move the storage.
        UIVertex v = verts[static_cast<std::size_t>(i)];
        verts.push_back(v);
        v.position.x += x;
        v.position.y += y;
        Color32 c = color;
        // Slot i still holds the original vertex here, so its own alpha is read: 128 * 128 / 255
        // gives 64.
        if (useGraphicAlpha) c.a = static_cast<std::uint8_t>((c.a * verts[static_cast<std::size_t>(i)].color.a) / 255);
        v.color = c;
        verts[static_cast<std::size_t>(i)] = v;
    }
}

}  // namespace vanta

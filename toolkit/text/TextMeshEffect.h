#pragma once
// A mesh effect for a UI text: fans the glyphs along an arc, lifts them on a sine, spreads them,
// colours them from a gradient and draws a shadow or an eight-way outline under them. It is a kind
// of Shadow (its effect colour, distance and use-graphic-alpha drive the copies) and runs on every
// rebuild of the text's mesh (see engine/ui/Graphic.h).
//
// ModifyMesh reads the text's triangle stream (six vertices a glyph: stream vertices 0, 1, 5 on the
// glyph's upper edge, 2, 3, 4 on its lower edge), shapes the glyphs of the range, adds the copies
// and writes the stream back. With GradientColor on and no ColorGrad the colours stay as they are.
//
// CaculateCharacterAdvance sizes the text's box to the height its lines need and logs
// "Height<h>", then raises onHeightResize.
#include <optional>
#include <vector>

#include "engine/anim/Gradient.h"
#include "engine/core/Delegate.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/MeshEffect.h"

namespace toolkit {

class TextMeshEffect : public vanta::Shadow {
public:
    float Magnitude = 0;
    float Speed = 0;
    float CharacterInterval = 0;
    float RotateAngles = 0;
    int StartIndex = 0;
    int EndIndex = 0;
    int MultiVerticsCount = 1;
    bool AllScope = true;
    bool Ouline = true;
    bool SingleOritied = true;
    bool GradientColor = false;
    bool Color_Honrizontal = true;
    bool useASCII_Line = false;
    int maxHeightAdd = 0;
    std::optional<vanta::Gradient> ColorGrad;
    vanta::Event<> onHeightResize;

    void ModifyMesh(vanta::VertexHelper& vh) override;
    void CaculateCharacterAdvance();

    // The turn of the last shaped glyph, in tenths of degrees as the arc counts them.
    float tempAngles() const { return m_tempAngles; }

protected:
    void Start() override;

private:
    vanta::Ref<vanta::Text> m_text;
    std::vector<vanta::UIVertex> vertices;
    std::vector<vanta::UIVertex> newvertices;
    float m_tempAngles = 0;
    int m_totalCount = 0;
};

}  // namespace toolkit

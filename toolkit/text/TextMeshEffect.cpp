/*
 * ModifyMesh copies the text's triangles into vertices, builds the shaped result in newvertices,
 * appends shadow copies there and replaces the helper's content with it. Shaping comes before the
 * copies, so they inherit the arc, lift and spacing. The two buffers are members that are cleared
 * and refilled on each rebuild, which keeps their capacity. CaculateCharacterAdvance is a separate
 * path that callers invoke to resize the box; it does not touch the mesh.
 */
#include "toolkit/text/TextMeshEffect.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Log.h"
#include "engine/math/NumberFormat.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Font.h"
#include "engine/ui/RectTransform.h"

namespace toolkit {

using vanta::UIVertex;

void TextMeshEffect::Start() {
    if (!m_text) m_text = gameObject().GetComponent<vanta::Text>();
}

void TextMeshEffect::ModifyMesh(vanta::VertexHelper& vh) {
    if (!isActiveAndEnabled()) return;
    vertices.clear();
    newvertices.clear();
    vh.GetUIVertexStream(vertices);
    const int characters = static_cast<int>(vertices.size() / 6);
    if (AllScope) {
        StartIndex = 0;
        // The range fields themselves are overwritten, so switching AllScope off later starts from
        // the full range of the last rebuild.
        EndIndex = m_totalCount = characters;
    } else {
        m_totalCount = EndIndex - StartIndex;
    }
    newvertices.reserve(vertices.size());
    const bool colour = GradientColor && ColorGrad.has_value();
    for (int k = 0; k < characters; ++k) {
        const bool shaped = k >= StartIndex && k < EndIndex;
        if (!shaped) {
            for (int j = 0; j < 6; ++j) newvertices.push_back(vertices[static_cast<std::size_t>(k * 6 + j)]);
            continue;
        }
        const int t = k - StartIndex;
        // A shaped range is never empty here, so m_totalCount > 0.
        m_tempAngles = characters == 1 ? 0.0f : RotateAngles - 2.0f * RotateAngles / static_cast<float>(m_totalCount) * static_cast<float>(t + 1);
        const glm::quat turn = glm::angleAxis(glm::radians(m_tempAngles * 10.0f), glm::vec3(0, 0, 1));
        // The absolute value makes every wave lift in the same direction; the first shaped glyph
        // has t = 0 and is not lifted.
        const float rise = Magnitude * std::abs(std::sin(Speed * static_cast<float>(t)));
        const float spread = CharacterInterval * static_cast<float>(t);
        for (int j = 0; j < 6; ++j) {
            UIVertex v = vertices[static_cast<std::size_t>(k * 6 + j)];
            // Spread and lift are added before the turn, and the turn is about the text's origin,
            // not the glyph's centre; that swings glyphs along an arc.
            v.position = turn * glm::vec3(v.position.x + spread, v.position.y + rise, v.position.z);
            if (colour) {
                float at;
                // Horizontally each glyph has one colour: four glyphs sample 0, 0.25, 0.5 and
                // 0.75, never 1. Otherwise each glyph blends from 0 at its upper edge to 1 at its
                // lower edge.
                if (Color_Honrizontal) at = static_cast<float>(t) / static_cast<float>(m_totalCount);
                else at = (j >= 2 && j <= 4) ? 1.0f : 0.0f;
                v.color = vanta::Color32::FromFloat(ColorGrad->Evaluate(at));
            }
            newvertices.push_back(v);
        }
    }
    // A stream that is not whole glyphs keeps its tail as it was.
    for (std::size_t i = static_cast<std::size_t>(characters) * 6; i < vertices.size(); ++i) newvertices.push_back(vertices[i]);

    if (Ouline) {
        // MultiVerticsCount only reserves room for the copies; it does not set how many are made.
        const std::size_t want = newvertices.size() * static_cast<std::size_t>(std::max(1, MultiVerticsCount));
        if (newvertices.capacity() < want) newvertices.reserve(want);
        const int n = static_cast<int>(newvertices.size());
        const vanta::Color32 shadowColor = vanta::Color32::FromFloat(effectColor);
        int a = 0;
        auto copy = [&](int i, int j) {
            // Each pass works on the next block of n vertices (0 to n, then n to 2n), so it relies
            // on the previous pass having grown the stream by n.
            ApplyShadow(newvertices, shadowColor, a, a + n, effectDistance.x * static_cast<float>(i), effectDistance.y * static_cast<float>(j));
            a += n;
        };
        if (SingleOritied) {
            copy(1, 1);
        } else {
            for (int i = -1; i <= 1; ++i) {
                for (int j = -1; j <= 1; ++j) {
                    // The centre offset is skipped, leaving the eight neighbours.
                    if (i != 0 || j != 0) copy(i, j);
                }
            }
        }
    }
    vh.Clear();
    vh.AddUIVertexTriangleStream(newvertices);
}

void TextMeshEffect::CaculateCharacterAdvance() {
    // Repeated from Start so that the method also works when called earlier.
    if (!m_text) m_text = gameObject().GetComponent<vanta::Text>();
    vanta::Text* text = m_text.get();
    if (!text) return;
    auto font = text->fontOrBuiltIn();
    float h = 0;
    if (font) {
        for (char32_t c : vanta::DecodeUtf8(text->text)) {
            h = std::max(h, static_cast<float>(font->Glyph(c, text->fontSize, text->fontStyle).height));
        }
    }
    int lines;
    if (useASCII_Line) {
        // Counts typed line breaks only, so wrapped lines are not included; the other branch asks
        // the text for its line count.
        lines = 1 + static_cast<int>(std::count(text->text.begin(), text->text.end(), '\n'));
    } else {
        lines = text->lineCount();
    }
    float f = Ouline ? 1.75f : 1.5f;
    if (text->fontStyle == vanta::FontStyle::Bold) f += 0.25f;
    auto& rect = text->rectTransform();
    // With tallest glyph 20, two lines, outline on, regular style and line spacing 1 this is 1.75
    // * 2 * 20 = 70, plus maxHeightAdd. Without a font or any characters h is 0 and only
    // maxHeightAdd remains.
    const float height = (f + (text->lineSpacing - 1.0f)) * static_cast<float>(lines) * h + static_cast<float>(maxHeightAdd);
    rect.SetSizeWithCurrentAnchors(1, height);
    vanta::Log::Info("Height" + vanta::FormatNumber(h));
    // Raised last, so listeners run after the box has been resized.
    onHeightResize.Raise();
}

}  // namespace toolkit

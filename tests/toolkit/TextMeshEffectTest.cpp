/*
 * Checks how the text effect moves, copies and colours glyph vertices, and how it sizes the text's
 * rectangle. Most tests take an unshaped vertex stream from Make, set the effect's fields, call
 * SetDirty and Step to rebuild the mesh, then compare it with that stream vertex by vertex. The
 * height test instead calls the measuring method directly and needs no further frame.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "engine/math/NumberFormat.h"
#include "engine/text/Font.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/text/TextMeshEffect.h"

namespace toolkit::test {
namespace {

using vanta::UIVertex;

class TextMeshEffectTest : public ToolkitHarness {
protected:
    // A text on a canvas with the effect (outline off, so only the shaping shows) and its stream
    // without the effect, built from the real glyphs of the built-in font.
    TextMeshEffect& Make(const std::string& content) {
        auto& canvas = MakeCanvas();
        auto& object = MakeRect(canvas.transform(), "Label", {0, 0}, {600, 200});
        text = &object.AddComponent<vanta::Text>();
        text->text = content;
        text->fontSize = 24;
        auto& effect = object.AddComponent<TextMeshEffect>();
        effect.Ouline = false;
        // The effect sits out one frame so that the text builds its mesh without it. The copy into
        // plain has to come before enabling, because later rebuilds put the shaped vertices into
        // the same mesh.
        effect.setEnabled(false);
        Step();
        text->builtMesh().GetUIVertexStream(plain);
        effect.setEnabled(true);
        return effect;
    }
    const std::vector<UIVertex>& Built() { return text->builtMesh().vertices(); }

    vanta::Text* text = nullptr;
    // Holds six vertices per visible character in text order, so vertex j of character k is at k *
    // 6 + j.
    std::vector<UIVertex> plain;
};

void ExpectNear(const glm::vec3& a, const glm::vec3& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

// Turns about the origin of the mesh coordinates, not the glyph's own centre, so a glyph away from
// the origin also travels along an arc: (100, 0, 0) turned by 90 degrees lands on (0, 100, 0).
glm::vec3 Turned(const glm::vec3& p, float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 0, 1)) * p; }

TEST_F(TextMeshEffectTest, TenCharactersFanFromEightDegreesToMinusTen) {
    auto& effect = Make("ABCDEFGHIJ");
    effect.RotateAngles = 1;
    effect.SetDirty();
    Step();
    ASSERT_EQ(plain.size(), 60u);
    ASSERT_EQ(Built().size(), 60u);
    for (int k = 0; k < 10; ++k) {
        // The factor starts at 1 and drops by 2/10 before each character uses it: k = 0 gets 0.8 *
        // 10 = 8 degrees, k = 4 gets 0 and k = 9 gets -10, so the fan is not symmetrical.
        const float degrees = (1.0f - 0.2f * static_cast<float>(k + 1)) * 10.0f;
        for (int j = 0; j < 6; ++j) ExpectNear(Built()[k * 6 + j].position, Turned(plain[k * 6 + j].position, degrees), "char " + std::to_string(k));
    }
    EXPECT_NEAR(effect.tempAngles() * 10.0f, -10.0f, 1e-4f);
}

TEST_F(TextMeshEffectTest, SingleCharacterAndZeroSpeedLeaveGlyphsInPlace) {
    struct Case {
        const char* text;
        float rotate, magnitude, speed;
    };
    // One character is a special case: the fan's rule would give it 1 - 2/1 = -1, a full tilt, yet
    // it must stay upright. The second case has a magnitude but no speed, which must not move
    // anything.
    const Case cases[] = {{"W", 5, 0, 0}, {"WAVE", 0, 30, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto& effect = Make(c.text);
        effect.RotateAngles = c.rotate;
        effect.Magnitude = c.magnitude;
        effect.Speed = c.speed;
        effect.SetDirty();
        Step();
        ASSERT_EQ(Built().size(), plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i) ExpectNear(Built()[i].position, plain[i].position, std::to_string(i));
        // Removes this label before the next case builds its own; text must not be used again
        // until Make has set it.
        vanta::DestroyImmediate(&effect.gameObject());
    }
}

TEST_F(TextMeshEffectTest, EightWayOutlineDrawsNineCopiesGlyphsLast) {
    auto& effect = Make("Hi!");
    effect.Ouline = true;
    effect.SingleOritied = false;
    effect.effectDistance = {2, 3};
    effect.SetDirty();
    Step();
    const std::size_t n = plain.size();
    ASSERT_EQ(Built().size(), 9 * n);
    int block = 0;
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            // The centre is left out here because the unmoved glyphs form the ninth block. Blocks
            // follow the loop order: block 0 is offset by (-2, -3), block 1 by (-2, 0) and block 7
            // by (2, 3).
            if (i == 0 && j == 0) continue;
            for (std::size_t v = 0; v < n; ++v) {
                ExpectNear(Built()[block * n + v].position, plain[v].position + glm::vec3(2.0f * i, 3.0f * j, 0), "copy " + std::to_string(block));
            }
            ++block;
        }
    }
    // Later vertices draw over earlier ones, so the originals must come last, and unlike the
    // copies they are compared whole, not just by position.
    for (std::size_t v = 0; v < n; ++v) EXPECT_EQ(Built()[8 * n + v], plain[v]);

    effect.SingleOritied = true;
    effect.SetDirty();
    Step();
    ASSERT_EQ(Built().size(), 2 * n);
    ExpectNear(Built()[0].position, plain[0].position + glm::vec3(2, 3, 0), "single shadow");
}

TEST_F(TextMeshEffectTest, RangeShapesOnlyItsCharactersWithTheArcOverTheRange) {
    auto& effect = Make("ABCDEFGH");
    effect.AllScope = false;
    effect.StartIndex = 2;
    effect.EndIndex = 5;
    effect.RotateAngles = 1;
    effect.CharacterInterval = 4;
    effect.SetDirty();
    Step();
    ASSERT_EQ(Built().size(), plain.size());
    for (int k = 0; k < 8; ++k) {
        for (int j = 0; j < 6; ++j) {
            const auto& p = plain[k * 6 + j].position;
            glm::vec3 expected = p;
            // EndIndex is exclusive: 2 to 5 shapes C, D and E, and F onwards is not pushed along
            // by the added spacing.
            if (k >= 2 && k < 5) {
                const int t = k - 2;
                // The arc spans the three characters of the range, not all eight, giving about
                // 3.33, -3.33 and -10 degrees.
                const float degrees = (1.0f - 2.0f / 3.0f * static_cast<float>(t + 1)) * 10.0f;
                // The spacing is added before the turn, so the shift is rotated too; E (t = 2)
                // moves by 8 and then turns by -10 degrees.
                expected = Turned(p + glm::vec3(4.0f * t, 0, 0), degrees);
            }
            ExpectNear(Built()[k * 6 + j].position, expected, "char " + std::to_string(k));
        }
    }
}

TEST_F(TextMeshEffectTest, VerticalGradientColoursEdgesAndNoGradientKeepsColours) {
    auto& effect = Make("AB");
    effect.GradientColor = true;
    effect.SetDirty();
    Step();  // no gradient set: colours as they were
    for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(Built()[i].color, plain[i].color);

    vanta::Gradient g;
    g.SetKeys({{glm::vec3(1, 0, 0), 0}, {glm::vec3(0, 0, 1), 1}}, {});
    effect.ColorGrad = g;
    effect.Color_Honrizontal = false;
    effect.SetDirty();
    Step();
    const vanta::Color32 red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    for (std::size_t i = 0; i < Built().size(); ++i) {
        const int j = static_cast<int>(i % 6);
        // Each character runs through the whole gradient by itself: its vertices 0, 1 and 5 take
        // the start colour and 2 to 4 the end colour.
        EXPECT_EQ(Built()[i].color, (j >= 2 && j <= 4) ? blue : red) << i;
    }
    effect.Color_Honrizontal = true;
    effect.SetDirty();
    Step();
    EXPECT_EQ(Built()[0].color, red);
    // Horizontally the gradient spreads over the text, so the second of two characters begins at
    // 1/2.
    EXPECT_EQ(Built()[6].color, vanta::Color32::FromFloat(g.Evaluate(0.5f)));
}

TEST_F(TextMeshEffectTest, HeightRuleForBoldTwoLinesWithOutline) {
    auto& effect = Make("Ab\nCd");
    text->fontStyle = vanta::FontStyle::Bold;
    effect.Ouline = true;
    effect.maxHeightAdd = 3;
    int resized = 0;
    effect.onHeightResize.Add(vanta::Delegate<>(vanta::DelegateKey{&resized}, [&] { ++resized; }));
    effect.CaculateCharacterAdvance();
    auto font = vanta::Font::BuiltIn();
    float h = 0;
    // The tallest glyph sets the height for every line, so it is looked up with the size and style
    // the text has at that moment.
    for (char32_t c : std::u32string(U"Ab\nCd")) h = std::max(h, static_cast<float>(font->Glyph(c, 24, vanta::FontStyle::Bold).height));
    ASSERT_GT(h, 0.0f);
    EXPECT_FLOAT_EQ(text->rectTransform().rect().height, 4.0f * h + 3.0f);
    EXPECT_TRUE(log.Contains("Height" + vanta::FormatNumber(h)));
    // Checked before the second measurement, so that only the first one is counted.
    EXPECT_EQ(resized, 1);

    effect.useASCII_Line = true;
    effect.Ouline = false;
    text->fontStyle = vanta::FontStyle::Normal;
    text->lineSpacing = 1.5f;
    text->text = "a\nb\nc";
    effect.CaculateCharacterAdvance();
    float h2 = 0;
    for (char32_t c : std::u32string(U"a\nb\nc")) h2 = std::max(h2, static_cast<float>(font->Glyph(c, 24, vanta::FontStyle::Normal).height));
    // Line spacing now counts: (1.5 + 0.5) * 3 lines makes six glyph heights plus maxHeightAdd, so
    // a tallest glyph of 20 would give 123.
    EXPECT_FLOAT_EQ(text->rectTransform().rect().height, (1.5f + 0.5f) * 3.0f * h2 + 3.0f);
}

}  // namespace
}  // namespace toolkit::test

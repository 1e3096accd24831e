/*
 * Checks text layout and the glyph atlas behind it. The generator turns a UTF-8 string and
 * settings into one quad per drawn character, with a position and atlas coordinates, plus line
 * records and preferred sizes. Glyphs are added to the font's atlas as they are needed and the
 * atlas can grow, so a result carries the atlas generation it belongs to. The y axis points up
 * with the top of the box at 0, so lower lines have smaller y values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/text/Font.h"
#include "engine/text/TextGenerator.h"
#include "tests/support/EngineHarness.h"

namespace vanta {
namespace {

class TextGeneratorTest : public test::EngineHarness {
protected:
    // Gives the built-in font and a size; other settings keep their defaults, and tests change
    // them on the returned copy.
    TextGenerationSettings Settings(int size = 20) {
        TextGenerationSettings settings;
        settings.font = Font::BuiltIn();
        settings.fontSize = size;
        return settings;
    }
};

TEST_F(TextGeneratorTest, BuiltInFontAnswersToBothNames) {
    auto font = Font::BuiltIn();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->name(), "Arial.ttf");
    EXPECT_EQ(font->familyName(), "Liberation Sans");
    // A repeated call hands out the same font again, so its atlas is shared by those who use it.
    EXPECT_EQ(Font::BuiltIn(), font);
    for (const char* name : {"Arial.ttf", "Arial", "LiberationSans-Regular.ttf", "Liberation Sans"})
        EXPECT_TRUE(Font::IsBuiltInName(name)) << name;
    EXPECT_FALSE(Font::IsBuiltInName("Comic.ttf"));
    EXPECT_TRUE(font->HasCharacter(U'A'));
    // The later tests with Chinese text depend on the font lacking these characters.
    EXPECT_FALSE(font->HasCharacter(U'你'));
}

TEST_F(TextGeneratorTest, AnAtlasFlushedAfterEachGlyphEqualsOneFlushedOnceAtTheEnd) {
    // Flushes convert only the rows placed since the last one; the texture must still end up as a
    // single whole conversion gives it, also across the atlas growing to a larger height.
    const std::filesystem::path file = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
    // Two fonts from one file, each filling its own atlas with the same glyphs in the same order,
    // so only the flushing differs.
    auto stepwise = Font::FromFile(file);
    auto once = Font::FromFile(file);
    ASSERT_TRUE(stepwise && once);
    const int heightBefore = stepwise->atlas()->height();
    // The range '!' to '~' has 94 characters, so three sizes give 282 glyphs, enough to outgrow
    // the first height.
    for (int size : {12, 40, 90}) {
        for (char32_t c = U'!'; c <= U'~'; ++c) {
            stepwise->Glyph(c, size, FontStyle::Normal);
            stepwise->FlushAtlas();
            once->Glyph(c, size, FontStyle::Normal);
        }
    }
    once->FlushAtlas();
    EXPECT_GT(stepwise->atlas()->height(), heightBefore) << "the glyphs were meant to grow the atlas";
    ASSERT_EQ(stepwise->atlas()->height(), once->atlas()->height());
    const auto a = stepwise->atlas()->pixels(), b = once->atlas()->pixels();
    // Must hold before the comparison below, which walks the second range without checking its
    // end.
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin()));
    // Without this, two blank atlases would pass as equal.
    EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](const Color32& p) { return p.a > 0; }));
    // Coverage is held in alpha alone; the colour stays white even in pixels no glyph touches.
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](const Color32& p) { return p.r == 255 && p.g == 255 && p.b == 255; }));
}

TEST_F(TextGeneratorTest, FontFromBrokenBytesIsRefused) {
    EXPECT_FALSE(Font::FromBytes({}, "empty.ttf"));
    EXPECT_FALSE(Font::FromBytes({0, 1, 0, 0, 9, 9, 9, 9}, "junk.ttf"));
    EXPECT_FALSE(Font::FromFile("/nonexistent/font.ttf"));
}

TEST_F(TextGeneratorTest, HelloGivesFiveQuadsLeftToRightOverTheAtlas) {
    auto result = TextGenerator::Generate("Hello", Settings());
    ASSERT_EQ(result.quads.size(), 5u);
    EXPECT_EQ(result.lineCount, 1);
    // Starts at 1 because each quad is compared with the one before it.
    for (std::size_t i = 1; i < result.quads.size(); ++i) EXPECT_GT(result.quads[i].min.x, result.quads[i - 1].min.x);
    EXPECT_GT(result.preferredWidth, 30.0f);
    EXPECT_LT(result.preferredWidth, 80.0f);
    EXPECT_GT(result.preferredHeight, 18.0f);
    ASSERT_TRUE(result.atlas);
    for (const auto& quad : result.quads) {
        EXPECT_FALSE(quad.missing);
        EXPECT_LT(quad.max.y, 1.0f);  // below the box's top edge
        EXPECT_GE(quad.uvMin.x, 0.0f);
        EXPECT_LE(quad.uvMax.y, 1.0f);
        EXPECT_LT(quad.uvMin.x, quad.uvMax.x);
    }
    // The glyph's pixels are really in the atlas: the centre of the "H" is covered somewhere.
    const auto& h = result.quads[0];
    // Atlas coordinates are fractions of the texture size, so multiplying by width and height
    // gives back the glyph's pixel rectangle.
    int x0 = static_cast<int>(h.uvMin.x * result.atlas->width()), y0 = static_cast<int>(h.uvMin.y * result.atlas->height());
    int x1 = static_cast<int>(h.uvMax.x * result.atlas->width()), y1 = static_cast<int>(h.uvMax.y * result.atlas->height());
    int covered = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) covered += result.atlas->GetPixel(x, y).a > 128;
    // At least a fifth of the rectangle must be covered: a box of 10 by 15 pixels needs more than
    // 30 of its 150.
    EXPECT_GT(covered, (x1 - x0) * (y1 - y0) / 5);
}

TEST_F(TextGeneratorTest, LineBreaksAndWrappingMakeLines) {
    auto broken = TextGenerator::Generate("Hello\nWorld", Settings());
    EXPECT_EQ(broken.lineCount, 2);
    ASSERT_EQ(broken.quads.size(), 10u);
    // The line break gets no quad, so index 5 is the "W" that opens the second line.
    EXPECT_EQ(broken.quads[5].line, 1);
    // The 5 units of slack allow for glyphs of neighbouring lines coming close to each other.
    EXPECT_LT(broken.quads[5].max.y, broken.quads[0].min.y + 5.0f);
    EXPECT_LT(broken.quads[5].min.x, broken.quads[4].min.x);  // back at the left

    auto settings = Settings();
    // Wide enough for one of the three words but not for two, so each word gets its own line.
    settings.wrapWidth = 60;
    auto wrapped = TextGenerator::Generate("aaa bbb ccc", settings);
    EXPECT_EQ(wrapped.lineCount, 3);
    EXPECT_EQ(wrapped.quads.size(), 9u);
    for (const auto& quad : wrapped.quads) EXPECT_LE(quad.max.x, 60.0f);
    // Spaces have no quad but still count as characters: "aaa" and the space take 0 to 3, so the
    // second line starts at 4.
    EXPECT_EQ(wrapped.lines[1].startCharacterIndex, 4);

    auto crlf = TextGenerator::Generate("a\r\nb\n", Settings());
    // The pair \r\n is a single break, and the final \n opens an empty last line: "a", "b" and ""
    // make three.
    EXPECT_EQ(crlf.lineCount, 3);
    EXPECT_EQ(TextGenerator::Generate("", Settings()).lineCount, 0);
}

TEST_F(TextGeneratorTest, AlignmentPlacesLinesInTheBox) {
    auto settings = Settings();
    settings.extents = {200, 100};
    auto left = TextGenerator::Generate("Hi", settings);
    settings.alignment = TextAnchor::MiddleCenter;
    auto centre = TextGenerator::Generate("Hi", settings);
    settings.alignment = TextAnchor::LowerRight;
    auto right = TextGenerator::Generate("Hi", settings);
    float width = left.lines[0].width;
    EXPECT_NEAR(centre.quads[0].min.x - left.quads[0].min.x, (200 - width) / 2, 0.01f);
    EXPECT_NEAR(right.quads[0].min.x - left.quads[0].min.x, 200 - width, 0.01f);
    // The text block ends at the bottom of the box, so a block 23 high in a box of 100 has its top
    // at -77.
    EXPECT_NEAR(right.lines[0].topY, -(100 - right.preferredHeight), 0.01f);
}

TEST_F(TextGeneratorTest, CharactersTheFontLacksBecomeBoxes) {
    auto cjk = TextGenerator::Generate("你好世界", Settings(24));
    // Each of these characters takes three bytes in UTF-8, so four quads show that characters are
    // counted, not bytes.
    ASSERT_EQ(cjk.quads.size(), 4u);
    for (const auto& quad : cjk.quads) {
        EXPECT_TRUE(quad.missing);
        EXPECT_GT(quad.max.x - quad.min.x, 4.0f);
    }
    // A gap has to remain between neighbouring boxes, or they would run together.
    EXPECT_GT(cjk.quads[1].min.x, cjk.quads[0].max.x);

    auto mixed = TextGenerator::Generate("A你B", Settings());
    ASSERT_EQ(mixed.quads.size(), 3u);
    EXPECT_FALSE(mixed.quads[0].missing);
    EXPECT_TRUE(mixed.quads[1].missing);
    EXPECT_FALSE(mixed.quads[2].missing);

    // Broken UTF-8 and sizes out of range do not crash either.
    auto broken = TextGenerator::Generate(std::string("x\xff\xc3(\xe4\xbd", 6), Settings(100000));
    // The five are "x", the stray \xff, \xc3 without its second byte, "(", and the cut-off pair
    // \xe4\xbd, which counts once. The "(" survives because it cannot continue the \xc3 before it.
    EXPECT_EQ(broken.quads.size(), 5u);
    EXPECT_EQ(DecodeUtf8("\xe4\xbd\xa0\xff"), (std::u32string{U'你', 0xFFFD}));
    // The two bytes together give one replacement character, not one each.
    EXPECT_EQ(DecodeUtf8("\xc0\xaf"), std::u32string(1, 0xFFFD));  // overlong "/"
}

TEST_F(TextGeneratorTest, StylesChangeGlyphsButKeepTheLayoutWorking) {
    auto settings = Settings(30);
    auto normal = TextGenerator::Generate("Wide", settings);
    settings.fontStyle = FontStyle::BoldAndItalic;
    auto styled = TextGenerator::Generate("Wide", settings);
    ASSERT_EQ(styled.quads.size(), 4u);
    EXPECT_GT(styled.preferredWidth, normal.preferredWidth);
}

TEST_F(TextGeneratorTest, AtlasGrowsForManyGlyphsAndUvsStayValid) {
    // Loaded separately from the built-in font, so glyphs cached by other tests cannot have grown
    // its atlas already.
    auto font = Font::FromFile("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
    ASSERT_TRUE(font);
    auto generation = font->atlasGeneration();
    std::string text;
    // The loop ends with c at 127, which still fits a signed char.
    for (char c = '!'; c <= '~'; ++c) text += c;
    TextGenerationSettings settings;
    settings.font = font;
    settings.fontSize = 120;
    auto result = TextGenerator::Generate(text, settings);
    EXPECT_NE(font->atlasGeneration(), generation);
    EXPECT_GT(result.atlas->height(), 256);
    // The result must name the generation after the last growth, since a caller compares it to
    // learn whether its coordinates are still valid.
    EXPECT_EQ(result.atlasGeneration, font->atlasGeneration());
    // Growth changes what a fraction of the height means: when the height doubles, a glyph's v
    // coordinate halves. Quads placed before a growth are therefore checked along with the later
    // ones.
    for (const auto& quad : result.quads) {
        EXPECT_LE(quad.uvMax.y, 1.0f);
        EXPECT_LE(quad.uvMax.x, 1.0f);
    }
}

}  // namespace
}  // namespace vanta

/*
 * Turns a UTF-8 string into positioned, textured quads in three passes. The first walks the code
 * points with a pen, asks the font for glyphs and wraps lines as they overflow. The second
 * measures the finished lines and places them in the box. The third asks the font for atlas
 * rectangles and turns them into UVs. The order matters: alignment needs the final widths, and UVs
 * need the atlas as it stands once the glyphs are rendered.
 */
#include "engine/text/TextGenerator.h"

#include <algorithm>

namespace vanta {
namespace {

// Line breaks are absent because Generate turns them into new lines before any item is stored.
bool IsWhitespace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000 || c == 0xA0; }

// Scripts written without spaces may break between any two characters.
bool BreaksAnywhere(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

// One laid-out character. Whitespace gets an item too, since breaking and measuring need it.
struct Item {
    char32_t character;
    int index;
    GlyphInfo glyph;
    float x;  // pen position on its line
};

struct Line {
    int start = 0;
    std::vector<Item> items;

    // Walks back to the last character that is not whitespace, so trailing spaces do not shift
    // centred or right-aligned text. With advances of 10, "ab" and a space measure 20, not 30.
    float Width() const {
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (!IsWhitespace(it->character)) return it->x + it->glyph.advance;
        }
        return 0;
    }
};

// Moves the items from `at` on to a new line; returns where the pen stands on it.
float SplitLine(std::vector<Line>& lines, std::size_t at) {
    // The push_back below may move the lines in memory, so this reference must not be used after
    // it.
    Line& current = lines.back();
    Line next;
    next.start = current.items[at].index;
    next.items.assign(current.items.begin() + static_cast<std::ptrdiff_t>(at), current.items.end());
    current.items.resize(at);
    // Spaces where the line broke belong to neither line's width; drop them from the new one.
    while (!next.items.empty() && IsWhitespace(next.items.front().character)) next.items.erase(next.items.begin());
    if (!next.items.empty()) {
        next.start = next.items.front().index;
        // Positions restart at the first kept character: items at 50 and 60 become 0 and 10.
        float shift = next.items.front().x;
        for (auto& item : next.items) item.x -= shift;
    }
    lines.push_back(std::move(next));
    const auto& items = lines.back().items;
    return items.empty() ? 0.0f : items.back().x + items.back().glyph.advance;
}

// Picks where the line breaks. The end of the line is tried first; otherwise the search runs back
// to the last place that allows a break. For "ab cd" with "e" incoming it stops at 3, just after
// the space, and "cd" moves down.
std::size_t FindBreak(const std::vector<Item>& items, char32_t incoming) {
    if (!items.empty() && (BreaksAnywhere(incoming) || IsWhitespace(items.back().character) ||
                           BreaksAnywhere(items.back().character)))
        return items.size();
    // k goes no lower than 1, so at least one item stays on the old line.
    for (std::size_t k = items.size(); k-- > 1;) {
        const auto& before = items[k - 1].character;
        const auto& after = items[k].character;
        if (IsWhitespace(before) || BreaksAnywhere(before) || BreaksAnywhere(after)) return k;
    }
    return items.size();  // one long word: break between characters
}

}  // namespace

// Takes the length from the lead byte, gathers six bits from each byte after it, then checks the
// result. The bytes E2 82 AC give length 3 and code point 0x20AC.
std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        // Length 0 marks a byte that cannot start a sequence: a continuation byte, or F8 and
        // above.
        int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        if (length == 1) {
            out.push_back(byte);
            ++i;
            continue;
        }
        char32_t cp = length == 2 ? (byte & 0x1F) : length == 3 ? (byte & 0x0F) : (byte & 0x07);
        // Checked before the loop so that a sequence cut off by the end of the text is not read
        // past it.
        bool valid = length != 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Smallest code point that needs each length, indexed by length. Anything lower is an
        // overlong form: C0 80 decodes to 0, which is under 0x80, and is refused.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (!valid) {
            out.push_back(0xFFFD);
            ++i;
            // Skip the continuation bytes of the broken sequence so it reads as one replacement.
            while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

TextGenerationResult TextGenerator::Generate(std::string_view utf8, const TextGenerationSettings& settings) {
    TextGenerationResult result;
    auto font = settings.font ? settings.font : Font::BuiltIn();
    // Without even a built-in font the result stays empty and its atlas null.
    if (!font) return result;
    int size = std::clamp(settings.fontSize, kMinFontSize, kMaxFontSize);
    FontStyle style = settings.fontStyle;
    std::u32string text = DecodeUtf8(utf8);

    std::vector<Line> lines;
    if (!text.empty()) lines.emplace_back();
    float pen = 0;
    float spaceAdvance = font->Glyph(U' ', size, style).advance;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        int index = static_cast<int>(i);
        // The CR of a CR LF pair is skipped so the pair breaks the line once; its index is still
        // used up.
        if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
        if (c == U'\n' || c == U'\r' || c == 0x2028) {
            lines.emplace_back();
            lines.back().start = index + 1;
            pen = 0;
            continue;
        }
        GlyphInfo glyph;
        if (c == U'\t') {
            glyph.advance = spaceAdvance * 4;
        } else if (c < 0x20 || c == 0x7F) {
            continue;
        } else {
            glyph = font->Glyph(c, size, style);
        }
        auto& items = lines.back().items;
        float x = pen;
        if (!items.empty()) x += font->Kerning(items.back().character, c, size);
        // Whitespace does not trigger a wrap and may hang past the edge. The first character of a
        // line stays however wide it is, so a very narrow box gives one character per line and not
        // empty lines.
        if (settings.wrapWidth > 0 && !IsWhitespace(c) && !items.empty() && x + glyph.advance > settings.wrapWidth) {
            pen = SplitLine(lines, FindBreak(items, c));
            x = pen;
        }
        // Fetched anew, because SplitLine may have added a line and left `items` referring to
        // moved storage.
        lines.back().items.push_back(Item{c, index, glyph, x});
        pen = x + glyph.advance;
    }

    FontLineMetrics metrics = font->LineMetrics(size);
    float lineHeight = metrics.lineHeight * settings.lineSpacing;
    result.lineCount = static_cast<int>(lines.size());
    for (const auto& line : lines) result.preferredWidth = std::max(result.preferredWidth, line.Width());
    result.preferredHeight = lineHeight * static_cast<float>(lines.size());

    float boxWidth = settings.extents.x > 0 ? settings.extents.x
                     : settings.wrapWidth > 0 ? settings.wrapWidth
                                              : result.preferredWidth;
    float boxHeight = settings.extents.y > 0 ? settings.extents.y : result.preferredHeight;
    int anchor = static_cast<int>(settings.alignment);
    // The anchors are declared row by row, three to a row: MiddleRight is 5, which gives column 2
    // and row 1.
    int column = anchor % 3, row = anchor / 3;
    // y points up, so spare height is subtracted: 40 of text in a box 100 high starts at -30 in
    // the middle row and at -60 in the lower one.
    float top = row == 0 ? 0.0f : row == 1 ? -(boxHeight - result.preferredHeight) * 0.5f : -(boxHeight - result.preferredHeight);

    for (std::size_t l = 0; l < lines.size(); ++l) {
        const Line& line = lines[l];
        float width = line.Width();
        float left = column == 0 ? 0.0f : column == 1 ? (boxWidth - width) * 0.5f : boxWidth - width;
        float lineTop = top - lineHeight * static_cast<float>(l);
        float baseline = lineTop - metrics.ascent;
        result.lines.push_back(TextLine{line.start, lineTop, lineHeight, width});
        for (const Item& item : line.items) {
            if (item.glyph.width <= 0 || item.glyph.height <= 0) continue;
            GlyphQuad quad;
            quad.min = {left + item.x + static_cast<float>(item.glyph.bitmapLeft),
                        baseline + static_cast<float>(item.glyph.bitmapTop - item.glyph.height)};
            quad.max = quad.min + glm::vec2(item.glyph.width, item.glyph.height);
            quad.color = settings.color;
            quad.character = item.character;
            quad.characterIndex = item.index;
            quad.line = static_cast<int>(l);
            quad.missing = item.glyph.missing;
            result.quads.push_back(quad);
        }
    }

    // UVs last: the atlas may have grown (or restarted) while the text's glyphs were rendered.
    std::vector<Rect> atlasRects;
    atlasRects.reserve(result.quads.size());
    for (auto& quad : result.quads) atlasRects.push_back(font->Glyph(quad.character, size, style).atlasRect);
    font->FlushAtlas();
    // Read after the glyph calls, since a grown atlas changes the divisor: y 64 is 0.25 in an
    // atlas 256 high but 0.125 in one 512 high.
    glm::vec2 atlasSize(font->atlas()->width(), font->atlas()->height());
    for (std::size_t q = 0; q < result.quads.size(); ++q) {
        result.quads[q].uvMin = atlasRects[q].position() / atlasSize;
        result.quads[q].uvMax = (atlasRects[q].position() + atlasRects[q].size()) / atlasSize;
    }
    result.atlas = font->atlas();
    result.atlasGeneration = font->atlasGeneration();
    return result;
}

}  // namespace vanta

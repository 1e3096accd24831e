#pragma once
// Lays out UTF-8 text into glyph quads over a font's atlas.
//
// Layout space is pixels with the origin at the top-left corner of the text box and y pointing up,
// so lines run downward into negative y. The box is `extents` when given, else the wrap width (or
// the text's own width) by the text's own height; alignment places lines within it. Whitespace
// moves the pen but yields no quad; characters the font lacks yield box quads flagged `missing`.
// Invalid UTF-8 bytes read as U+FFFD. Rich-text tags are not interpreted.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/image/ImageTypes.h"
#include "engine/text/Font.h"

namespace vanta {

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

struct TextGenerationSettings {
    std::shared_ptr<Font> font;  // empty: the built-in font
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    float lineSpacing = 1.0f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float wrapWidth = 0;  // 0: lines break only at line breaks
    glm::vec2 extents{0.0f};
    bool richText = false;
    Color32 color{255, 255, 255, 255};
};

struct GlyphQuad {
    glm::vec2 min{0.0f}, max{0.0f};      // layout space
    glm::vec2 uvMin{0.0f}, uvMax{0.0f};  // atlas texture coordinates
    Color32 color;
    char32_t character = 0;
    int characterIndex = 0;  // index among the text's code points
    int line = 0;
    bool missing = false;
};

struct TextLine {
    int startCharacterIndex = 0;
    float topY = 0;
    float height = 0;
    float width = 0;
};

struct TextGenerationResult {
    std::vector<GlyphQuad> quads;
    std::vector<TextLine> lines;
    int lineCount = 0;
    float preferredWidth = 0;
    float preferredHeight = 0;
    std::shared_ptr<Texture2D> atlas;
    std::uint64_t atlasGeneration = 0;  // compare with font->atlasGeneration() before reusing UVs
};

class TextGenerator {
public:
    static TextGenerationResult Generate(std::string_view utf8, const TextGenerationSettings& settings);
};

// Decodes UTF-8; each invalid or truncated sequence becomes one U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

}  // namespace vanta

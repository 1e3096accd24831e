#pragma once
// A font made from TrueType/OpenType bytes, with a glyph atlas texture it fills on demand.
//
// Glyphs are rendered at the pixel size asked for and packed into one atlas per font. The atlas
// only grows in height (pixel positions stay, UVs scale) or, when full, starts over; both change
// atlasGeneration(), so text that kept UVs from an earlier generation must be generated again.
// Characters the font lacks render as a hollow box, flagged `missing`.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/image/ImageTypes.h"
#include "engine/image/Texture2D.h"
#include "engine/scene/Object.h"

namespace vanta {

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

inline constexpr int kMinFontSize = 1;
inline constexpr int kMaxFontSize = 300;

struct GlyphInfo {
    bool missing = false;
    float advance = 0;   // pixels the pen moves on
    int bitmapLeft = 0;  // from the pen to the bitmap's left edge
    int bitmapTop = 0;   // from the baseline up to the bitmap's top edge
    int width = 0;
    int height = 0;
    Rect atlasRect;  // pixels in the atlas, bottom-left origin; empty for blank glyphs
};

struct FontLineMetrics {
    float ascent = 0;      // above the baseline
    float descent = 0;     // below the baseline, positive
    float lineHeight = 0;  // baseline to baseline
};

class Font : public Object {
public:
    // The name asked for by callers that want the engine's own font.
    static constexpr std::string_view kBuiltInName = "Arial.ttf";

    // Nothing (with an error line) when the bytes are not a font FreeType can read.
    static std::shared_ptr<Font> FromBytes(std::vector<std::uint8_t> bytes, std::string name);
    static std::shared_ptr<Font> FromFile(const std::filesystem::path& file);
    // The built-in font (Liberation Sans), loaded once and named kBuiltInName. Looked for in the
    // app data folder ("Fonts/LiberationSans-Regular.ttf"), then in the system font folder.
    static std::shared_ptr<Font> BuiltIn();
    // True for the names that mean the built-in font: "Arial.ttf", "Arial", "LiberationSans",
    // "Liberation Sans", "LiberationSans-Regular.ttf".
    static bool IsBuiltInName(std::string_view name);

    struct Impl;
    explicit Font(std::unique_ptr<Impl> impl);
    ~Font() override;

    std::string name() const override;
    void setName(std::string name);
    std::string familyName() const;

    bool HasCharacter(char32_t character) const;
    FontLineMetrics LineMetrics(int pixelSize);
    // Renders into the atlas on first use. pixelSize is clamped to kMinFontSize..kMaxFontSize.
    GlyphInfo Glyph(char32_t character, int pixelSize, FontStyle style);
    float Kerning(char32_t left, char32_t right, int pixelSize);

    const std::shared_ptr<Texture2D>& atlas() const;
    std::uint64_t atlasGeneration() const;
    // Uploads atlas changes made since the last call (TextGenerator calls this once per text).
    void FlushAtlas();

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace vanta

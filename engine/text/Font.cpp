/*
 * Renders font glyphs with FreeType and packs them into one texture atlas per font. Glyph looks in
 * the cache first; on a miss Render rasterizes the character, Reserve finds a free spot and Place
 * copies the bitmap into a CPU-side coverage buffer. The texture changes only in FlushAtlas, which
 * has to run after the glyphs are requested and before they are drawn. A glyph's atlas position
 * holds as long as atlasGeneration stays the same. The font face has one current size, so each
 * method that reads scaled data sets it through UseSize first.
 */
#include "engine/text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace vanta {
namespace {

constexpr int kAtlasWidth = 1024;
constexpr int kAtlasStartHeight = 256;
constexpr int kAtlasMaxHeight = 4096;
constexpr int kGlyphPadding = 1;
// Every character the font lacks shares one box glyph per size and style.
constexpr char32_t kMissingKey = 0xFFFFFFFF;
// White with zero alpha: a flush writes only the alpha, so the colour set here is the one that
// stays in the texture.
constexpr Color32 kBlank{255, 255, 255, 0};

std::uint64_t GlyphKey(char32_t character, int size, FontStyle style) {
    // The character fills the upper 32 bits, the size starts at bit 8 and the style takes the low
    // 8 bits. 'A' (0x41) at size 16 with style value 1 becomes 0x4100001001.
    return (static_cast<std::uint64_t>(character) << 32) | (static_cast<std::uint64_t>(size) << 8) |
           static_cast<std::uint64_t>(style);
}

}  // namespace

struct Font::Impl {
    std::string name;
    std::vector<std::uint8_t> bytes;  // FreeType reads the face from this memory for its lifetime
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // Zero means no size has been set yet.
    int currentSize = 0;

    std::unordered_map<std::uint64_t, GlyphInfo> glyphs;
    std::vector<std::uint8_t> coverage;  // atlas alpha, bottom row first
    // The atlas texture's pixels as the next flush uploads them: white with the coverage as alpha.
    // Kept between flushes so that a flush converts only the rows glyphs were placed in since the
    // last one, and allocates nothing while the atlas keeps its size.
    std::vector<Color32> pixels;
    // A half-open range; equal values mean there is nothing to convert.
    int convertFrom = 0, convertTo = 0;  // coverage rows not yet in `pixels`
    int atlasHeight = kAtlasStartHeight;
    // shelfX is the next free column, shelfY the bottom of the current shelf and shelfHeight its
    // tallest glyph so far, padding included.
    int shelfX = 0, shelfY = 0, shelfHeight = 0;  // shelf packing, filling from the bottom
    std::shared_ptr<Texture2D> atlas;
    std::uint64_t generation = 1;
    bool atlasDirty = false;

    // The face is released before the library it came from, and `bytes` is destroyed after this
    // body, so the memory outlives the face. The null checks let a half-built Impl from a failed
    // FromBytes be cleaned up here too.
    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    void UseSize(int size) {
        // The skip is right only while nothing else changes the face's size behind currentSize.
        if (size == currentSize) return;
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
        currentSize = size;
    }

    // Empties the atlas and the glyph cache together, since cached rectangles would point at
    // erased pixels. The Texture2D object is created once and then kept, so pointers to it stay
    // good; its new height reaches it at the next flush.
    void ResetAtlas(int height) {
        atlasHeight = height;
        coverage.assign(static_cast<std::size_t>(kAtlasWidth) * atlasHeight, 0);
        pixels.assign(coverage.size(), kBlank);
        convertFrom = convertTo = 0;
        shelfX = shelfY = shelfHeight = 0;
        glyphs.clear();
        ++generation;
        if (!atlas) {
            atlas = std::make_shared<Texture2D>(kAtlasWidth, atlasHeight, TextureFormat::RGBA32, false, true);
            atlas->setName(name + " Atlas");
            atlas->setWrapMode(TextureWrapMode::Clamp);
        }
        atlasDirty = true;
    }

    // Finds room for a w x h bitmap; grows or restarts the atlas when needed.
    bool Reserve(int w, int h, int& outX, int& outY) {
        // Padding is added on the right and top only, which is enough to keep filtering from
        // picking up a neighbour's pixels.
        w += kGlyphPadding;
        h += kGlyphPadding;
        // Refusing oversized bitmaps here also guarantees that the loop below ends, because
        // whatever passes fits an empty atlas of maximum height.
        if (w > kAtlasWidth || h > kAtlasMaxHeight) return false;
        // The row is full, so a new shelf opens above the tallest glyph of this one. At shelfX
        // 1000 a padded width of 31 would reach 1031, past 1024.
        if (shelfX + w > kAtlasWidth) {
            shelfY += shelfHeight;
            shelfX = shelfHeight = 0;
        }
        while (shelfY + h > atlasHeight) {
            if (atlasHeight >= kAtlasMaxHeight) {
                // Full: start over. Glyphs handed out earlier are re-rendered when asked for again.
                ResetAtlas(kAtlasStartHeight);
                continue;
            }
            // The width is fixed and rows are stored bottom first, so growing moves no existing
            // glyph. Texture coordinates divided by the height do change, which is why the
            // generation rises here as well.
            atlasHeight *= 2;
            coverage.resize(static_cast<std::size_t>(kAtlasWidth) * atlasHeight, 0);
            pixels.resize(coverage.size(), kBlank);
            ++generation;
            atlasDirty = true;
        }
        outX = shelfX;
        outY = shelfY;
        shelfX += w;
        shelfHeight = std::max(shelfHeight, h);
        return true;
    }

    // Copies a top-down coverage bitmap into the atlas.
    GlyphInfo Place(GlyphInfo info, const std::uint8_t* rows, int pitch) {
        // A space, for example, has no pixels: it keeps its advance and takes no atlas room.
        if (info.width <= 0 || info.height <= 0) return info;
        int x = 0, y = 0;
        if (!Reserve(info.width, info.height, x, y)) return info;
        for (int row = 0; row < info.height; ++row) {
            const std::uint8_t* src = rows + static_cast<std::ptrdiff_t>(row) * pitch;
            // Flips the bitmap, as the atlas stores its bottom row first. With y = 10 and height
            // 5, source row 0 lands in row 14 and source row 4 in row 10.
            int atlasRow = y + info.height - 1 - row;
            std::copy(src, src + info.width, coverage.begin() + static_cast<std::ptrdiff_t>(atlasRow) * kAtlasWidth + x);
        }
        // Comes after Reserve, which may have restarted the atlas and cleared the range. Merging
        // can include untouched rows: 0 to 20 and 40 to 60 become 0 to 60, and the rows between
        // are just converted again.
        if (convertFrom == convertTo) {
            convertFrom = y;
            convertTo = y + info.height;
        } else {
            convertFrom = std::min(convertFrom, y);
            convertTo = std::max(convertTo, y + info.height);
        }
        info.atlasRect = Rect{static_cast<float>(x), static_cast<float>(y), static_cast<float>(info.width),
                              static_cast<float>(info.height)};
        atlasDirty = true;
        return info;
    }

    GlyphInfo RenderMissingBox(int size) {
        GlyphInfo info;
        info.missing = true;
        // At size 32 the box is 16 wide and 22 high with a border and side gaps of 2, and it
        // advances by 20.
        info.width = std::max(2, static_cast<int>(std::lround(size * 0.5)));
        info.height = std::max(2, static_cast<int>(std::lround(size * 0.7)));
        info.bitmapLeft = std::max(1, size / 16);
        // The top equals the height, so the box stands on the baseline.
        info.bitmapTop = info.height;
        info.advance = static_cast<float>(info.width + 2 * info.bitmapLeft);
        int border = std::max(1, size / 16);
        std::vector<std::uint8_t> box(static_cast<std::size_t>(info.width) * info.height, 0);
        for (int r = 0; r < info.height; ++r) {
            for (int c = 0; c < info.width; ++c) {
                bool edge = r < border || c < border || r >= info.height - border || c >= info.width - border;
                box[static_cast<std::size_t>(r) * info.width + c] = edge ? 255 : 0;
            }
        }
        return Place(info, box.data(), info.width);
    }

    GlyphInfo Render(char32_t character, int size, FontStyle style) {
        FT_UInt index = FT_Get_Char_Index(face, character);
        if (index == 0) return RenderMissingBox(size);
        UseSize(size);
        // Embedded bitmaps are declined because the synthetic styles below need an outline to work
        // on.
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return RenderMissingBox(size);
        FT_GlyphSlot slot = face->glyph;
        FT_Pos extraAdvance = 0;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            // Synthetic styles: the built-in font ships one weight, content asks for four.
            if (style == FontStyle::Bold || style == FontStyle::BoldAndItalic) {
                // The em size in 1/64 pixels, divided by 24. At 48 pixels that is 3072 / 24 = 128,
                // or 2 pixels of extra weight, and the advance grows by the same amount so that
                // bold letters do not crowd.
                FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
                FT_Outline_Embolden(&slot->outline, strength);
                extraAdvance = strength;
            }
            if (style == FontStyle::Italic || style == FontStyle::BoldAndItalic) {
                // Shifts each point right by about 0.21 of its height: a point 20 pixels above the
                // baseline moves roughly 4 pixels, and the baseline stays put.
                FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
                FT_Outline_Transform(&slot->outline, &shear);
            }
        }
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return RenderMissingBox(size);
        GlyphInfo info;
        info.advance = static_cast<float>(slot->advance.x + extraAdvance) / 64.0f;
        info.bitmapLeft = slot->bitmap_left;
        info.bitmapTop = slot->bitmap_top;
        info.width = static_cast<int>(slot->bitmap.width);
        info.height = static_cast<int>(slot->bitmap.rows);
        // Place expects one byte per pixel with rows from the top down. Other layouts produce a
        // glyph that advances but draws nothing.
        if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || slot->bitmap.pitch < 0) {
            info.width = info.height = 0;
            return info;
        }
        // The buffer belongs to the face's glyph slot and is overwritten by the next load, so it
        // is copied right away.
        return Place(info, slot->bitmap.buffer, slot->bitmap.pitch);
    }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

std::shared_ptr<Font> Font::FromBytes(std::vector<std::uint8_t> bytes, std::string name) {
    auto impl = std::make_unique<Impl>();
    impl->name = std::move(name);
    // Stored in the Impl before the face is opened, because FreeType keeps reading from this
    // memory and makes no copy.
    impl->bytes = std::move(bytes);
    if (FT_Init_FreeType(&impl->library) != 0) {
        Log::Error("Font: FreeType could not start");
        return nullptr;
    }
    if (impl->bytes.empty() ||
        FT_New_Memory_Face(impl->library, impl->bytes.data(), static_cast<FT_Long>(impl->bytes.size()), 0,
                           &impl->face) != 0) {
        Log::Error("Font: '" + impl->name + "' is not a readable font");
        return nullptr;
    }
    // Glyphs are requested at arbitrary pixel sizes, which a font made of fixed bitmaps cannot
    // supply.
    if (!(impl->face->face_flags & FT_FACE_FLAG_SCALABLE)) {
        Log::Error("Font: '" + impl->name + "' is not a scalable font");
        return nullptr;
    }
    FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE);
    // Needs the name set above for the texture's name. From here on the atlas exists, which
    // setName and FlushAtlas rely on.
    impl->ResetAtlas(kAtlasStartHeight);
    return std::make_shared<Font>(std::move(impl));
}

std::shared_ptr<Font> Font::FromFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Log::Error("Font: cannot read " + file.string());
        return nullptr;
    }
    // Read in one go: a font file is a few hundred kilobytes, too many for a character iterator.
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(file, sizeError);
    std::vector<std::uint8_t> bytes;
    if (!sizeError) {
        bytes.resize(static_cast<std::size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Trims the buffer to what was really read, in case the file gave fewer bytes than its
        // reported size. An empty result is rejected by FromBytes.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    } else {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return FromBytes(std::move(bytes), file.filename().string());
}

std::shared_ptr<Font> Font::BuiltIn() {
    static std::shared_ptr<Font> builtIn;
    // Only success is remembered; after a failure the next call searches again.
    if (builtIn) return builtIn;
    const std::filesystem::path candidates[] = {
        App().dataPath / "Fonts" / "LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    };
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (candidate.empty() || !std::filesystem::is_regular_file(candidate, ec)) continue;
        if (auto font = FromFile(candidate)) {
            // Replaces the file name, so the font has the same name whichever candidate was
            // loaded.
            font->setName(std::string(kBuiltInName));
            builtIn = std::move(font);
            return builtIn;
        }
    }
    Log::Error("Font: the built-in font (LiberationSans-Regular.ttf) was not found");
    return nullptr;
}

bool Font::IsBuiltInName(std::string_view name) {
    static constexpr std::string_view kNames[] = {"Arial.ttf", "Arial", "LiberationSans", "Liberation Sans",
                                                  "LiberationSans-Regular", "LiberationSans-Regular.ttf"};
    // An exact, case-sensitive match.
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

std::string Font::name() const { return impl_->name; }
void Font::setName(std::string name) {
    impl_->name = std::move(name);
    impl_->atlas->setName(impl_->name + " Atlas");
}
std::string Font::familyName() const { return impl_->face->family_name ? impl_->face->family_name : ""; }

bool Font::HasCharacter(char32_t character) const { return FT_Get_Char_Index(impl_->face, character) != 0; }

FontLineMetrics Font::LineMetrics(int pixelSize) {
    // Must come before the metrics are read, as they describe the face's current size.
    impl_->UseSize(std::clamp(pixelSize, kMinFontSize, kMaxFontSize));
    const auto& m = impl_->face->size->metrics;
    // FreeType gives these in 1/64 pixels, with the descender negative below the baseline; it is
    // negated so that callers get a positive depth.
    return FontLineMetrics{static_cast<float>(m.ascender) / 64.0f, static_cast<float>(-m.descender) / 64.0f,
                           static_cast<float>(m.height) / 64.0f};
}

GlyphInfo Font::Glyph(char32_t character, int pixelSize, FontStyle style) {
    int size = std::clamp(pixelSize, kMinFontSize, kMaxFontSize);
    // Render still receives the real character and finds for itself that the font lacks it. A
    // character that exists but fails to render gets a box under its own key.
    char32_t key = HasCharacter(character) ? character : kMissingKey;
    auto cacheKey = GlyphKey(key, size, style);
    if (auto it = impl_->glyphs.find(cacheKey); it != impl_->glyphs.end()) return it->second;
    GlyphInfo info = impl_->Render(character, size, style);
    // A restart of the atlas inside Render cleared the cache; storing afterwards is still right.
    impl_->glyphs[cacheKey] = info;
    return info;
}

float Font::Kerning(char32_t left, char32_t right, int pixelSize) {
    if (!FT_HAS_KERNING(impl_->face)) return 0;
    impl_->UseSize(std::clamp(pixelSize, kMinFontSize, kMaxFontSize));
    FT_Vector delta{};
    FT_UInt l = FT_Get_Char_Index(impl_->face, left), r = FT_Get_Char_Index(impl_->face, right);
    // Pairs with an unknown character, and lookups that fail, count as having no kerning.
    if (!l || !r || FT_Get_Kerning(impl_->face, l, r, FT_KERNING_DEFAULT, &delta) != 0) return 0;
    return static_cast<float>(delta.x) / 64.0f;
}

const std::shared_ptr<Texture2D>& Font::atlas() const { return impl_->atlas; }
std::uint64_t Font::atlasGeneration() const { return impl_->generation; }

void Font::FlushAtlas() {
    if (!impl_->atlasDirty) return;
    auto& impl = *impl_;
    const std::size_t from = static_cast<std::size_t>(impl.convertFrom) * kAtlasWidth;
    // Rows become pixel indices: rows 10 to 20 cover 10240 up to 20480. The range can be empty
    // while the atlas is dirty, after a restart or growth, and the upload still has to happen.
    const std::size_t to = std::min(static_cast<std::size_t>(impl.convertTo) * kAtlasWidth, impl.coverage.size());
    for (std::size_t i = from; i < to; ++i) impl.pixels[i].a = impl.coverage[i];
    impl.convertFrom = impl.convertTo = 0;
    auto& atlas = *impl.atlas;
    // `pixels` matches atlasHeight because ResetAtlas and Reserve resize both together. The
    // texture lags behind after a height change and is then reloaded at the new size.
    if (atlas.isReadable() && atlas.width() == kAtlasWidth && atlas.height() == impl.atlasHeight) {
        // Same size: copied into the texture's own pixels, with the upload LoadPixels would do.
        atlas.SetPixels32(impl.pixels);
        atlas.Apply(atlas.mipmap(), false);
    } else {
        atlas.LoadPixels(kAtlasWidth, impl.atlasHeight, impl.pixels);
    }
    impl.atlasDirty = false;
}

}  // namespace vanta

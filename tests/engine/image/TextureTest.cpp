/*
 * Checks how textures load, store, hand over and cut up pixels, using images built on the spot
 * rather than files on disk. Gradient makes pixels whose expected values can be computed by hand,
 * PngOf and TwoBandJpeg turn pixels into encoded bytes, and WithDeclaredSize forges the size in
 * such bytes. The tests feed these to Texture2D, then go on to render targets, wrap modes, sprites
 * and sprite sheets. The uploader and the active render target are shared static state, so the
 * tests that set them also see them cleared.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/image/ImageCodec.h"
#include "engine/image/RenderTexture.h"
#include "engine/image/Sprite.h"
#include "engine/image/SpriteSheet.h"
#include "engine/image/Texture2D.h"
#include "tests/support/EngineHarness.h"

namespace vanta {
namespace {

// Pixels come out row by row with y = 0 first, and each channel depends on the position in its own
// way, so swapped axes, flipped rows or mixed-up channels all change the result. Red wraps past x
// = 8 (9 * 30 = 270 becomes 14) and green past y = 6, which does no harm because both sides of a
// comparison come from here.
std::vector<Color32> Gradient(int w, int h) {
    std::vector<Color32> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.push_back(Color32{static_cast<std::uint8_t>(x * 30), static_cast<std::uint8_t>(y * 40),
                                     static_cast<std::uint8_t>(x * y), static_cast<std::uint8_t>(255 - x * 10)});
    return pixels;
}

std::vector<std::uint8_t> PngOf(int w, int h) {
    Texture2D source(w, h);
    // EXPECT and not ASSERT, because ASSERT returns from the function without a value and so works
    // only in void functions.
    EXPECT_TRUE(source.SetPixels32(Gradient(w, h)));
    return source.EncodeToPNG();
}

// A JPEG whose top half is red and bottom half blue, made with the library's own compressor.
std::vector<std::uint8_t> TwoBandJpeg(int w, int h) {
    // Three bytes per pixel with no padding between rows, which is what the pitch of 0 passed to
    // the compressor stands for.
    std::vector<unsigned char> rgb;
    for (int y = 0; y < h; ++y)  // top row first, as the compressor expects
        for (int x = 0; x < w; ++x) {
            bool top = y < h / 2;
            rgb.insert(rgb.end(), {static_cast<unsigned char>(top ? 230 : 10), 10, static_cast<unsigned char>(top ? 10 : 230)});
        }
    tjhandle handle = tjInitCompress();
    // A null buffer with size 0 makes TurboJPEG allocate the output itself. That memory belongs to
    // the library's allocator, so it is copied into a vector and then released with tjFree.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // 4:4:4 sampling keeps colour at full resolution and quality 95 keeps the loss small, so the
    // bands stay close to 230 and 10 and the tests can use tight bounds.
    int rc = tjCompress2(handle, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_444, 95, 0);
    EXPECT_EQ(rc, 0) << tjGetErrorStr2(handle);
    std::vector<std::uint8_t> bytes(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

// Writes the lowest width bytes of value, highest first: 20000 is 0x4E20, so width 4 gives 00 00
// 4E 20 and width 2 gives 4E 20. Higher bits are dropped and the index is unchecked, so the caller
// must keep at + width within the vector.
void PutBigEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

// Rewrites the declared size of a PNG (IHDR, with a fresh CRC) or a JPEG (SOF0).
std::vector<std::uint8_t> WithDeclaredSize(std::vector<std::uint8_t> bytes, std::uint32_t w, std::uint32_t h) {
    if (DetectImageFormat(bytes) == ImageFileFormat::Png) {
        PutBigEndian(bytes, 16, w, 4);
        PutBigEndian(bytes, 20, h, 4);
        // A PNG starts with an 8-byte signature and a 4-byte chunk length, so the IHDR type sits
        // at 12, width at 16, height at 20 and the CRC at 29. The CRC covers type and data, 4 + 13
        // = 17 bytes. Without a fresh one a decoder could reject the file for its checksum before
        // looking at the size.
        auto crc = crc32(0, bytes.data() + 12, 17);
        PutBigEndian(bytes, 29, static_cast<std::uint32_t>(crc), 4);
        return bytes;
    }
    // Starts after the two-byte start marker. Behind FF C0 come a two-byte length and one byte of
    // precision, so height is at i + 5 and width at i + 7, height first. The loop bound keeps the
    // last byte written, i + 8, inside the data; without an SOF0 marker the bytes come back
    // unchanged.
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            PutBigEndian(bytes, i + 5, h, 2);
            PutBigEndian(bytes, i + 7, w, 2);
            break;
        }
    }
    return bytes;
}

class TextureTest : public test::EngineHarness {};

TEST_F(TextureTest, PngRoundTripKeepsEveryPixelAndOrientation) {
    auto png = PngOf(7, 5);
    ASSERT_FALSE(png.empty());
    // Starts at another size than the image, so the load has to resize the texture. Seven by five
    // is not square, so exchanged sides would show as well.
    Texture2D loaded(2, 2);
    ASSERT_TRUE(loaded.LoadImage(png));
    EXPECT_EQ(loaded.width(), 7);
    EXPECT_EQ(loaded.height(), 5);
    EXPECT_EQ(loaded.GetPixels32(), Gradient(7, 5));
    // Worked out by hand from the gradient: 6 * 30 = 180, 4 * 40 = 160, 6 * 4 = 24, 255 - 60 =
    // 195. It pins GetPixel on its own, apart from the comparison of whole arrays.
    EXPECT_EQ(loaded.GetPixel(6, 4), (Color32{180, 160, 24, 195}));
}

TEST_F(TextureTest, JpegDecodesWithImageSizeAndBottomRowFirst) {
    Texture2D texture(2, 2, TextureFormat::ARGB32, false, true);
    ASSERT_TRUE(texture.LoadImage(TwoBandJpeg(16, 8)));
    EXPECT_EQ(texture.width(), 16);
    EXPECT_EQ(texture.height(), 8);
    // Row 0 of a texture is its bottom row, while the compressor was given the top row first. The
    // red band must therefore be found at y = 7 and the blue one at y = 0.
    Color32 bottom = texture.GetPixel(3, 0), top = texture.GetPixel(3, 7);
    // JPEG is lossy, so the channels are held to ranges around the source values 230 and 10
    // instead of exact numbers.
    EXPECT_GT(bottom.b, 200);
    EXPECT_LT(bottom.r, 40);
    EXPECT_GT(top.r, 200);
    EXPECT_LT(top.b, 40);
    EXPECT_EQ(top.a, 255);
}

TEST_F(TextureTest, BrokenImageFailsAndLeavesTextureAsItWas) {
    auto png = PngOf(6, 6);
    auto jpeg = TwoBandJpeg(32, 32);
    auto pngBadData = png;
    // The IHDR chunk ends at offset 33, so scrambling from 45 on leaves the signature and the
    // declared size intact. The last 16 bytes are spared too, which include the 12-byte IEND
    // chunk. The damage thus has to be noticed while decoding the contents.
    for (std::size_t i = 45; i < pngBadData.size() - 16; ++i) pngBadData[i] ^= 0x5A;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"not an image", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"png signature only", std::vector<std::uint8_t>(png.begin(), png.begin() + 8)},
        {"truncated png", std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2)},
        {"png with scrambled data", pngBadData},
        {"jpeg header only", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 20)},
        {"truncated jpeg", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() * 2 / 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Texture2D texture(3, 2);
        // Six known pixels for a 3 by 2 texture. A loader that resized or wrote into the texture
        // before it noticed the error would be caught by the size or the pixel comparison below.
        std::vector<Color32> before(6, Color32{1, 2, 3, 4});
        ASSERT_TRUE(texture.SetPixels32(before));
        EXPECT_FALSE(texture.LoadImage(c.bytes));
        EXPECT_EQ(texture.width(), 3);
        EXPECT_EQ(texture.height(), 2);
        EXPECT_TRUE(texture.isReadable());
        EXPECT_EQ(texture.GetPixels32(), before);
    }
}

TEST_F(TextureTest, OversizedImageIsRefusedFromItsHeader) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"png", WithDeclaredSize(PngOf(2, 2), 20000, 20000)},
        {"png too wide", WithDeclaredSize(PngOf(2, 2), kMaxImageSide + 1, 1)},
        {"jpeg", WithDeclaredSize(TwoBandJpeg(8, 8), 30000, 30000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = DecodeImage(c.bytes);
        EXPECT_FALSE(decoded);
        // The text tells a refusal for size from other failures. The compressed data still belongs
        // to a tiny image, so an attempt to decode it would fail too, only with another reason.
        EXPECT_NE(decoded.error.find("exceeds"), std::string::npos) << decoded.error;
        Texture2D texture(4, 4);
        EXPECT_FALSE(texture.LoadImage(c.bytes));
        EXPECT_EQ(texture.width(), 4);
    }
}

TEST_F(TextureTest, ApplyMakingNoLongerReadableDropsThePixels) {
    Texture2D texture(4, 4);
    texture.SetPixels32(Gradient(4, 4));
    std::size_t uploaded = 0;
    // The uploader is static and this one captures a local by reference, so it must be taken out
    // again before the test ends; otherwise a later Apply would write through a dangling
    // reference.
    Texture2D::SetUploader([&](const Texture2D&, std::span<const Color32> pixels) { uploaded = pixels.size(); });
    texture.Apply(false, true);
    Texture2D::SetUploader(nullptr);
    EXPECT_EQ(uploaded, 16u);  // the renderer got them before they went
    EXPECT_FALSE(texture.isReadable());
    EXPECT_TRUE(texture.pixels().empty());
    EXPECT_TRUE(texture.GetPixels32().empty());
    EXPECT_TRUE(texture.EncodeToPNG().empty());
    // Once the pixels are dropped, reads give empty results and writes are refused, and the
    // refusal must also reach the log as an error.
    EXPECT_FALSE(texture.SetPixels32(Gradient(4, 4)));
    EXPECT_TRUE(log.Contains(LogType::Error, "not readable"));
    // Loading an image makes it readable again.
    EXPECT_TRUE(texture.LoadImage(PngOf(2, 3)));
    EXPECT_TRUE(texture.isReadable());
    EXPECT_EQ(texture.GetPixels32().size(), 6u);
}

TEST_F(TextureTest, ReadPixelsCopiesFromTheActiveRenderTextureClipped) {
    Texture2D texture(4, 4);
    EXPECT_FALSE(texture.ReadPixels(Rect{0, 0, 4, 4}, 0, 0));  // no render target

    // Held by a unique_ptr so that the test can destroy the target while it is still the active
    // one.
    auto target = std::make_unique<RenderTexture>(8, 8);
    const Color32 red{255, 0, 0, 255}, green{0, 255, 0, 255};
    target->Clear(red);
    target->SetPixel(2, 3, green);
    RenderTexture::active = target.get();
    // The corner (1, 2) of the rectangle lands on (0, 0) of the texture, so the green pixel at (2,
    // 3) arrives at (1, 1).
    ASSERT_TRUE(texture.ReadPixels(Rect{1, 2, 4, 4}, 0, 0));
    EXPECT_EQ(texture.GetPixel(1, 1), green);
    EXPECT_EQ(texture.GetPixel(0, 0), red);
    EXPECT_EQ(texture.GetPixel(3, 3), red);

    // Parts outside either image are skipped.
    Texture2D other(4, 4);
    // Only columns and rows 6 and 7 of the 8 by 8 target lie in this rectangle, so 2 by 2 pixels
    // are copied to (1, 1) through (2, 2). The pixels around them keep their initial value, and a
    // partial overlap still counts as success.
    ASSERT_TRUE(other.ReadPixels(Rect{6, 6, 10, 10}, 1, 1));
    EXPECT_EQ(other.GetPixel(1, 1), red);
    EXPECT_EQ(other.GetPixel(3, 3), Color32{});
    EXPECT_EQ(other.GetPixel(0, 0), Color32{});

    target.reset();
    EXPECT_FALSE(RenderTexture::active);  // a destroyed target is no target
}

TEST_F(TextureTest, GetPixelOutsideFollowsWrapMode) {
    Texture2D texture(4, 1);
    texture.SetPixels32(Gradient(4, 1));
    // With a width of 4, Repeat takes 5 to 1 and -1 to 3, and Clamp stops at 0 or 3. Mirror
    // repeats the edge pixel before turning back, so 4 gives 3 and -1 gives 0.
    struct Case {
        TextureWrapMode mode;
        int x;
        int expectedX;
    } cases[] = {{TextureWrapMode::Repeat, 5, 1}, {TextureWrapMode::Repeat, -1, 3}, {TextureWrapMode::Clamp, 9, 3},
                 {TextureWrapMode::Clamp, -2, 0}, {TextureWrapMode::Mirror, 4, 3}, {TextureWrapMode::Mirror, -1, 0}};
    for (const auto& c : cases) {
        texture.setWrapMode(c.mode);
        EXPECT_EQ(texture.GetPixel(c.x, 0), texture.GetPixel(c.expectedX, 0)) << "x " << c.x;
    }
}

TEST_F(TextureTest, SpriteRectPivotAndBoundsInUnits) {
    auto texture = std::make_shared<Texture2D>(256, 128);
    auto corner = Sprite::Create(texture, Rect{64, 32, 128, 64}, {0, 0}, 100, 0, SpriteMeshType::FullRect);
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->rect(), (Rect{64, 32, 128, 64}));
    EXPECT_EQ(corner->pivotPixels(), glm::vec2(0, 0));
    // At 100 pixels per unit the 128 by 64 rectangle measures 1.28 by 0.64 units. Bounds are
    // relative to the pivot, here the lower left corner, so the centre lies half the size away and
    // the minimum is 0.
    EXPECT_FLOAT_EQ(corner->bounds().center.x, 0.64f);
    EXPECT_FLOAT_EQ(corner->bounds().center.y, 0.32f);
    EXPECT_FLOAT_EQ(corner->bounds().size.x, 1.28f);
    EXPECT_FLOAT_EQ(corner->bounds().min().x, 0.0f);
    // Texture coordinates are fractions of the whole texture: 64 / 256 and 32 / 128 give 0.25, and
    // the opposite corner 192 / 256 and 96 / 128 gives 0.75.
    EXPECT_EQ(corner->uv()[0], glm::vec2(0.25f, 0.25f));
    EXPECT_EQ(corner->uv()[2], glm::vec2(0.75f, 0.75f));

    auto centred = Sprite::CreateWhole(texture, {0.5f, 0.5f}, 64);
    ASSERT_TRUE(centred);
    EXPECT_EQ(centred->pivotPixels(), glm::vec2(128, 64));
    EXPECT_FLOAT_EQ(centred->bounds().center.x, 0.0f);
    // 256 pixels at 64 per unit are 4 units, and with the pivot in the middle they reach from -2
    // to 2.
    EXPECT_FLOAT_EQ(centred->bounds().max().x, 2.0f);
    EXPECT_EQ(centred->texture(), texture);

    // Three refusals that give no sprite: a rectangle reaching column 300 of a texture 256 wide,
    // no texture, and zero pixels per unit, which would mean dividing by zero.
    EXPECT_FALSE(Sprite::Create(texture, Rect{200, 0, 100, 10}));
    EXPECT_FALSE(Sprite::Create(nullptr, Rect{0, 0, 1, 1}));
    EXPECT_FALSE(Sprite::Create(texture, Rect{0, 0, 10, 10}, {0.5f, 0.5f}, 0));
}

TEST_F(TextureTest, SpriteSheetBuildsNamedSpritesOrFailsWhole) {
    auto texture = std::make_shared<Texture2D>(64, 32);
    auto sheet = ParseSpriteSheet(R"({"pixelsPerUnit": 32, "sprites": [
        {"name": "ok", "x": 0, "y": 0, "width": 32, "height": 32},
        {"name": "cancel", "x": 32, "y": 0, "width": 32, "height": 16, "pivot": [0, 1]}]})",
                                  texture);
    ASSERT_TRUE(sheet.error.empty()) << sheet.error;
    ASSERT_EQ(sheet.sprites.size(), 2u);
    EXPECT_EQ(sheet.sprites[1]->name(), "cancel");
    EXPECT_EQ(sheet.sprites[1]->rect(), (Rect{32, 0, 32, 16}));
    EXPECT_EQ(sheet.sprites[1]->pivot(), glm::vec2(0, 1));
    EXPECT_FLOAT_EQ(sheet.sprites[0]->pixelsPerUnit(), 32);

    // Text that is no JSON, JSON without a sprite list, a sprite one pixel wider than the 64-pixel
    // texture, and a number given as a string. Each must give an error and no sprites at all.
    for (const char* broken : {"not json", "{}", R"({"sprites": [{"name": "a", "x": 0, "y": 0, "width": 65, "height": 1}]})",
                               R"({"sprites": [{"name": "a", "x": "0", "y": 0, "width": 1, "height": 1}]})"}) {
        auto result = ParseSpriteSheet(broken, texture);
        EXPECT_TRUE(result.sprites.empty()) << broken;
        EXPECT_FALSE(result.error.empty()) << broken;
    }
}

}  // namespace
}  // namespace vanta

#pragma once
// Decoding PNG and JPEG into RGBA8 pixels, and encoding PNG. Pure functions, safe on any thread.
//
// Decoded pixels are stored bottom row first (see ImageTypes.h). A broken or truncated file, or one
// that declares a size beyond kMaxImageSide, gives an error text and no pixels; the size is checked
// from the header before any pixel memory is allocated.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/image/ImageTypes.h"

namespace vanta {

inline constexpr int kMaxImageSide = 16384;

enum class ImageFileFormat { Unknown, Png, Jpeg };

// Decoded pixels (the UI image component is vanta::Image in engine/ui).
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<Color32> pixels;  // width * height, bottom row first
};

struct ImageDecodeResult {
    std::optional<DecodedImage> image;
    std::string error;  // empty on success
    explicit operator bool() const { return image.has_value(); }
};

ImageFileFormat DetectImageFormat(std::span<const std::uint8_t> bytes);
ImageDecodeResult DecodeImage(std::span<const std::uint8_t> bytes);

// Encodes RGBA (or RGB, dropping alpha) pixels given bottom row first. Empty on failure.
std::vector<std::uint8_t> EncodePng(int width, int height, std::span<const Color32> pixels, bool withAlpha = true);

}  // namespace vanta

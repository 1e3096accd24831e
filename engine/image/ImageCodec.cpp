/*
 * Turns PNG and JPEG bytes into RGBA pixels and pixels back into PNG, using libpng's simplified
 * interface and TurboJPEG. DecodeImage() picks the decoder from the leading bytes, not from a file
 * name. Both decoders read the header, pass its size through the same limit, allocate, and only
 * then decode; the image is moved into the result as the last step, so a failure leaves just the
 * error text. Rows are flipped by the libraries themselves during decoding and encoding.
 */
#include "engine/image/ImageCodec.h"

#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <memory>

namespace vanta {
namespace {

// Takes long long so that libpng's unsigned 32-bit sizes and TurboJPEG's ints both arrive
// unchanged. The largest accepted picture, 16384 x 16384, has 268,435,456 pixels and needs 1 GiB
// as RGBA.
bool SizeAcceptable(long long width, long long height, std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "image has no pixels";
        return false;
    }
    if (width > kMaxImageSide || height > kMaxImageSide) {
        error = "image of " + std::to_string(width) + " x " + std::to_string(height) + " exceeds " +
                std::to_string(kMaxImageSide) + " pixels per side";
        return false;
    }
    return true;
}

ImageDecodeResult DecodePng(std::span<const std::uint8_t> bytes) {
    ImageDecodeResult result;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // The simplified reader keeps libpng's setjmp error handling inside libpng.
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        result.error = std::string("broken PNG: ") + png.message;
        png_image_free(&png);
        return result;
    }
    if (!SizeAcceptable(png.width, png.height, result.error)) {
        png_image_free(&png);
        return result;
    }
    // Set after the header is read and before the stride is computed: it makes libpng convert
    // palette, grey or RGB files to four channels, and the row stride macro depends on it.
    png.format = PNG_FORMAT_RGBA;
    DecodedImage image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    // A negative stride asks libpng for bottom-up rows.
    auto stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(png));
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), stride, nullptr)) {
        result.error = std::string("broken PNG: ") + png.message;
        png_image_free(&png);
        return result;
    }
    png_image_free(&png);
    result.image = std::move(image);
    return result;
}

struct TurboHandleDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboHandle = std::unique_ptr<void, TurboHandleDeleter>;

ImageDecodeResult DecodeJpeg(std::span<const std::uint8_t> bytes) {
    ImageDecodeResult result;
    TurboHandle handle(tjInitDecompress());
    if (!handle) {
        result.error = "JPEG decoder unavailable";
        return result;
    }
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    auto size = static_cast<unsigned long>(bytes.size());
    // Reads only the header. The subsampling and colour space are outputs the call requires;
    // nothing below uses them.
    if (tjDecompressHeader3(handle.get(), bytes.data(), size, &width, &height, &subsampling, &colorspace) != 0) {
        result.error = std::string("broken JPEG: ") + tjGetErrorStr2(handle.get());
        return result;
    }
    if (!SizeAcceptable(width, height, result.error)) return result;
    DecodedImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    // Color32 is four packed bytes in r, g, b, a order, which matches TJPF_RGBA. The pitch of 0
    // passed below means rows follow each other without gaps.
    auto* out = reinterpret_cast<unsigned char*>(image.pixels.data());
    // Warnings (truncated scans, corrupt data) count as failures: a half-grey picture is not the image.
    if (tjDecompress2(handle.get(), bytes.data(), size, out, width, 0, height, TJPF_RGBA, TJFLAG_BOTTOMUP) != 0) {
        result.error = std::string("broken JPEG: ") + tjGetErrorStr2(handle.get());
        return result;
    }
    result.image = std::move(image);
    return result;
}

}  // namespace

// PNG is recognised by its full 8-byte signature, JPEG by its start marker and the first byte of
// the next marker. The length is tested before the bytes are read, so empty or very short input is
// Unknown.
ImageFileFormat DetectImageFormat(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0) return ImageFileFormat::Png;
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return ImageFileFormat::Jpeg;
    return ImageFileFormat::Unknown;
}

ImageDecodeResult DecodeImage(std::span<const std::uint8_t> bytes) {
    switch (DetectImageFormat(bytes)) {
    case ImageFileFormat::Png:
        return DecodePng(bytes);
    case ImageFileFormat::Jpeg:
        return DecodeJpeg(bytes);
    case ImageFileFormat::Unknown:
        break;
    }
    ImageDecodeResult result;
    result.error = bytes.empty() ? "no image data" : "not a PNG or JPEG image";
    return result;
}

// The span must hold exactly width * height pixels; a shorter or longer one gives an empty result,
// as does a side outside 1..kMaxImageSide.
std::vector<std::uint8_t> EncodePng(int width, int height, std::span<const Color32> pixels, bool withAlpha) {
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
        pixels.size() != static_cast<std::size_t>(width) * height)
        return {};
    // Declared at function level because source may point into it until the second write call is
    // done.
    std::vector<std::uint8_t> rgb;
    const void* source = pixels.data();
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    if (!withAlpha) {
        rgb.reserve(pixels.size() * 3);
        for (auto& p : pixels) rgb.insert(rgb.end(), {p.r, p.g, p.b});
        source = rgb.data();
    }
    // Negative because the first row in memory is the bottom of the picture. A picture 10 pixels
    // wide has a stride of -40 with alpha and -30 without.
    auto stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(png));
    png_alloc_size_t size = 0;
    // With no buffer, this call only works out how many bytes the PNG needs; the second call
    // writes them.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, source, stride, nullptr)) {
        png_image_free(&png);
        return {};
    }
    std::vector<std::uint8_t> encoded(size);
    if (!png_image_write_to_memory(&png, encoded.data(), &size, 0, source, stride, nullptr)) {
        png_image_free(&png);
        return {};
    }
    png_image_free(&png);
    // The second call stores the number of bytes it wrote in size, so the buffer is cut to that.
    encoded.resize(size);
    return encoded;
}

}  // namespace vanta

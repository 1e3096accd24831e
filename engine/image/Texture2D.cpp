/*
 * Keeps a texture's pixels as one row-by-row array in main memory and passes them to an installed
 * uploader. Loading replaces the array and goes straight on to Apply, while the pixel setters,
 * ReadPixels and Reinitialize change memory alone and need a later Apply before the uploader sees
 * the result. A readable flag guards the pixel operations: Apply can clear it and empty the array,
 * and loading or reinitializing sets it again. The uploader is shared by all textures.
 */
#include "engine/image/Texture2D.h"

#include <algorithm>
#include <bit>

#include "engine/core/Log.h"
#include "engine/image/ImageCodec.h"
#include "engine/image/RenderTexture.h"
#include "engine/image/ScreenCapture.h"

namespace vanta {
namespace {

// Built on first use, so it can be set or read during static initialization of other files. It
// starts as an empty function, which Apply tests before calling.
Texture2D::Uploader& InstalledUploader() {
    static Texture2D::Uploader uploader;
    return uploader;
}

bool ValidSize(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// Maps any coordinate into 0..size-1. The remainder of a negative number is negative in C++, hence
// the added period and second remainder. With size 4, Repeat turns -1 into ((-1) + 4) % 4 = 3.
// Mirror works on a period of 8: 5 gives m = 5 and then 8 - 1 - 5 = 2, while -1 gives m = 7 and
// then 0, so the edge pixel shows twice in a row.
int WrapCoordinate(int value, int size, TextureWrapMode mode) {
    if (value >= 0 && value < size) return value;
    switch (mode) {
    case TextureWrapMode::Clamp:
        return std::clamp(value, 0, size - 1);
    case TextureWrapMode::Mirror: {
        int period = size * 2;
        int m = ((value % period) + period) % period;
        return m < size ? m : period - 1 - m;
    }
    case TextureWrapMode::Repeat:
        break;
    }
    return ((value % size) + size) % size;
}

}  // namespace

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain, bool linear)
    : width_(width), height_(height), format_(format), mipChain_(mipChain), linear_(linear) {
    if (!ValidSize(width, height)) {
        Log::Error("Texture2D: invalid size " + std::to_string(width) + " x " + std::to_string(height) +
                   ", using 1 x 1");
        width_ = height_ = 1;
    }
    pixels_.assign(static_cast<std::size_t>(width_) * height_, Color32{});
    if (format_ == TextureFormat::RGB24) std::fill(pixels_.begin(), pixels_.end(), Color32{0, 0, 0, 255});
}

int Texture2D::mipmapCount() const {
    if (!mipChain_) return 1;
    // Counts the halvings of the longer side down to 1: 256 has bit width 9, for the levels 256,
    // 128 and so on to 1. A side of 300 also gives 9.
    return std::bit_width(static_cast<unsigned>(std::max(width_, height_)));
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> bytes, bool markNonReadable) {
    auto decoded = DecodeImage(bytes);
    if (!decoded) {
        Log::Warning("Texture2D.LoadImage: " + decoded.error);
        return false;
    }
    return LoadPixels(decoded.image->width, decoded.image->height, std::move(decoded.image->pixels), markNonReadable);
}

bool Texture2D::LoadPixels(int width, int height, std::vector<Color32> pixels, bool markNonReadable) {
    // All checks come before the first assignment, so a refused call changes nothing. The cast
    // makes the product a size_t, not an int.
    if (!ValidSize(width, height) || pixels.size() != static_cast<std::size_t>(width) * height) return false;
    width_ = width;
    height_ = height;
    pixels_ = std::move(pixels);
    if (format_ == TextureFormat::RGB24) {
        for (auto& p : pixels_) p.a = 255;
    }
    // Must precede Apply, which refuses a texture that is not readable. This is also how a texture
    // whose pixels were dropped earlier can be loaded anew.
    readable_ = true;
    Apply(mipChain_, markNonReadable);
    return true;
}

bool Texture2D::Reinitialize(int width, int height) {
    if (!ValidSize(width, height)) {
        Log::Error("Texture2D.Reinitialize: invalid size " + std::to_string(width) + " x " + std::to_string(height));
        return false;
    }
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<std::size_t>(width) * height, Color32{});
    readable_ = true;
    return true;
}

bool Texture2D::RequireReadable(const char* operation) const {
    if (readable_) return true;
    Log::Error(std::string("Texture2D.") + operation + ": texture '" + name_ + "' is not readable");
    return false;
}

std::vector<Color32> Texture2D::GetPixels32() const {
    if (!RequireReadable("GetPixels32")) return {};
    return pixels_;
}

bool Texture2D::SetPixels32(std::span<const Color32> pixels) {
    if (!RequireReadable("SetPixels32")) return false;
    if (pixels.size() != pixels_.size()) {
        Log::Error("Texture2D.SetPixels32: " + std::to_string(pixels.size()) + " pixels for a " +
                   std::to_string(width_) + " x " + std::to_string(height_) + " texture");
        return false;
    }
    // Copies into the existing array, which the check above has shown to be of equal length; the
    // revision stays as it is until Apply.
    std::copy(pixels.begin(), pixels.end(), pixels_.begin());
    if (format_ == TextureFormat::RGB24) {
        for (auto& p : pixels_) p.a = 255;
    }
    return true;
}

Color32 Texture2D::GetPixel(int x, int y) const {
    if (!RequireReadable("GetPixel")) return {};
    x = WrapCoordinate(x, width_, wrapMode_);
    y = WrapCoordinate(y, height_, wrapMode_);
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

bool Texture2D::SetPixel(int x, int y, Color32 colour) {
    if (!RequireReadable("SetPixel")) return false;
    // Writes do not follow the wrap mode as GetPixel does: a coordinate outside is refused without
    // an error line.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    if (format_ == TextureFormat::RGB24) colour.a = 255;
    pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
    return true;
}

bool Texture2D::ReadPixels(const Rect& source, int destX, int destY) {
    if (!RequireReadable("ReadPixels")) return false;
    // No active render texture means the screen: the last frame the renderer drew.
    std::optional<ScreenPixels> screen;
    // The screen is fetched just when no target is active, and the local optional keeps its pixels
    // alive for the whole copy.
    RenderTexture* target = RenderTexture::active.get();
    if (!target) {
        screen = ReadScreen();
        if (!screen) {
            Log::Error("Texture2D.ReadPixels: no active render texture and no rendered frame to read from");
            return false;
        }
    }
    int sourceWidth = target ? target->width() : screen->width;
    int sourceHeight = target ? target->height() : screen->height;
    auto read = [&](int x, int y) {
        return target ? target->GetPixel(x, y) : screen->pixels[static_cast<std::size_t>(y) * screen->width + x];
    };
    // Fractions are cut off toward zero, so a source x of 2.9 starts at column 2.
    int sx = static_cast<int>(source.x), sy = static_cast<int>(source.y);
    int sw = static_cast<int>(source.width), sh = static_cast<int>(source.height);
    for (int row = 0; row < sh; ++row) {
        int fromY = sy + row, toY = destY + row;
        if (fromY < 0 || fromY >= sourceHeight || toY < 0 || toY >= height_) continue;
        for (int col = 0; col < sw; ++col) {
            // Clipping skips pixels but does not shift the rest. With source x -2 and destX 0,
            // columns 0 and 1 are skipped and source pixel 0 lands at destination column 2.
            int fromX = sx + col, toX = destX + col;
            if (fromX < 0 || fromX >= sourceWidth || toX < 0 || toX >= width_) continue;
            // Going through SetPixel applies the RGB24 alpha rule to copied pixels as well.
            SetPixel(toX, toY, read(fromX, fromY));
        }
    }
    return true;
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable) {
    (void)updateMipmaps;  // mip levels are built by the renderer from the uploaded top level
    if (!readable_) {
        Log::Error("Texture2D.Apply: texture '" + name_ + "' is not readable");
        return;
    }
    // Raised before the upload, so the uploader already sees the new number, and raised even when
    // no uploader is installed.
    ++revision_;
    if (auto& uploader = InstalledUploader()) uploader(*this, pixels_);
    if (makeNoLongerReadable) {
        // Has to follow the upload, which reads the same array. The size and revision stay valid
        // afterwards.
        readable_ = false;
        pixels_ = {};
    }
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
    if (!RequireReadable("EncodeToPNG")) return {};
    return EncodePng(width_, height_, pixels_, format_ != TextureFormat::RGB24);
}

void Texture2D::Destroy() {
    pixels_ = {};
    readable_ = false;
    MarkDestroyed();
}

// Replaces the previous uploader for later Apply calls; textures applied before are not sent
// again. An empty function uninstalls it.
void Texture2D::SetUploader(Uploader uploader) { InstalledUploader() = std::move(uploader); }

}  // namespace vanta

#pragma once
// A 2D texture: a size, sampling settings and, while readable, its pixels in main memory.
//
// Pixels are RGBA8 whatever the declared format (RGB24 keeps alpha at 255); rows are bottom first.
// Apply() hands the pixels to the uploader a renderer may install (headless: nobody) and, when asked
// to make the texture no longer readable, drops the main-memory copy; reads then fail with an error
// line instead of returning stale data.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/image/ImageTypes.h"
#include "engine/scene/Object.h"

namespace vanta {

enum class TextureFormat { RGBA32, ARGB32, RGB24 };
enum class TextureWrapMode { Repeat = 0, Clamp = 1, Mirror = 2 };
enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };

class Texture2D : public Object {
public:
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = true,
              bool linear = false);

    std::string name() const override { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    int width() const { return width_; }
    int height() const { return height_; }
    TextureFormat format() const { return format_; }
    bool mipmap() const { return mipChain_; }
    int mipmapCount() const;
    bool linear() const { return linear_; }
    TextureWrapMode wrapMode() const { return wrapMode_; }
    void setWrapMode(TextureWrapMode mode) { wrapMode_ = mode; }
    FilterMode filterMode() const { return filterMode_; }
    void setFilterMode(FilterMode mode) { filterMode_ = mode; }
    bool isReadable() const { return readable_; }
    // Grows with every upload, so a renderer can tell stale copies.
    std::uint64_t revision() const { return revision_; }

    // Decodes PNG or JPEG bytes, takes the image's size and uploads. A broken or oversized image
    // leaves the texture exactly as it was and returns false.
    bool LoadImage(std::span<const std::uint8_t> bytes, bool markNonReadable = false);
    // Same, with already decoded pixels (bottom row first).
    bool LoadPixels(int width, int height, std::vector<Color32> pixels, bool markNonReadable = false);
    // Changes the size; the pixels become transparent black. False for a bad size.
    bool Reinitialize(int width, int height);

    // Empty when not readable.
    std::vector<Color32> GetPixels32() const;
    std::span<const Color32> pixels() const { return pixels_; }
    // False (with an error line) when not readable or the count does not match width * height.
    bool SetPixels32(std::span<const Color32> pixels);
    // Coordinates outside the texture follow the wrap mode. Transparent black when not readable.
    Color32 GetPixel(int x, int y) const;
    bool SetPixel(int x, int y, Color32 colour);
    // Copies `source` (pixels of RenderTexture::active, clipped to it; with none active, of the
    // last rendered frame of the screen, see ScreenCapture.h) to (destX, destY) here.
    bool ReadPixels(const Rect& source, int destX, int destY);
    void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);

    // PNG bytes of the current pixels; empty (with an error line) when not readable.
    std::vector<std::uint8_t> EncodeToPNG() const;

    // Releases the pixels and marks the texture destroyed.
    void Destroy();

    // A renderer installs this to receive pixels at each Apply before they may be dropped.
    using Uploader = std::function<void(const Texture2D&, std::span<const Color32>)>;
    static void SetUploader(Uploader uploader);

private:
    bool RequireReadable(const char* operation) const;

    std::string name_;
    int width_;
    int height_;
    TextureFormat format_;
    bool mipChain_;
    bool linear_;
    TextureWrapMode wrapMode_ = TextureWrapMode::Repeat;
    FilterMode filterMode_ = FilterMode::Bilinear;
    bool readable_ = true;
    std::uint64_t revision_ = 0;
    std::vector<Color32> pixels_;
};

}  // namespace vanta

/*
 * Checks a rendered frame against a stored PNG, or rewrites that PNG when the environment asks for
 * it. MatchesGolden chooses between the two; when comparing, it decodes the file into the same
 * pixel structure as the frame and leaves the verdict to FramesMatch. Only red, green and blue are
 * compared, so a difference in alpha alone passes.
 */
#include "tests/engine/render/gl/GoldenImage.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/image/ImageCodec.h"

namespace vanta::test {

namespace {
std::filesystem::path GoldenFolder() { return std::filesystem::path(VANTA_SOURCE_DIR) / "tests/engine/render/gl/golden"; }
}  // namespace

::testing::AssertionResult FramesMatch(const ScreenPixels& actual, const ScreenPixels& expected, int tolerance) {
    // Must come first: the loop below reads both pixel arrays with one index built from the actual
    // width.
    if (actual.width != expected.width || actual.height != expected.height) {
        return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << " instead of "
                                             << expected.width << "x" << expected.height;
    }
    int differing = 0;
    std::string first;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            std::size_t i = static_cast<std::size_t>(y) * actual.width + x;
            const Color32 a = actual.pixels[i], e = expected.pixels[i];
            int worst = std::max({std::abs(a.r - e.r), std::abs(a.g - e.g), std::abs(a.b - e.b)});
            if (worst <= tolerance) continue;
            // The count goes on past three, but only the first three pixels are spelled out, which
            // keeps the message short when a whole frame is off.
            if (++differing <= 3) {
                first += " (" + std::to_string(x) + "," + std::to_string(y) + "): " + std::to_string(a.r) + "," +
                         std::to_string(a.g) + "," + std::to_string(a.b) + " instead of " + std::to_string(e.r) + "," +
                         std::to_string(e.g) + "," + std::to_string(e.b) + ";";
            }
        }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ by more than " << tolerance << ":" << first;
}

::testing::AssertionResult MatchesGolden(const ScreenPixels& frame, const std::string& name) {
    auto file = GoldenFolder() / (name + ".png");
    // Only the variable's presence counts, so setting it to 0 also rewrites the image.
    if (std::getenv("VANTA_UPDATE_GOLDEN")) {
        auto png = EncodePng(frame.width, frame.height, frame.pixels, false);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                    static_cast<std::streamsize>(png.size()));
        return ::testing::AssertionSuccess() << "rewrote " << file;
    }
    std::ifstream in(file, std::ios::binary);
    // A file that did not open reads as zero bytes, so its absence is left to the decoder to
    // report.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto decoded = DecodeImage(bytes);
    if (!decoded) {
        return ::testing::AssertionFailure() << "no golden image " << file << " (" << decoded.error
                                             << "); run with VANTA_UPDATE_GOLDEN=1 to write it";
    }
    ScreenPixels expected{decoded.image->width, decoded.image->height, std::move(decoded.image->pixels)};
    return FramesMatch(frame, expected, kGoldenTolerance);
}

}  // namespace vanta::test

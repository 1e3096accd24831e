#pragma once
// The screen as the last rendered frame: what reads of "the screen" (Texture2D::ReadPixels with no
// active render texture, screen captures) see. A renderer installs the reader; headless runs have
// none, and a read then reports that there is no frame.
#include <functional>
#include <optional>
#include <vector>

#include "engine/image/ImageTypes.h"

namespace vanta {

struct ScreenPixels {
    int width = 0;
    int height = 0;
    std::vector<Color32> pixels;  // width * height, bottom row first
};

using ScreenReader = std::function<std::optional<ScreenPixels>()>;

// An empty reader removes the installed one.
void SetScreenReader(ScreenReader reader);
bool HasScreenReader();
// The last rendered frame; nothing when no renderer is installed or nothing was drawn yet.
std::optional<ScreenPixels> ReadScreen();

}  // namespace vanta

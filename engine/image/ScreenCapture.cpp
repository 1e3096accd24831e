/*
 * Keeps one process-wide screen reader and forwards each ReadScreen() to it, giving nullopt
 * without a call when none is set.
 */
#include "engine/image/ScreenCapture.h"

namespace vanta {
namespace {
ScreenReader& InstalledReader() {
    static ScreenReader reader;
    return reader;
}
}  // namespace

void SetScreenReader(ScreenReader reader) { InstalledReader() = std::move(reader); }

bool HasScreenReader() { return static_cast<bool>(InstalledReader()); }

std::optional<ScreenPixels> ReadScreen() {
    auto& reader = InstalledReader();
    if (!reader) return std::nullopt;
    return reader();
}

}  // namespace vanta

/*
 * Supplies the text forms of the platform kinds and the process-wide application settings. App()
 * builds its single instance from DesktopDefaults on first use and returns it by reference, so
 * later changes are seen by every caller.
 */
#include "engine/core/Application.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vanta {

std::string_view ToString(PlatformKind kind) {
    switch (kind) {
        case PlatformKind::Android: return "android";
        case PlatformKind::IOS: return "ios";
        case PlatformKind::Desktop: return "desktop";
        case PlatformKind::Editor: return "editor";
    }
    return "desktop";
}

// Leaves out untouched when nothing matches. Comparing against ToString keeps both directions on
// one spelling: "iOS" is lowered to "ios" and gives IOS.
bool ParsePlatformKind(std::string_view text, PlatformKind& out) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (auto kind : {PlatformKind::Android, PlatformKind::IOS, PlatformKind::Desktop, PlatformKind::Editor}) {
        if (lower == ToString(kind)) {
            out = kind;
            return true;
        }
    }
    return false;
}

Application Application::DesktopDefaults() {
    Application app;
    namespace fs = std::filesystem;
    fs::path home;
    // A variable that is set but empty counts as unset and falls through to the next choice.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome) {
        home = dataHome;
    } else if (const char* userHome = std::getenv("HOME"); userHome && *userHome) {
        home = fs::path(userHome) / ".local" / "share";
    } else {
        home = fs::temp_directory_path();
    }
    app.persistentDataPath = home / "vanta-host";
    app.temporaryCachePath = fs::temp_directory_path() / "vanta-host-cache";
    app.dataPath = fs::current_path() / "data";
    app.streamingAssetsPath = app.dataPath / "StreamingAssets";
    return app;
}

}  // namespace vanta

namespace vanta {
Application& App() {
    static Application app = Application::DesktopDefaults();
    return app;
}
}  // namespace vanta

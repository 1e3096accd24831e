#pragma once
// Process-wide facts the host reads instead of asking the operating system: the platform kind,
// the four folders, reachability, language, screen and device facts. All are settings, so tests and
// the desktop preview can run the device paths.
#include <filesystem>
#include <string>

namespace vanta {

enum class PlatformKind { Android, IOS, Desktop, Editor };

enum class Reachability { NotReachable, ViaCarrierData, ViaLocalAreaNetwork };

std::string_view ToString(PlatformKind kind);
// Accepts "android", "ios", "desktop", "editor" (any case); false when unknown.
bool ParsePlatformKind(std::string_view text, PlatformKind& out);

struct DeviceFacts {
    std::string model = "Desktop";
    std::string operatingSystem = "Linux";
    int systemMemoryMB = 8192;
    int graphicsMemoryMB = 2048;
    int processorCount = 4;
    int processorFrequencyMHz = 2400;
    float dpi = 96.0f;
    // The graphics adapter: its PCI vendor id (0x8086 is Intel) and the graphics API in use.
    int graphicsDeviceVendorID = 0;
    std::string graphicsDeviceType = "OpenGL";
};

struct Application {
    PlatformKind platform = PlatformKind::Desktop;
    // Read-only data installed with the app (built-in resources, the scene list).
    std::filesystem::path dataPath;
    // Packaged content that ships inside the app ("config.json", snapshot archives).
    std::filesystem::path streamingAssetsPath;
    // Everything the host writes lives here or in the cache.
    std::filesystem::path persistentDataPath;
    std::filesystem::path temporaryCachePath;
    // A content package folder run as it is, its scripts and assets read loose (developer runs on
    // the desktop); empty for installed content, as on every device.
    std::filesystem::path contentFolder;

    Reachability internetReachability = Reachability::ViaLocalAreaNetwork;
    std::string systemLanguage = "English";
    int screenWidth = 1280;
    int screenHeight = 720;
    DeviceFacts device;
    int targetFrameRate = 60;
    bool multiTouchEnabled = true;
    bool isPlaying = true;

    bool IsMobile() const { return platform == PlatformKind::Android || platform == PlatformKind::IOS; }

    // Desktop defaults: data beside the executable's install prefix, writable data under the
    // user's data home, cache under the temporary folder.
    static Application DesktopDefaults();
};

}  // namespace vanta

namespace vanta {
// The process's application facts. The host sets them up once at start (from defaults and the
// command line); tests set them per test.
Application& App();
}  // namespace vanta

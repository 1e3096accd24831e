#pragma once
// What the host shows and saves: the renderer in a window (`--window`) or in an offscreen EGL
// context (`--screenshot`, `--record` without a window), the inspector over the window, and the
// pictures written after frames.
//
// Per frame the runner calls BeginFrame (window events into the engine's input; the screen size
// settings follow the window's drawable), steps the engine (which renders at its Render phase),
// then EndFrame (the frame into the window with the inspector over it; every Nth frame recorded).
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "app/host/HostOptions.h"
#include "engine/image/ImageTypes.h"

namespace vanta {
class Engine;
}

namespace vanta::host {

// Writes the pixels as an opaque PNG (the frame's alpha is not part of the picture).
bool WritePng(const std::filesystem::path& file, int width, int height, std::span<const Color32> pixels,
              std::string& error);

class HostDisplay {
public:
    // Nothing, with the reason in `error`, when no window or offscreen context can be had.
    static std::unique_ptr<HostDisplay> Open(const HostOptions& options, Engine& engine, std::string& error);
    virtual ~HostDisplay() = default;

    // False when the window was closed.
    virtual bool BeginFrame() = 0;
    virtual void EndFrame(long frame) = 0;
    // Writes the last rendered frame; false with the reason when nothing was drawn or the write failed.
    virtual bool SaveFrame(const std::filesystem::path& file, std::string& error) = 0;
};

}  // namespace vanta::host

/*
 * Opens a GL context, in a window or offscreen, attaches a renderer to the engine and writes its
 * frames as PNG files. RendererDisplay holds the shared part, and its two subclasses supply the
 * context and the per-frame work. A subclass must have its context before it calls Start, and must
 * drop the renderer before that context goes. Recording and screenshots both pass through
 * SaveFrame and WritePng.
 */
#include "app/host/HostDisplay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>

#include "app/inspector/Inspector.h"
#include "app/window/SdlWindow.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/image/ImageCodec.h"
#include "engine/input/Input.h"
#include "engine/io/AtomicFile.h"
#include "engine/render/gl/OffscreenContext.h"
#include "engine/render/gl/Renderer.h"

namespace vanta::host {

bool WritePng(const std::filesystem::path& file, int width, int height, std::span<const Color32> pixels,
              std::string& error) {
    auto png = EncodePng(width, height, pixels, false);
    if (png.empty()) {
        error = "could not encode a " + std::to_string(width) + " x " + std::to_string(height) + " PNG";
        return false;
    }
    // The writer reports failure by throwing; it is caught here so that callers see only a bool
    // and a reason.
    try {
        WriteFileAtomically(file, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), "screenshot");
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

namespace {

// What both displays share: the renderer attached to the engine, pictures and recordings.
class RendererDisplay : public HostDisplay {
public:
    // Both are kept by reference and must outlive the display; RunHost resets the display while
    // they are still alive.
    RendererDisplay(const HostOptions& options, Engine& engine) : options_(options), engine_(engine) {}
    ~RendererDisplay() override { renderer_.reset(); }

    bool Start(std::string& error) {
        renderer_ = gl::Renderer::Create(error);
        if (!renderer_) return false;
        renderer_->Attach(engine_);
        Log::Info("vanta-host: drawing with " + renderer_->deviceName());
        // Created up front, so a bad path ends the start instead of failing at each recorded
        // frame.
        if (!options_.recordFolder.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(options_.recordFolder, ec);
            if (ec) {
                error = "cannot create the recording folder " + options_.recordFolder.string() + ": " + ec.message();
                return false;
            }
        }
        return true;
    }

    bool SaveFrame(const std::filesystem::path& file, std::string& error) override {
        ScreenPixels frame = renderer_->ReadFrame();
        if (frame.pixels.empty()) {
            error = "no frame was rendered";
            return false;
        }
        return WritePng(file, frame.width, frame.height, frame.pixels, error);
    }

protected:
    void Record(long frame) {
        // The max guards the modulo against a zero interval. RunHost counts frames from 1, so an
        // interval of 3 records frames 3, 6 and 9.
        if (options_.recordFolder.empty() || frame % std::max(options_.recordEvery, 1) != 0) return;
        char name[32];
        // Frame 42 becomes frame_000042.png; the zero padding keeps names in frame order up to
        // 999999.
        std::snprintf(name, sizeof name, "frame_%06ld.png", frame);
        std::string error;
        // A failed picture is reported; the run goes on.
        if (!SaveFrame(options_.recordFolder / name, error)) Log::Error("vanta-host: --record: " + error);
    }

    const HostOptions& options_;
    Engine& engine_;
    std::unique_ptr<gl::Renderer> renderer_;
};

class OffscreenDisplay final : public RendererDisplay {
public:
    using RendererDisplay::RendererDisplay;
    ~OffscreenDisplay() override { renderer_.reset(); }

    bool Open(std::string& error) {
        context_ = gl::OffscreenContext::Create(error);
        return context_ && Start(error);
    }
    // There is no window to close, so a run without one ends by a limit, a quit request or a
    // strict fault.
    bool BeginFrame() override { return true; }
    void EndFrame(long frame) override { Record(frame); }

private:
    // The destructor drops the renderer first: its GL objects need this context.
    std::unique_ptr<gl::OffscreenContext> context_;
};

class WindowDisplay final : public RendererDisplay {
public:
    using RendererDisplay::RendererDisplay;
    // The renderer sits in the base class and would otherwise outlive window_, since derived
    // members are destroyed first. Both users of the window are therefore dropped here by hand.
    ~WindowDisplay() override {
        inspector_.reset();
        renderer_.reset();
    }

    bool Open(std::string& error) {
        window_ = SdlWindow::Open("Vanta Host", App().screenWidth, App().screenHeight, error);
        if (!window_ || !Start(error)) return false;
        inspector_ = std::make_unique<Inspector>(*window_);
        // The drawable can differ from the size asked for, as on high-density screens, so the
        // screen size is corrected before the first frame.
        FollowWindowSize();
        Log::Info("vanta-host: window open; F1 shows the inspector");
        return true;
    }

    bool BeginFrame() override {
        // Taken before the events are pumped, so the time given to the inspector covers events,
        // engine step and Present, but not the inspector's own drawing or the buffer swap.
        frameStart_ = std::chrono::steady_clock::now();
        auto outcome = PumpSdlEvents(window_->metrics(), Input::Feed(),
                                     [this](const SDL_Event& event) { return inspector_->HandleEvent(event); });
        // After the pump, so a resize already counts for the engine step of this frame.
        FollowWindowSize();
        return outcome == EventOutcome::Continue;
    }

    void EndFrame(long frame) override {
        WindowMetrics m = window_->metrics();
        // The order matters: the frame goes down first, the inspector is drawn over it, and the
        // swap shows both.
        renderer_->Present(m.drawableWidth, m.drawableHeight);
        auto elapsed = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - frameStart_);
        inspector_->Draw(engine_, elapsed.count());
        window_->SwapBuffers();
        Record(frame);
    }

private:
    // The screen is the window's drawable: canvases, cameras and the frame follow a resize.
    void FollowWindowSize() {
        WindowMetrics m = window_->metrics();
        // Keeps the screen at least 1 x 1, so that a drawable of size 0 cannot lead to a division
        // by zero in an aspect ratio.
        App().screenWidth = std::max(m.drawableWidth, 1);
        App().screenHeight = std::max(m.drawableHeight, 1);
    }

    std::unique_ptr<SdlWindow> window_;
    std::unique_ptr<Inspector> inspector_;
    std::chrono::steady_clock::time_point frameStart_;
};

}  // namespace

// A window takes precedence: with both a window and recording asked for, the window display also
// does the recording. On failure the half-opened display is destroyed on return.
std::unique_ptr<HostDisplay> HostDisplay::Open(const HostOptions& options, Engine& engine, std::string& error) {
    if (options.window) {
        auto display = std::make_unique<WindowDisplay>(options, engine);
        if (!display->Open(error)) return nullptr;
        return display;
    }
    auto display = std::make_unique<OffscreenDisplay>(options, engine);
    if (!display->Open(error)) return nullptr;
    return display;
}

}  // namespace vanta::host

#pragma once
// The desktop window: SDL2 with an OpenGL 3.3 core context, resizable. The renderer draws its
// frame at the drawable's size (the host keeps the screen size settings on it) and Present copies
// the frame into the window before SwapBuffers.
#include <SDL2/SDL.h>

#include <memory>
#include <string>

#include "app/window/SdlEvents.h"

namespace vanta::host {

class SdlWindow {
public:
    // Opens the window and makes its GL context current. Nothing, with the reason in `error`, when
    // there is no display or no 3.3 core context.
    static std::unique_ptr<SdlWindow> Open(const std::string& title, int width, int height, std::string& error);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    WindowMetrics metrics() const;
    void SwapBuffers();
    SDL_Window* handle() const { return window_; }
    SDL_GLContext glContext() const { return context_; }

    SdlWindow(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

}  // namespace vanta::host

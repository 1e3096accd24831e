/*
 * Brings up SDL video, a window and an OpenGL context in that order, hands both handles to one
 * SdlWindow, and releases them in reverse when it is destroyed. A failure part-way undoes the
 * steps already done, so a null result leaves nothing held.
 */
#include "app/window/SdlWindow.h"

namespace vanta::host {

std::unique_ptr<SdlWindow> SdlWindow::Open(const std::string& title, int width, int height, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("SDL could not start its video (is there a display?): ") + SDL_GetError();
        return nullptr;
    }
    // Window and context creation read these attributes, so they have to be set before either
    // call.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The renderer keeps its own depth buffer; the window only shows finished frames.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        error = std::string("SDL could not open a window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        // The reason is read before the cleanup, whose own SDL calls could replace the last error.
        error = std::string("SDL could not create an OpenGL 3.3 core context: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    SDL_GL_MakeCurrent(window, context);
    // Frames are paced by the engine's clock; waiting for the display as well would halve the rate.
    SDL_GL_SetSwapInterval(0);
    return std::make_unique<SdlWindow>(window, context);
}

SdlWindow::~SdlWindow() {
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    // SDL counts subsystem starts, so this gives back just the one taken in Open.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// Asked afresh on each call because the user can resize the window.
WindowMetrics SdlWindow::metrics() const {
    WindowMetrics m;
    SDL_GetWindowSize(window_, &m.windowWidth, &m.windowHeight);
    SDL_GL_GetDrawableSize(window_, &m.drawableWidth, &m.drawableHeight);
    return m;
}

void SdlWindow::SwapBuffers() { SDL_GL_SwapWindow(window_); }

}  // namespace vanta::host

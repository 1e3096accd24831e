#pragma once
// The inspector over the window (Dear ImGui on its SDL2 and OpenGL 3 backends), toggled with F1:
// the scene hierarchy, the selected object's components with their settings (editable where the
// registry allows), the log with type filters, and frame times. Hidden, it takes no events.
#include <memory>

#include <SDL2/SDL.h>

#include "app/inspector/InspectorModel.h"

namespace vanta {
class Engine;
}

namespace vanta::host {

class SdlWindow;

class Inspector {
public:
    // Needs the window's GL context current.
    explicit Inspector(SdlWindow& window);
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    // True when the event is the inspector's (F1, or input over its panels while shown).
    bool HandleEvent(const SDL_Event& event);
    // Draws over the window's default frame buffer, after the frame was presented.
    void Draw(Engine& engine, float frameMilliseconds);
    bool visible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    InspectorModel& model() { return model_; }

private:
    void DrawHierarchy(Engine& engine);
    void DrawComponents();
    void DrawLog();
    void DrawFrameTime();

    InspectorModel model_;
    bool visible_ = false;
    std::string editError_;
};

}  // namespace vanta::host

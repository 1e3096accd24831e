#pragma once
// The shared test whether the pointer is over a user-interface element, with a flag scripts set to
// block 3D interaction while their own interface is busy. Main thread only; the answer follows the
// event system's state of the current frame (it runs in the Input phase, before any Update).
#include <glm/glm.hpp>
#include <vector>

#include "engine/ui/EventData.h"

namespace vanta {
class Canvas;
}

namespace D3GM_Utils {

class InputUtil {
public:
    // Set by scripts; while true every press counts as landing on the interface.
    static inline bool isOnUI = false;

    // isOnUI, or the pointer (the mouse, or any touch) is over an interface element.
    static bool CheckMouseOnUI();
    // isOnUI, or the canvas's graphic raycaster finds an element at the screen position; false
    // without an event system or a raycaster on the canvas.
    static bool IsPointerOverGameObject(vanta::Canvas* canvas, glm::vec2 screenPosition);

private:
    static bool IsPointerOverUI();
    static inline std::vector<vanta::RaycastResult> m_list;
};

}  // namespace D3GM_Utils

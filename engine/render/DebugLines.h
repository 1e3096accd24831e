#pragma once
// Debug lines drawn by code and scripts (Debug.DrawLine / DrawRay): kept as plain data that a
// renderer may draw over the scene and tests may read.
//
// A line lives for its duration in scaled game time (Time::time()), counted from the frame it was
// drawn in; a duration of 0 (or a negative or non-finite one, except +infinity) keeps it for that
// frame only. Expired lines are dropped when lines are drawn or read. At most kMaxLines are kept;
// beyond that the oldest go first, so a script drawing every frame cannot grow memory without end.
// Main thread only.
#include <cstddef>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Color.h"

namespace vanta {

struct DebugLine {
    glm::vec3 start{0.0f};
    glm::vec3 end{0.0f};
    Color colour = Color::white();
    int drawnInFrame = 0;  // Time::frameCount() when drawn
    double drawnAt = 0;    // Time::time() when drawn
    double until = 0;      // last moment it is shown after its own frame
};

class DebugLines {
public:
    static constexpr std::size_t kMaxLines = 65536;

    static void DrawLine(const glm::vec3& start, const glm::vec3& end, const Color& colour, float duration);
    // The segment from start to start + direction.
    static void DrawRay(const glm::vec3& start, const glm::vec3& direction, const Color& colour, float duration);
    // The lines shown now, oldest first.
    static std::vector<DebugLine> Current();
    static void Clear();
};

}  // namespace vanta

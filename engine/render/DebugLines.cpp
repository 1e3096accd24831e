#include "engine/render/DebugLines.h"

#include <algorithm>
#include <deque>

#include "engine/core/Time.h"

namespace vanta {

namespace {

std::deque<DebugLine>& Lines() {
    static std::deque<DebugLine> lines;
    return lines;
}

// Lines of an earlier run (time starts again at 0 with a new engine) are dropped with the expired.
// Once per frame and time is enough: nothing expires in between, and drawing stays O(1).
void DropExpired() {
    static int prunedFrame = -1;
    static double prunedAt = -1;
    const double now = Time::time();
    const int frame = Time::frameCount();
    if (frame == prunedFrame && now == prunedAt) return;
    prunedFrame = frame;
    prunedAt = now;
    auto& lines = Lines();
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const DebugLine& line) {
                                   if (frame < line.drawnInFrame || now < line.drawnAt) return true;
                                   return frame != line.drawnInFrame && now > line.until;
                               }),
                lines.end());
}

}  // namespace

void DebugLines::DrawLine(const glm::vec3& start, const glm::vec3& end, const Color& colour, float duration) {
    DropExpired();
    const double now = Time::time();
    const double kept = duration > 0.0f ? static_cast<double>(duration) : 0.0;  // NaN and negatives: this frame
    auto& lines = Lines();
    if (lines.size() >= kMaxLines) lines.pop_front();
    lines.push_back(DebugLine{start, end, colour, Time::frameCount(), now, now + kept});
}

void DebugLines::DrawRay(const glm::vec3& start, const glm::vec3& direction, const Color& colour, float duration) {
    DrawLine(start, start + direction, colour, duration);
}

std::vector<DebugLine> DebugLines::Current() {
    DropExpired();
    return {Lines().begin(), Lines().end()};
}

void DebugLines::Clear() { Lines().clear(); }

}  // namespace vanta

#pragma once
// The engine's side of routines: which routine runs when. Only the engine and Routine.cpp use it.
#include <memory>
#include <vector>

#include "engine/core/Routine.h"

namespace vanta::detail {

class RoutineScheduler {
public:
    ~RoutineScheduler();
    RoutineHandle Start(Routine routine, Behaviour* owner);
    // Starts `child` for `parent`, running it at once; true when the child is still running
    // afterwards (so the parent must wait).
    bool StartChild(std::shared_ptr<RoutineState> child, const std::shared_ptr<RoutineState>& parent);
    void Stop(const std::shared_ptr<RoutineState>& state);
    void StopOwnedBy(const Behaviour* owner);
    void StopAll();

    // One per frame phase.
    void ResumeAfterFixedStep();
    void ResumeAfterUpdate(int frame, double time, double unscaledTime);
    void ResumeAtEndOfFrame();
    void Compact();
    std::size_t runningCount() const;

    static RoutineState& StateOf(Routine::Handle handle) { return *handle.promise().state; }

private:
    // Manual clocks add up deltas in floating point; a wait due "now" must not slip a frame.
    static constexpr double kTimeEpsilon = 1e-6;
    void Resume(const std::shared_ptr<RoutineState>& state);
    void Finish(const std::shared_ptr<RoutineState>& state);
    std::vector<std::shared_ptr<RoutineState>> routines_;
};

}  // namespace vanta::detail

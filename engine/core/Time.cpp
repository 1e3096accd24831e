/*
 * Answers time queries from a single process-wide State that the engine fills through Mutable().
 * While inFixedTimeStep is set, deltaTime() and time() give the fixed-step values, so code that
 * reads them need not know which kind of step it runs in.
 */
#include "engine/core/Time.h"

#include <algorithm>

namespace vanta {
namespace {
Time::State& Current() {
    static Time::State state;
    return state;
}
}  // namespace

float Time::deltaTime() { return Current().inFixedTimeStep ? Current().fixedDeltaTime : Current().deltaTime; }
float Time::unscaledDeltaTime() { return Current().unscaledDeltaTime; }
double Time::time() { return Current().inFixedTimeStep ? Current().fixedTime : Current().time; }
double Time::unscaledTime() { return Current().unscaledTime; }
float Time::timeScale() { return Current().timeScale; }
// A negative scale becomes 0, so scaled time can stop but not run backwards.
void Time::setTimeScale(float scale) { Current().timeScale = std::max(0.0f, scale); }
float Time::fixedDeltaTime() { return Current().fixedDeltaTime; }
// The floor keeps the step above zero.
void Time::setFixedDeltaTime(float seconds) { Current().fixedDeltaTime = std::max(0.0001f, seconds); }
float Time::maximumDeltaTime() { return Current().maximumDeltaTime; }
int Time::frameCount() { return Current().frameCount; }
bool Time::inFixedTimeStep() { return Current().inFixedTimeStep; }
double Time::realtimeSinceStartup() { return Current().realtimeSinceStartup; }
Time::State& Time::Mutable() { return Current(); }
// Also puts the time scale and the fixed step back to their defaults.
void Time::Reset() { Current() = State{}; }

}  // namespace vanta

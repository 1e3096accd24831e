/*
 * Ties a log listener and an engine on a manual clock to the life of one test; waiting means
 * stepping frames until a condition or a clock time is reached, not sleeping.
 */
#include "tests/support/EngineHarness.h"

#include <cstdlib>

namespace vanta::test {

LogRecorder::LogRecorder() {
    id_ = Log::Subscribe([this](const LogLine& line) { lines_.push_back(line); });
}

LogRecorder::~LogRecorder() { Log::Unsubscribe(id_); }

bool LogRecorder::Contains(const std::string& fragment) const { return Count(fragment) > 0; }

bool LogRecorder::Contains(LogType type, const std::string& fragment) const {
    for (auto& line : lines_) {
        if (line.type == type && line.text.find(fragment) != std::string::npos) return true;
    }
    return false;
}

int LogRecorder::Count(const std::string& fragment) const {
    int count = 0;
    for (auto& line : lines_) {
        if (line.text.find(fragment) != std::string::npos) ++count;
    }
    return count;
}

EngineHarness::EngineHarness() {
    if (std::getenv("VANTA_TEST_QUIET")) Log::SetEchoToStderr(false);
    auto clock = std::make_unique<ManualClock>(1.0 / 60.0);
    // Taken before the move hands the clock to the engine, so it is valid only while engine_
    // lives.
    clock_ = clock.get();
    engine_ = std::make_unique<Engine>(std::move(clock));
}

EngineHarness::~EngineHarness() { engine_.reset(); }

bool EngineHarness::StepUntil(const std::function<bool()>& condition, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (condition()) return true;
        Step();
    }
    return condition();
}

void EngineHarness::StepSeconds(double seconds) {
    // The small slack keeps a rounded sum of frame times that lands just under the target from
    // costing an extra frame.
    double end = clock_->Elapsed() + seconds - 1e-9;
    while (clock_->Elapsed() < end) Step();
}

}  // namespace vanta::test

#pragma once
// A fresh engine on a manual clock for each test, with frame stepping helpers and a log recorder.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace vanta::test {

// Records every log line while it lives.
class LogRecorder {
public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    const std::vector<LogLine>& lines() const { return lines_; }
    bool Contains(const std::string& fragment) const;
    bool Contains(LogType type, const std::string& fragment) const;
    int Count(const std::string& fragment) const;
    void Clear() { lines_.clear(); }

private:
    Log::SubscriptionId id_;
    std::vector<LogLine> lines_;
};

class EngineHarness : public ::testing::Test {
protected:
    EngineHarness();
    ~EngineHarness() override;

    Engine& engine() { return *engine_; }
    ManualClock& clock() { return *clock_; }

    void Step(int frames = 1) { engine_->Step(frames); }
    // Steps until the condition holds, at most maxFrames frames; true when it held.
    bool StepUntil(const std::function<bool()>& condition, int maxFrames = 1000);
    // Steps frames until `seconds` of clock time have passed.
    void StepSeconds(double seconds);

    LogRecorder log;

private:
    ManualClock* clock_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace vanta::test

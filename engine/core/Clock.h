#pragma once
// Where frame time comes from. The manual clock advances by a chosen delta per frame (tests); the
// steady clock follows real time and waits so that frames do not run faster than the target rate.
#include <chrono>

namespace vanta {

class Clock {
public:
    virtual ~Clock() = default;
    // Blocks as the clock requires, then returns the seconds since the previous frame.
    virtual double NextFrame(int targetFrameRate) = 0;
    // Seconds since the clock was created.
    virtual double Elapsed() const = 0;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double delta = 1.0 / 60.0) : delta_(delta) {}
    void setDelta(double delta) { delta_ = delta; }
    double delta() const { return delta_; }
    double NextFrame(int) override {
        elapsed_ += delta_;
        return delta_;
    }
    double Elapsed() const override { return elapsed_; }

private:
    double delta_;
    double elapsed_ = 0.0;
};

class SteadyClock final : public Clock {
public:
    SteadyClock();
    double NextFrame(int targetFrameRate) override;
    double Elapsed() const override;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    TimePoint start_;
    TimePoint last_;
    bool first_ = true;
};

}  // namespace vanta

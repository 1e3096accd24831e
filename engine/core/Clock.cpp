/*
 * Measures real time between frames and sleeps to hold the target rate. NextFrame moves last_ to
 * the moment it returns, so each delta includes the wait; Elapsed counts from construction.
 */
#include "engine/core/Clock.h"

#include <thread>

namespace vanta {

SteadyClock::SteadyClock() : start_(std::chrono::steady_clock::now()), last_(start_) {}

double SteadyClock::NextFrame(int targetFrameRate) {
    using namespace std::chrono;
    // No earlier frame exists to measure, so the nominal length is returned without waiting.
    if (first_) {
        first_ = false;
        last_ = steady_clock::now();
        return targetFrameRate > 0 ? 1.0 / targetFrameRate : 0.0;
    }
    if (targetFrameRate > 0) {
        auto interval = duration_cast<steady_clock::duration>(duration<double>(1.0 / targetFrameRate));
        // At a target of 50, a frame taking 5 ms waits until 20 ms after last_; one taking 30 ms
        // does not wait and returns about 0.03.
        std::this_thread::sleep_until(last_ + interval);
    }
    auto now = steady_clock::now();
    double delta = duration<double>(now - last_).count();
    last_ = now;
    return delta;
}

double SteadyClock::Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

}  // namespace vanta

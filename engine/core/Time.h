#pragma once
// Frame time as the host reads it. The engine writes these values once per frame (and per fixed
// step); everything else only reads them. Scaled time stops when the time scale is 0; unscaled
// time always advances with the clock.
namespace vanta {

class Time {
public:
    static float deltaTime();
    static float unscaledDeltaTime();
    static double time();
    static double unscaledTime();
    static float timeScale();
    static void setTimeScale(float scale);
    static float fixedDeltaTime();
    static void setFixedDeltaTime(float seconds);
    // The longest scaled delta one frame may report; longer stalls are clamped to it.
    static float maximumDeltaTime();
    static int frameCount();
    static bool inFixedTimeStep();
    // Seconds of the clock since the engine started (unscaled, not frame-quantised on a manual clock).
    static double realtimeSinceStartup();

    // The engine's side: one writer per process.
    struct State {
        float deltaTime = 0.0f;
        float unscaledDeltaTime = 0.0f;
        double time = 0.0;
        double unscaledTime = 0.0;
        float timeScale = 1.0f;
        float fixedDeltaTime = 0.02f;
        float maximumDeltaTime = 1.0f / 3.0f;
        double fixedTime = 0.0;
        int frameCount = 0;
        bool inFixedTimeStep = false;
        double realtimeSinceStartup = 0.0;
    };
    static State& Mutable();
    static void Reset();
};

}  // namespace vanta

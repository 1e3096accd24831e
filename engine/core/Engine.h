#pragma once
// The engine: owns every scene object, runs the frame loop.
//
// One Step() is one frame, in this order:
//   1. time advances from the clock; lines and messages queued by other threads are delivered
//      (send-message); web transfers advance (their callbacks run here); Input hooks run;
//   2. pending scene loads happen (their objects wake up; the scene-loaded event is raised);
//   3. Start of every behaviour that is active and enabled and has not started;
//   4. fixed steps, as many as the accumulated time holds: FixedUpdate, routines waiting for the
//      fixed step, FixedStep hooks (physics and its contact events);
//   5. Update; routines waiting for the next frame, seconds, a predicate or a wait object;
//      tweens; AfterUpdate hooks;
//   6. LateUpdate; PreRender hooks (UI meshes rebuild here); Render hooks;
//   7. routines waiting for the end of the frame;
//   8. deferred destruction, then the memory of destroyed objects is released.
// Only one engine exists at a time; Engine::Current() reaches it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Routine.h"

namespace vanta {

class Object;
class SceneObject;
class Component;
class Behaviour;
class SceneManager;

namespace detail {
class RoutineScheduler;
}

enum class FramePhase { Input, FixedStep, AfterUpdate, PreRender, Render, EndOfFrame, Shutdown };

class Engine {
public:
    explicit Engine(std::unique_ptr<Clock> clock = std::make_unique<SteadyClock>());
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static Engine* CurrentOrNull();

    void Step();
    void Step(int frames) {
        for (int i = 0; i < frames; ++i) Step();
    }
    Clock& clock() { return *clock_; }

    // Hooks for modules that live above the core (physics, input, web transfers, tweens). The
    // returned id removes the hook again.
    using HookId = unsigned long long;
    HookId AddHook(FramePhase phase, std::function<void()> hook);
    void RemoveHook(HookId id);

    // App state changes, forwarded to every awake behaviour of an active object.
    void SetApplicationPaused(bool paused);
    void SetApplicationFocused(bool focused);
    bool applicationPaused() const { return paused_; }
    // Raises OnApplicationQuit, then destroys everything. The engine can still be stepped, empty.
    void Quit();
    bool quitRequested() const { return quitRequested_; }
    bool isShuttingDown() const { return shuttingDown_; }
    void RequestQuit() { quitRequested_ = true; }

    SceneManager& scenes() { return *scenes_; }
    detail::RoutineScheduler& routines() { return *routines_; }

    // Object bookkeeping (used by SceneObject and the free functions in SceneObject.h).
    SceneObject& CreateObject(std::string name, int sceneHandle);
    void Destroy(Object* object, float delaySeconds);
    void DestroyImmediate(Object* object);
    void DontDestroyOnLoad(SceneObject& object);
    const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }
    void OnComponentAttached(Component& component);
    // Runs the activation consequences for objects whose active-in-hierarchy state may have changed.
    void ApplyActivation(const std::vector<std::pair<SceneObject*, bool>>& before);
    void RefreshEnabled(Behaviour& behaviour);
    // Moves whole root trees into another scene's bookkeeping.
    void MoveToScene(SceneObject& root, int sceneHandle);
    std::size_t liveObjectCount() const;

private:
    void AdvanceTime();
    void RunStarts();
    void RunFixedSteps();
    void RunHooks(FramePhase phase);
    template <typename Call>
    void ForEachLiveBehaviour(Call&& call, bool requireStarted);
    void DestroyComponentNow(Component& component);
    void ProcessDeferredDestruction();
    void ReleaseDestroyed();

    std::unique_ptr<Clock> clock_;
    std::unique_ptr<SceneManager> scenes_;
    std::unique_ptr<detail::RoutineScheduler> routines_;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<std::unique_ptr<SceneObject>> destroyedObjects_;
    std::vector<std::unique_ptr<Component>> destroyedComponents_;
    std::vector<Behaviour*> behaviours_;
    std::vector<Behaviour*> pendingStarts_;
    struct PendingDestroy {
        Object* object;
        std::weak_ptr<const struct Lifetime> lifetime;
        double at;
    };
    std::vector<PendingDestroy> pendingDestroys_;
    struct Hook {
        HookId id;
        FramePhase phase;
        std::function<void()> call;
    };
    std::vector<Hook> hooks_;
    HookId nextHookId_ = 1;
    double fixedAccumulator_ = 0.0;
    bool paused_ = false;
    bool quitRequested_ = false;
    bool shuttingDown_ = false;
};

}  // namespace vanta

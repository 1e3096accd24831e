/*
 * Drives the frame loop and owns the scene objects from creation to release. Step() moves Time
 * forward first, and the phases after it work from that reading. Behaviours are also held as raw
 * pointers in two lists, so destruction has two stages: DestroyImmediate runs the handlers, marks
 * things dead and parks their memory, and ReleaseDestroyed later purges the raw pointers before it
 * frees that memory. Flags on a behaviour (awake_, enableNotified_, started_, destroyed_) decide
 * which callbacks it may still get, and they are set before the matching handler runs, because
 * handlers may call back into the engine.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/core/SendMessage.h"
#include "engine/core/Settings.h"
#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "engine/net/WebRequest.h"
#include "engine/tween/Tween.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"

namespace vanta {
namespace {
// Cleared at the very end of ~Engine, so handlers that run during teardown can still reach the
// engine through Current().
Engine* current = nullptr;

// Turns an exception from one behaviour's callback into a log line, so the loop that made the call
// goes on to the next behaviour. The second handler is for thrown values that are not
// std::exception and carry no text.
template <typename Call>
void Guarded(const Behaviour& behaviour, const char* phase, Call&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        Log::Exception(std::string(phase) + " of " + behaviour.typeName() + " on " + behaviour.name() +
                       " failed: " + error.what());
    } catch (...) {
        Log::Exception(std::string(phase) + " of " + behaviour.typeName() + " on " + behaviour.name() + " failed");
    }
}
}  // namespace

Engine::Engine(std::unique_ptr<Clock> clock)
    : clock_(std::move(clock)),
      scenes_(std::make_unique<SceneManager>(*this)),
      routines_(std::make_unique<detail::RoutineScheduler>()) {
    // A throwing constructor does not run ~Engine, so `current` keeps pointing at the engine that
    // already exists.
    if (current) throw std::logic_error("only one engine may exist at a time");
    current = this;
    Log::SetMainThread();
    Time::Reset();
}

Engine::~Engine() {
    shuttingDown_ = true;
    // Shutdown hooks go first, while objects, routines and scenes are all still there to be used.
    RunHooks(FramePhase::Shutdown);
    WebRequest::AbortAll();
    // Tweens of this engine's objects must not outlive them (tests build many engines).
    TweenManager::Instance().KillEverything(false);
    routines_->StopAll();
    // Destroy everything while the engine still stands, so OnDisable/OnDestroy run.
    while (!objects_.empty()) {
        // Climbing to the root takes down a whole tree per pass. Objects that a handler creates
        // meanwhile land in objects_ and are caught by a later pass.
        auto* root = &objects_.back()->transform().root().gameObject();
        DestroyImmediate(root);
    }
    // No frame follows that would free the parked memory, so it happens here.
    ReleaseDestroyed();
    scenes_->Clear();
    routines_.reset();
    hooks_.clear();
    current = nullptr;
}

Engine& Engine::Current() {
    if (!current) throw std::logic_error("no engine exists");
    return *current;
}

Engine* Engine::CurrentOrNull() { return current; }

Engine::HookId Engine::AddHook(FramePhase phase, std::function<void()> hook) {
    // Ids count up and are not reused, so removing a hook twice does nothing and cannot hit a
    // newer one.
    auto id = nextHookId_++;
    hooks_.push_back(Hook{id, phase, std::move(hook)});
    return id;
}

void Engine::RemoveHook(HookId id) {
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [id](const Hook& h) { return h.id == id; }),
                 hooks_.end());
}

// Copies the matching callbacks before calling them, because a hook may add or remove hooks and so
// change hooks_ under the loop. As a result, a hook removed during the pass may still run once
// more, and one added waits for the next pass of its phase.
void Engine::RunHooks(FramePhase phase) {
    std::vector<std::function<void()>> calls;
    for (auto& hook : hooks_) {
        if (hook.phase == phase) calls.push_back(hook.call);
    }
    for (auto& call : calls) RunGuarded("Frame hook", call);
}

void Engine::AdvanceTime() {
    auto& time = Time::Mutable();
    double real = clock_->NextFrame(App().targetFrameRate);
    time.frameCount += 1;
    time.unscaledDeltaTime = static_cast<float>(real);
    time.unscaledTime += real;
    // The clamp comes before the scale. With a real frame of 1.0 s, a maximum of 0.25 and a time
    // scale of 2, game time moves by 0.5 s while unscaledTime moves by 1.0 s. This keeps a long
    // stall from handing RunFixedSteps a huge backlog.
    double scaled = std::min(real, static_cast<double>(time.maximumDeltaTime)) * time.timeScale;
    time.deltaTime = static_cast<float>(scaled);
    // Adds the double, not the narrowed deltaTime, so float rounding does not pile up over many
    // frames.
    time.time += scaled;
    time.realtimeSinceStartup = clock_->Elapsed();
}

// Walks by index because a callback may attach components and make behaviours_ reallocate, which
// would break iterators. The second bound ends the loop if the list shrinks during the pass.
template <typename Call>
void Engine::ForEachLiveBehaviour(Call&& call, bool requireStarted) {
    // New behaviours are appended; those added during this pass wait for the next frame.
    auto count = behaviours_.size();
    for (std::size_t i = 0; i < count && i < behaviours_.size(); ++i) {
        Behaviour* behaviour = behaviours_[i];
        // Destroyed behaviours stay listed until ReleaseDestroyed. destroyed_ is set before the
        // teardown handlers run, liveness is dropped after them, so both are tested.
        if (!behaviour->IsAlive() || behaviour->destroyed_) continue;
        // Pause, focus and quit pass false here, so they also reach enabled behaviours whose Start
        // is still to come.
        if (requireStarted && !behaviour->started_) continue;
        if (!behaviour->enableNotified_) continue;
        call(*behaviour);
    }
}

void Engine::RunStarts() {
    // Start may attach components, which queue themselves in pendingStarts_. Taking the list away
    // first keeps this loop stable and leaves those newcomers for the next frame.
    auto pending = std::move(pendingStarts_);
    pendingStarts_.clear();
    for (auto* behaviour : pending) {
        if (!behaviour->IsAlive() || behaviour->destroyed_) continue;
        if (behaviour->started_) continue;
        if (!behaviour->enableNotified_) {
            // Not active and enabled yet: starts in the first frame in which it is.
            pendingStarts_.push_back(behaviour);
            // startQueued_ stays true here, which stops RefreshEnabled from adding a second entry.
            continue;
        }
        // Set before the call, so a Start that throws is not retried and the behaviour still gets
        // its updates.
        behaviour->started_ = true;
        behaviour->startQueued_ = false;
        Guarded(*behaviour, "Start", [&] { behaviour->Start(); });
    }
}

// Spends game time in whole steps and carries the rest over. With a fixed step of 0.25, a frame of
// 0.625 runs two steps and leaves 0.125; another such frame makes 0.75 and runs three. A frame
// shorter than the step may run none.
void Engine::RunFixedSteps() {
    auto& time = Time::Mutable();
    fixedAccumulator_ += time.deltaTime;
    while (fixedAccumulator_ >= time.fixedDeltaTime) {
        fixedAccumulator_ -= time.fixedDeltaTime;
        time.inFixedTimeStep = true;
        // Moved before the handlers, so FixedUpdate sees the time of the step it belongs to.
        time.fixedTime += time.fixedDeltaTime;
        ForEachLiveBehaviour([](Behaviour& b) { Guarded(b, "FixedUpdate", [&] { b.FixedUpdate(); }); }, true);
        routines_->ResumeAfterFixedStep();
        RunHooks(FramePhase::FixedStep);
        time.inFixedTimeStep = false;
    }
}

void Engine::Step() {
    AdvanceTime();
    Log::DeliverQueued();
    SendMessage::DeliverQueued();
    WebRequest::PumpAll();
    RunHooks(FramePhase::Input);
    // Loading before RunStarts lets behaviours of a freshly loaded scene start and update in this
    // same frame.
    scenes_->ProcessPendingLoads();
    RunStarts();
    RunFixedSteps();
    ForEachLiveBehaviour([](Behaviour& b) { Guarded(b, "Update", [&] { b.Update(); }); }, true);
    routines_->ResumeAfterUpdate(Time::frameCount(), Time::time(), Time::unscaledTime());
    TweenManager::Instance().Update();
    RunHooks(FramePhase::AfterUpdate);
    ForEachLiveBehaviour([](Behaviour& b) { Guarded(b, "LateUpdate", [&] { b.LateUpdate(); }); }, true);
    RunHooks(FramePhase::PreRender);
    RunHooks(FramePhase::Render);
    routines_->ResumeAtEndOfFrame();
    RunHooks(FramePhase::EndOfFrame);
    // Destruction waits until here, so an object passed to Destroy() with no delay still finishes
    // its frame.
    ProcessDeferredDestruction();
    ReleaseDestroyed();
    routines_->Compact();
}

void Engine::SetApplicationPaused(bool paused) {
    paused_ = paused;
    if (paused) Settings::SaveCurrentIfOpen();
    ForEachLiveBehaviour([paused](Behaviour& b) { Guarded(b, "OnApplicationPause", [&] { b.OnApplicationPause(paused); }); },
                         false);
}

void Engine::SetApplicationFocused(bool focused) {
    ForEachLiveBehaviour([focused](Behaviour& b) { Guarded(b, "OnApplicationFocus", [&] { b.OnApplicationFocus(focused); }); },
                         false);
}

// Settings are saved after the quit handlers, so changes made there are included. Hooks stay
// registered, unlike in the destructor.
void Engine::Quit() {
    quitRequested_ = true;
    ForEachLiveBehaviour([](Behaviour& b) { Guarded(b, "OnApplicationQuit", [&] { b.OnApplicationQuit(); }); }, false);
    Settings::SaveCurrentIfOpen();
    routines_->StopAll();
    while (!objects_.empty()) DestroyImmediate(&objects_.back()->transform().root().gameObject());
    ReleaseDestroyed();
}

SceneObject& Engine::CreateObject(std::string name, int sceneHandle) {
    auto object = std::make_unique<SceneObject>(SceneObject::ConstructionKey{}, std::move(name), sceneHandle);
    // The object lives on the heap, so this reference survives both the move and later growth of
    // objects_.
    SceneObject& created = *object;
    objects_.push_back(std::move(object));
    scenes_->AddRoot(created, sceneHandle);
    return created;
}

// Registers a new component and wakes it if its object is active. On an inactive object Awake is
// left to ApplyActivation, while the queued Start entry is carried from frame to frame by
// RunStarts.
void Engine::OnComponentAttached(Component& component) {
    auto& object = component.gameObject();
    if (component.IsBehaviour()) {
        auto& behaviour = static_cast<Behaviour&>(component);
        behaviours_.push_back(&behaviour);
        behaviour.startQueued_ = true;
        pendingStarts_.push_back(&behaviour);
    }
    if (object.activeInHierarchy()) {
        component.awake_ = true;
        if (component.IsBehaviour()) {
            auto& behaviour = static_cast<Behaviour&>(component);
            Guarded(behaviour, "Awake", [&] { behaviour.InvokeAwake(); });
            // Awake may have destroyed its own component, which must then not get OnEnable.
            if (component.IsAlive() && !component.destroyed_) RefreshEnabled(behaviour);
        }
    }
}

// Compares the wanted state with the last one notified, so repeated calls do nothing and OnEnable
// and OnDisable alternate.
void Engine::RefreshEnabled(Behaviour& behaviour) {
    bool want = behaviour.awake_ && !behaviour.destroyed_ && behaviour.enabled_ &&
                behaviour.gameObject().activeInHierarchy() && behaviour.gameObject().IsAlive();
    if (want == behaviour.enableNotified_) return;
    // Flipped before the handler. If OnEnable disables its own behaviour, the nested call sees
    // true against a wanted false and raises OnDisable correctly.
    behaviour.enableNotified_ = want;
    if (want) {
        if (!behaviour.started_ && !behaviour.startQueued_) {
            behaviour.startQueued_ = true;
            pendingStarts_.push_back(&behaviour);
        }
        Guarded(behaviour, "OnEnable", [&] { behaviour.OnEnable(); });
    } else {
        Guarded(behaviour, "OnDisable", [&] { behaviour.OnDisable(); });
    }
}

// The caller records each object's active state before a change; only objects whose state now
// differs are handled. Components that were attached while inactive get their Awake here, ahead of
// OnEnable.
void Engine::ApplyActivation(const std::vector<std::pair<SceneObject*, bool>>& before) {
    for (auto& [object, wasActive] : before) {
        // A handler of an earlier entry may have destroyed this object.
        if (!object->IsAlive()) continue;
        bool isActive = object->activeInHierarchy();
        if (isActive == wasActive) continue;
        // Index loop: a handler may add components to this object.
        for (std::size_t i = 0; i < object->components_.size(); ++i) {
            Component* component = object->components_[i].get();
            if (!component->IsAlive() || component->destroyed_) continue;
            if (isActive && !component->awake_) {
                component->awake_ = true;
                if (component->IsBehaviour()) {
                    auto* behaviour = static_cast<Behaviour*>(component);
                    Guarded(*behaviour, "Awake", [&] { behaviour->InvokeAwake(); });
                }
            }
            if (component->IsBehaviour() && component->IsAlive() && !component->destroyed_) {
                RefreshEnabled(*static_cast<Behaviour*>(component));
            }
        }
        // Deactivating the object stops its behaviours' routines; RefreshEnabled on its own does
        // not.
        if (!isActive) {
            for (auto& component : object->components_) {
                if (component->IsBehaviour()) routines_->StopOwnedBy(static_cast<Behaviour*>(component.get()));
            }
        }
    }
}

void Engine::Destroy(Object* object, float delaySeconds) {
    if (!object || !object->IsAlive()) return;
    // The lifetime is kept beside the raw pointer because the object may be gone before the entry
    // is due. A negative delay counts as zero.
    pendingDestroys_.push_back(PendingDestroy{object, object->lifetime(), Time::time() + std::max(0.0f, delaySeconds)});
}

// Runs the teardown handlers at most once, OnDisable before OnDestroy, and skips OnDestroy for a
// component that never woke. Marking it dead and parking its memory is left to DestroyImmediate.
void Engine::DestroyComponentNow(Component& component) {
    if (component.destroyed_) return;
    if (component.IsBehaviour()) {
        auto& behaviour = static_cast<Behaviour&>(component);
        behaviour.destroyed_ = true;
        if (behaviour.enableNotified_) {
            behaviour.enableNotified_ = false;
            Guarded(behaviour, "OnDisable", [&] { behaviour.OnDisable(); });
        }
        routines_->StopOwnedBy(&behaviour);
        if (behaviour.awake_) Guarded(behaviour, "OnDestroy", [&] { behaviour.InvokeOnDestroy(); });
    } else {
        component.destroyed_ = true;
        if (component.awake_) component.InvokeOnDestroy();
    }
}

void Engine::DestroyImmediate(Object* target) {
    if (!target || !target->IsAlive()) return;
    if (auto* component = dynamic_cast<Component*>(target)) {
        // An object cannot go on without its transform, so the whole object is destroyed instead.
        if (dynamic_cast<Transform*>(component)) {
            DestroyImmediate(&component->gameObject());
            return;
        }
        if (component->destroyed_) return;
        DestroyComponentNow(*component);
        auto& owned = component->gameObject().components_;
        // Looked up only now, because the handlers above may have changed the component list.
        auto it = std::find_if(owned.begin(), owned.end(), [&](auto& c) { return c.get() == component; });
        if (it != owned.end()) {
            (*it)->MarkDestroyed();
            // Parked, not freed: behaviours_ and pendingStarts_ may still point at it.
            destroyedComponents_.push_back(std::move(*it));
            owned.erase(it);
        }
        return;
    }
    auto* object = dynamic_cast<SceneObject*>(target);
    if (!object) {
        // Assets and other objects: nothing to tear down but the liveness.
        return;
    }
    std::vector<Transform*> subtree;
    object->transform().CollectSubtree(subtree);
    // Disable everything first, then destroy: OnDestroy of a parent may still look at children.
    for (auto* node : subtree) {
        for (std::size_t i = 0; i < node->gameObject().components_.size(); ++i) {
            auto* component = node->gameObject().components_[i].get();
            if (component->IsBehaviour() && !component->destroyed_) {
                auto* behaviour = static_cast<Behaviour*>(component);
                if (behaviour->enableNotified_) {
                    // Cleared so that DestroyComponentNow does not raise OnDisable a second time.
                    behaviour->enableNotified_ = false;
                    Guarded(*behaviour, "OnDisable", [&] { behaviour->OnDisable(); });
                }
                routines_->StopOwnedBy(behaviour);
            }
        }
    }
    // Handlers above may have destroyed parts of the tree already.
    subtree.clear();
    if (!object->IsAlive()) return;
    object->transform().CollectSubtree(subtree);
    for (auto* node : subtree) {
        for (std::size_t i = 0; i < node->gameObject().components_.size(); ++i) {
            DestroyComponentNow(*node->gameObject().components_[i]);
        }
    }
    // OnDestroy handlers can destroy or reparent objects too, so liveness and subtree are taken
    // afresh once more.
    if (!object->IsAlive()) return;
    subtree.clear();
    object->transform().CollectSubtree(subtree);
    if (object->transform().parent()) {
        object->transform().DetachFromParent();
    } else {
        scenes_->RemoveRoot(*object, object->sceneHandle_);
    }
    for (auto* node : subtree) {
        SceneObject* dead = &node->gameObject();
        for (auto& component : dead->components_) component->MarkDestroyed();
        dead->MarkDestroyed();
        auto it = std::find_if(objects_.begin(), objects_.end(), [&](auto& o) { return o.get() == dead; });
        if (it != objects_.end()) {
            destroyedObjects_.push_back(std::move(*it));
            objects_.erase(it);
        }
    }
}

void Engine::DontDestroyOnLoad(SceneObject& object) {
    // Only a whole tree can survive a scene change. Carrying the root along instead would keep a
    // page alive (and on screen) over the next scene because one child holds a singleton.
    if (object.transform().parent()) {
        Log::Warning("DontDestroyOnLoad only works for root objects; \"" + object.name() + "\" stays in its scene");
        return;
    }
    MoveToScene(object, SceneManager::kDontDestroyHandle);
}

void Engine::MoveToScene(SceneObject& root, int sceneHandle) {
    if (root.sceneHandle_ == sceneHandle) return;
    // Needs the old handle, so it must come before the loop overwrites sceneHandle_.
    scenes_->RemoveRoot(root, root.sceneHandle_);
    std::vector<Transform*> subtree;
    root.transform().CollectSubtree(subtree);
    for (auto* node : subtree) node->gameObject().sceneHandle_ = sceneHandle;
    scenes_->AddRoot(root, sceneHandle);
}

void Engine::ProcessDeferredDestruction() {
    double now = Time::time();
    std::vector<PendingDestroy> due;
    // Entries still in the future move to the front, due ones to the back: at time 10, entries for
    // 5, 12 and 9 leave 12 in the list. std::partition does not keep the order, so don't rely on
    // objects dying in the order requested.
    auto keep = std::partition(pendingDestroys_.begin(), pendingDestroys_.end(),
                               [now](const PendingDestroy& p) { return p.at > now; });
    due.assign(keep, pendingDestroys_.end());
    // The due entries leave the list before any handler runs, since OnDestroy may call Destroy()
    // and append to it.
    pendingDestroys_.erase(keep, pendingDestroys_.end());
    for (auto& pending : due) {
        // The lock fails once the object is freed; `alive` covers one that is dead but still
        // parked, for example through an earlier entry of this batch.
        auto life = pending.lifetime.lock();
        if (life && life->alive) DestroyImmediate(pending.object);
    }
}

void Engine::ReleaseDestroyed() {
    if (destroyedObjects_.empty() && destroyedComponents_.empty()) return;
    // Reads the behaviour itself, so both raw-pointer lists must be purged before the memory below
    // is freed.
    auto isDead = [](Behaviour* b) { return !b->IsAlive(); };
    behaviours_.erase(std::remove_if(behaviours_.begin(), behaviours_.end(), isDead), behaviours_.end());
    pendingStarts_.erase(std::remove_if(pendingStarts_.begin(), pendingStarts_.end(), isDead), pendingStarts_.end());
    // Components go before their objects: a component's destructor may still read its object.
    destroyedComponents_.clear();
    for (auto& object : destroyedObjects_) object->components_.clear();
    destroyedObjects_.clear();
}

std::size_t Engine::liveObjectCount() const { return objects_.size(); }

}  // namespace vanta

#pragma once
// One T for the running engine: made on first use, dropped when that engine shuts down, and never
// handed to a later engine (T is built from the engine it serves: T(Engine&)).
//
// Main thread only. Current() is nullptr without a running engine or before first use; Ensure()
// also refuses while the engine shuts down, so components tearing down never start a new T.
#include <memory>

#include "engine/core/Engine.h"

namespace vanta {

template <typename T>
class PerEngine {
public:
    T* Current() const {
        Engine* engine = Engine::CurrentOrNull();
        return value_ && engine && engine == owner_ ? value_.get() : nullptr;
    }

    T* Ensure() {
        if (T* value = Current()) return value;
        Engine* engine = Engine::CurrentOrNull();
        if (!engine || engine->isShuttingDown()) return nullptr;
        value_.reset();
        value_ = std::make_unique<T>(*engine);
        owner_ = engine;
        // Only this engine's: a later engine's T stays when an older one's shutdown runs late.
        engine->AddHook(FramePhase::Shutdown, [this, engine] {
            if (owner_ != engine) return;
            value_.reset();
            owner_ = nullptr;
        });
        return value_.get();
    }

private:
    std::unique_ptr<T> value_;
    Engine* owner_ = nullptr;
};

}  // namespace vanta
